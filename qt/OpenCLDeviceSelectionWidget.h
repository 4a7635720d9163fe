#pragma once

#include <QWidget>

/// Placeholder of the OpenCL device list in the OpenCL dock; the device list itself comes with the device
/// renderer.
class OpenCLDeviceSelectionWidget : public QWidget
{
	Q_OBJECT
public:
	explicit OpenCLDeviceSelectionWidget(QWidget* parent = nullptr);
};
