#pragma once

#include <QString>

#include <string>

class QDoubleSpinBox;
class QObject;
class QWidget;

/// The Qt string of UTF-8 bytes (embedded zero bytes included).
QString toQString(const std::string& s);

/// The UTF-8 bytes of a Qt string.
std::string fromQString(const QString& s);

/// Shows "Error: " followed by the message in a modal error box titled "Error"; returns when the user closes it.
void showErrorMessage(const QString& message, QWidget* parent);

/// Sets the spin box's value with its signals blocked, so that no value-changed signal reaches the editors;
/// the previous blocking state is restored.
void setValueWithoutSignals(QDoubleSpinBox* spin_box, double value);

/// Blocks an object's signals for its lifetime and then restores the state they had. A null object is ignored.
class SignalBlocker
{
public:
	explicit SignalBlocker(QObject* object);
	~SignalBlocker();

	SignalBlocker(const SignalBlocker&) = delete;
	SignalBlocker& operator=(const SignalBlocker&) = delete;

private:
	QObject* object;
	bool was_blocked;
};
