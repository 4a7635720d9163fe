#pragma once

#include "qt/BaseNodeEditorWidget.h"
#include "ui_Affine2NodeEditorWidget.h"
#include "world/WorldNodeAffine2.h"

/// Editor of an affine2 node: the angles (degrees) and lengths of both axes and the offset at the current
/// animation time. A number equal to the one shown is not written, so values set by the widget itself cause
/// no write. Every reported change is finished.
class Affine2NodeEditorWidget : public BaseNodeEditorWidget, public Ui_Affine2NodeEditorWidget
{
	Q_OBJECT

public:
	/// With an affine2 node, the interaction row is hidden and the numbers shown at the context's time. Any
	/// other node (or none) gives a widget that ignores every change.
	Affine2NodeEditorWidget(const Nebulith::WorldNodeRef& node, const Nebulith::AnimationContext& context,
		QWidget* parent = nullptr);

	void updateFromNode(const Nebulith::AnimationContext& context) override;

signals:
	void rebuildNeeded();
	void valueChanged(bool finished);

public slots:
	void on_XAngleDoubleSpinBox_valueChanged(double v);
	void on_XLengthDoubleSpinBox_valueChanged(double v);
	void on_YAngleDoubleSpinBox_valueChanged(double v);
	void on_YLengthDoubleSpinBox_valueChanged(double v);
	void on_xOffsetDoubleSpinBox_valueChanged(double v);
	void on_yOffsetDoubleSpinBox_valueChanged(double v);

private:
	void writeReal(Nebulith::WorldNodeReal* param, double v);
	void writeOffset(bool x_changed, double v);
	void reportWrite(bool structure_changed);

	Nebulith::WorldNodeAffine2Ref node; // Null when none.
};
