#include "qt/OpenCLDeviceSelectionWidget.h"

OpenCLDeviceSelectionWidget::OpenCLDeviceSelectionWidget(QWidget* parent) : QWidget(parent) {}
