#pragma once

#include "render/opencl/OpenCLRuntime.h"

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class QGridLayout;
class QGroupBox;
class QLabel;
class QSettings;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;
class QVBoxLayout;

/// The form of the device selection widget.
class Ui_OpenCLDeviceSelectionWidget
{
public:
	void setupUi(QWidget* form);

	QVBoxLayout* verticalLayout_2;
	QWidget* widget;
	QVBoxLayout* verticalLayout_3;
	QGroupBox* groupBox;
	QVBoxLayout* verticalLayout;
	QTableWidget* deviceTableWidget;
	QGroupBox* groupBox_2;
	QGridLayout* gridLayout_3;
	QLabel* label_3;
	QLabel* globalMemLabel;
	QLabel* label_4;
	QLabel* maxAllocationLabel;
	QLabel* renderIntensityLabel;
	QSpinBox* renderIntensitySpinbox;
};

/// The device list of the OpenCL dock: one checkable row per OpenCL device, the memory sizes of the current row,
/// and the checked rows kept in the setting "opencl/selected_devices".
class OpenCLDeviceSelectionWidget : public QWidget, public Ui_OpenCLDeviceSelectionWidget
{
	Q_OBJECT
public:
	explicit OpenCLDeviceSelectionWidget(QWidget* parent = nullptr);
	~OpenCLDeviceSelectionWidget();

	/// Fills the table once from the runtime's devices, checking the saved selection; writes no setting.
	void fillDevices(const std::vector<OpenCLDeviceRef>& devices);
	/// Rows whose check box is on, ascending.
	std::vector<uint32_t> getSelectedDevices() const;

	/// The saved selection text as numbers: whitespace-separated decimal integers, up to the first text that is not one.
	static std::vector<int32_t> parseSelection(const std::string& text);
	/// "AMD", "NVIDIA" or "Intel" for their vendor texts in any letter case; any other text unchanged.
	static std::string shortVendorName(const std::string& vendor);

private slots:
	void currentItemChanged(QTableWidgetItem* current, QTableWidgetItem* previous);
	void deviceSelectionChanged();
	void renderIntensityChanged();

private:
	QSettings* settings;
	std::vector<OpenCLDeviceRef> devices;
};
