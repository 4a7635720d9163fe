#pragma once

#include <QAbstractSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>

// A point on the up (or down) arrow of a spin box, as its style lays them out.
inline QPoint spinBoxArrowPoint(const QAbstractSpinBox* box, bool up)
{
	QStyleOptionSpinBox option;
	option.initFrom(box);
	option.rect = box->rect();
	option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
	option.buttonSymbols = box->buttonSymbols();
	option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
	option.frame = box->hasFrame();
	return box->style()->subControlRect(QStyle::CC_SpinBox, &option, up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown, box).center();
}
