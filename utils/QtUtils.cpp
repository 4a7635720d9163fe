/*
 * Converts between UTF-8 and Qt strings, runs the modal error box, and silences a widget's signals
 * through a guard whose destructor puts back the state its constructor saved.
 */
#include "utils/QtUtils.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QErrorMessage>

QString toQString(const std::string& s)
{
	return QString::fromUtf8(s.data(), (int)s.size());
}

std::string fromQString(const QString& s)
{
	const QByteArray bytes = s.toUtf8();
	return std::string(bytes.constData(), (size_t)bytes.size());
}

void showErrorMessage(const QString& message, QWidget* parent)
{
	QErrorMessage box(parent);
	box.setWindowTitle(QCoreApplication::translate("QtUtils", "Error"));
	box.showMessage(QCoreApplication::translate("QtUtils", "Error: ") + message);
	box.exec();
}

void setValueWithoutSignals(QDoubleSpinBox* spin_box, double value)
{
	SignalBlocker blocker(spin_box);
	spin_box->setValue(value);
}

SignalBlocker::SignalBlocker(QObject* object_)
:	object(object_),
	was_blocked(false)
{
	// blockSignals returns the previous state, so an inner blocker on the same object leaves it
	// blocked when it ends.
	if(object)
		was_blocked = object->blockSignals(true);
}

SignalBlocker::~SignalBlocker()
{
	if(object)
		object->blockSignals(was_blocked);
}
