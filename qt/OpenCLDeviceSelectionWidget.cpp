/*
 * Lists the OpenCL devices in a table with a check box per row and stores the checked row numbers
 * as text in the settings. fillDevices reads that text back and sets the boxes with the table's
 * signals blocked; from then on each item change writes the whole selection anew. Moving to
 * another row only updates the details below the table. A row number is also the index into
 * devices, so a stored selection depends on the order in which the devices are passed in.
 */
#include "qt/OpenCLDeviceSelectionWidget.h"

#include "qt/CommandLine.h"
#include "utils/QtUtils.h"
#include "utils/StringUtils.h"
#include "utils/TextCursor.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

// Each widget is created inside a parent or added to a layout of the form, so Qt deletes them
// along with it and the destructor has only settings to release.
void Ui_OpenCLDeviceSelectionWidget::setupUi(QWidget* form)
{
	if(form->objectName().isEmpty())
		form->setObjectName("OpenCLDeviceSelectionWidget");
	form->resize(286, 377);
	form->setWindowTitle("Form");

	verticalLayout_2 = new QVBoxLayout(form);
	verticalLayout_2->setObjectName("verticalLayout_2");
	verticalLayout_2->setContentsMargins(0, 0, 0, 0);
	widget = new QWidget(form);
	widget->setObjectName("widget");
	verticalLayout_3 = new QVBoxLayout(widget);
	verticalLayout_3->setObjectName("verticalLayout_3");
	verticalLayout_3->setContentsMargins(0, 0, 0, 0);

	groupBox = new QGroupBox("Device selection", widget);
	groupBox->setObjectName("groupBox");
	verticalLayout = new QVBoxLayout(groupBox);
	verticalLayout->setObjectName("verticalLayout");
	deviceTableWidget = new QTableWidget(groupBox);
	deviceTableWidget->setObjectName("deviceTableWidget");
	deviceTableWidget->setColumnCount(3);
	deviceTableWidget->setHorizontalHeaderLabels({ "Name", "Vendor", "Speed" });
	deviceTableWidget->setShowGrid(true);
	deviceTableWidget->setCornerButtonEnabled(true);
	deviceTableWidget->horizontalHeader()->setDefaultSectionSize(90);
	deviceTableWidget->horizontalHeader()->setHighlightSections(false);
	deviceTableWidget->horizontalHeader()->setStretchLastSection(true);
	deviceTableWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
	verticalLayout->addWidget(deviceTableWidget);
	verticalLayout_3->addWidget(groupBox);

	groupBox_2 = new QGroupBox("Selected device info and settings", widget);
	groupBox_2->setObjectName("groupBox_2");
	gridLayout_3 = new QGridLayout(groupBox_2);
	gridLayout_3->setObjectName("gridLayout_3");
	// Creates a caption or value label in the second group and returns it, so that the labels
	// filled in later can be kept as members.
	auto label = [&](const char* name, const char* text, int row, int column) {
		QLabel* l = new QLabel(text, groupBox_2);
		l->setObjectName(name);
		gridLayout_3->addWidget(l, row, column);
		return l;
	};
	label_3 = label("label_3", "Global memory:", 2, 0);
	globalMemLabel = label("globalMemLabel", "", 2, 1);
	label_4 = label("label_4", "Max individual mem alloc:", 3, 0);
	maxAllocationLabel = label("maxAllocationLabel", "", 3, 1);
	renderIntensityLabel = label("renderIntensityLabel", "Render intensity:", 4, 0);
	renderIntensitySpinbox = new QSpinBox(groupBox_2);
	renderIntensitySpinbox->setObjectName("renderIntensitySpinbox");
	renderIntensitySpinbox->setRange(4, 16);
	renderIntensitySpinbox->setSingleStep(1);
	renderIntensitySpinbox->setValue(10);
	renderIntensitySpinbox->setSuffix("");
	gridLayout_3->addWidget(renderIntensitySpinbox, 4, 1);
	verticalLayout_3->addWidget(groupBox_2);
	// The expanding spacer takes up spare height. Together with the table's Maximum policy it
	// keeps both groups at the top when the form grows.
	verticalLayout_3->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
	verticalLayout_2->addWidget(widget);
}

OpenCLDeviceSelectionWidget::OpenCLDeviceSelectionWidget(QWidget* parent) : QWidget(parent)
{
	setupUi(this);
	renderIntensityLabel->hide();
	renderIntensitySpinbox->hide();
	connect(deviceTableWidget, SIGNAL(currentItemChanged(QTableWidgetItem*, QTableWidgetItem*)), this,
		SLOT(currentItemChanged(QTableWidgetItem*, QTableWidgetItem*)));
	// itemChanged reports a toggled check box, and the slot takes no item because it reads all
	// rows again.
	connect(deviceTableWidget, SIGNAL(itemChanged(QTableWidgetItem*)), this, SLOT(deviceSelectionChanged()));
	connect(renderIntensitySpinbox, SIGNAL(valueChanged(int)), this, SLOT(renderIntensityChanged()));
	renderIntensitySpinbox->setEnabled(false);
	settings = new QSettings(SETTINGS_ORGANISATION, SETTINGS_APPLICATION);
}

OpenCLDeviceSelectionWidget::~OpenCLDeviceSelectionWidget() { delete settings; }

std::vector<int32_t> OpenCLDeviceSelectionWidget::parseSelection(const std::string& text)
{
	std::vector<int32_t> numbers;
	TextCursor cursor(text);
	int32_t v;
	// Reading stops at the first thing that is not an integer, and what was read before it is
	// kept: "0 2 " gives 0 and 2, "1 x 3" gives only 1.
	while(cursor.parseInt(v))
	{
		numbers.push_back(v);
		cursor.skipWhitespace();
	}
	return numbers;
}

std::string OpenCLDeviceSelectionWidget::shortVendorName(const std::string& vendor)
{
	// Prefixes are compared in lower case, so the driver's spelling does not matter. A vendor that
	// matches none is returned exactly as given.
	const std::string lower = toLowerCase(vendor);
	if(hasPrefix(lower, "advanced"))
		return "AMD";
	if(hasPrefix(lower, "nvidia"))
		return "NVIDIA";
	if(hasPrefix(lower, "intel"))
		return "Intel";
	return vendor;
}

void OpenCLDeviceSelectionWidget::fillDevices(const std::vector<OpenCLDeviceRef>& devices_)
{
	devices = devices_;
	const std::vector<int32_t> saved = parseSelection(settings->value("opencl/selected_devices", "").toString().toStdString());
	// A selection with more numbers than there are devices is ignored as a whole: "0 1 2" with two
	// devices checks nothing. A shorter one is applied number by number, so "0 3" with two devices
	// checks row 0 and the 3 matches no row.
	const bool applies = saved.size() <= devices.size();

	deviceTableWidget->setColumnWidth(0, 140);
	deviceTableWidget->setColumnWidth(1, 50);
	deviceTableWidget->setRowCount(int(devices.size()));
	// An itemChanged let through during the loop would store the boxes of a half-filled table over
	// the saved selection.
	const QSignalBlocker blocker(deviceTableWidget);
	for(size_t i = 0; i < devices.size(); ++i)
	{
		QTableWidgetItem* name = new QTableWidgetItem(toQString(stripWhitespace(devices[i]->device_name)));
		name->setFlags((name->flags() & ~Qt::ItemIsEditable) | Qt::ItemIsUserCheckable);
		const bool checked = applies && std::find(saved.begin(), saved.end(), int32_t(i)) != saved.end();
		name->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
		deviceTableWidget->setItem(int(i), 0, name);
		// The vendor and speed cells can be neither selected nor edited, and the speed cell stays
		// blank.
		for(int column : { 1, 2 })
		{
			QTableWidgetItem* item = new QTableWidgetItem(column == 1 ? toQString(shortVendorName(devices[i]->vendor_name)) : QString());
			item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEditable));
			deviceTableWidget->setItem(int(i), column, item);
		}
	}
}

// Reads the check boxes themselves, not the settings. The result is in ascending row order, each
// number being an index into the list given to fillDevices, and is empty when nothing is checked.
std::vector<uint32_t> OpenCLDeviceSelectionWidget::getSelectedDevices() const
{
	std::vector<uint32_t> rows;
	for(int r = 0; r < deviceTableWidget->rowCount(); ++r)
	{
		const QTableWidgetItem* item = deviceTableWidget->item(r, 0);
		if(item && item->checkState() == Qt::Checked)
			rows.push_back(uint32_t(r));
	}
	return rows;
}

void OpenCLDeviceSelectionWidget::currentItemChanged(QTableWidgetItem* current, QTableWidgetItem*)
{
	// Qt passes null when the table no longer has a current item; the labels then keep their last
	// text.
	if(!current)
		return;
	const int r = current->row();
	if(r < 0 || size_t(r) >= devices.size())
		return;
	globalMemLabel->setText(toQString(getNiceByteSize(devices[size_t(r)]->global_mem_size)));
	maxAllocationLabel->setText(toQString(getNiceByteSize(devices[size_t(r)]->max_mem_alloc_size)));
	const QSignalBlocker blocker(renderIntensitySpinbox);
	renderIntensitySpinbox->setValue(10);
}

void OpenCLDeviceSelectionWidget::deviceSelectionChanged()
{
	std::string text;
	const int rows = deviceTableWidget->rowCount();
	for(int r = 0; r < rows; ++r)
	{
		const QTableWidgetItem* item = deviceTableWidget->item(r, 0);
		if(item && item->checkState() == Qt::Checked)
		{
			text += std::to_string(r);
			// A space follows each checked row except the table's last, so rows 0 and 2 give "0 2"
			// in a table of three and "0 2 " in a table of four. parseSelection reads both alike.
			if(r + 1 < rows)
				text += " ";
		}
	}
	settings->setValue("opencl/selected_devices", QString::fromStdString(text));
}

void OpenCLDeviceSelectionWidget::renderIntensityChanged() {}
