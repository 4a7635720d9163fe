// The OpenCL device list: the saved selection, the settings written on toggling, and the window's OpenCL dock.

#include "AppProcess.h"
#include "AppWorlds.h"
#include "MainWindowTestApp.h"
#include "qt/CommandLine.h"
#include "qt/OpenCLDeviceSelectionWidget.h"
#include "utils/StringUtils.h"
#include "render/opencl/OpenCLRuntime.h"
#include "tests/world/WorldBuilders.h"
#include "world/WorldDocument.h"
#include "world/WorldNodeCurve.h"

#include <QDockWidget>
#include <QImage>
#include <QTableWidget>
#include <dirent.h>
#include <gtest/gtest.h>

namespace
{

// Fills in what the list displays: the names and two sizes, 3 and 1 times 2^30 bytes. The ull
// suffix matters, as 3 << 30 does not fit a 32-bit int.
OpenCLDeviceRef fakeDevice(const std::string& name, const std::string& vendor)
{
	OpenCLDeviceRef d = new OpenCLDevice();
	d->device_name = name;
	d->vendor_name = vendor;
	d->global_mem_size = 3ull << 30;
	d->max_mem_alloc_size = 1ull << 30;
	return d;
}

// The default "<absent>" tells a key that was not written from one stored as an empty string; the
// tests expect both.
std::string savedSelection()
{
	QSettings s(SETTINGS_ORGANISATION, SETTINGS_APPLICATION);
	return s.value("opencl/selected_devices", "<absent>").toString().toStdString();
}

// Settings of their own for the scope.
struct ScopedSettings
{
	// setPath acts on the whole process and only on QSettings objects made after it. Create this
	// object before the widget whose settings it is to redirect.
	ScopedSettings()
	{
		ensureQtApplication();
		QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir.sub("config")));
	}
	void save(const std::string& text)
	{
		QSettings s(SETTINGS_ORGANISATION, SETTINGS_APPLICATION);
		s.setValue("opencl/selected_devices", QString::fromStdString(text));
	}
	ScopedTempDir dir;
};

} // namespace

TEST(OpenCLDeviceSelectionWidget, SavedSelectionAndVendorNames)
{
	// Parsing reads whitespace-separated integers and stops at the first thing that is not one,
	// keeping what it has. "0,1" gives 0 alone, "x 1" gives nothing, and 99999999999, too large
	// for int32_t, ends its list after 1 and -2. Signs are accepted, so a negative index can come
	// out of it.
	EXPECT_EQ(OpenCLDeviceSelectionWidget::parseSelection("0 2"), (std::vector<int32_t>{ 0, 2 }));
	EXPECT_EQ(OpenCLDeviceSelectionWidget::parseSelection("0 1 "), (std::vector<int32_t>{ 0, 1 }));
	EXPECT_EQ(OpenCLDeviceSelectionWidget::parseSelection("0,1"), (std::vector<int32_t>{ 0 }));
	EXPECT_EQ(OpenCLDeviceSelectionWidget::parseSelection("+1\t\r\n-2 99999999999"), (std::vector<int32_t>{ 1, -2 }));
	EXPECT_TRUE(OpenCLDeviceSelectionWidget::parseSelection("x 1").empty());
	// The three known vendors are recognised whatever the case of the letters; other names, the
	// empty one included, pass through unchanged.
	for(const auto& c : std::vector<std::pair<std::string, std::string>>{ { "Advanced Micro Devices, Inc.", "AMD" },
			 { "ADVANCED micro", "AMD" }, { "NVIDIA Corporation", "NVIDIA" }, { "nvidia", "NVIDIA" }, { "Intel(R) Corporation", "Intel" },
			 { "iNTEL", "Intel" }, { "The pocl project", "The pocl project" }, { "", "" } })
		EXPECT_EQ(OpenCLDeviceSelectionWidget::shortVendorName(c.first), c.second) << c.first;

	struct Case
	{
		const char* saved;
		bool first, second;
	};
	const std::vector<OpenCLDeviceRef> devices{ fakeDevice("  Card A ", "NVIDIA Corporation"), fakeDevice("Card B", "Other") };
	// An index without a device spoils the whole selection: "0 1 2" with two devices ticks
	// neither, although 0 and 1 exist. "0,1" is read as 0 and ticks the first.
	for(const Case& c : { Case{ "1", false, true }, Case{ "0 1 2", false, false }, Case{ "0,1", true, false }, Case{ "", false, false } })
	{
		ScopedSettings settings;
		settings.save(c.saved);
		OpenCLDeviceSelectionWidget w;
		w.fillDevices(devices);
		EXPECT_EQ(w.deviceTableWidget->item(0, 0)->checkState() == Qt::Checked, c.first) << c.saved;
		EXPECT_EQ(w.deviceTableWidget->item(1, 0)->checkState() == Qt::Checked, c.second) << c.saved;
		EXPECT_EQ(savedSelection(), c.saved); // filling writes nothing
	}

	// A new folder hides what the loop saved, so the widget starts with no stored selection at
	// all.
	ScopedSettings settings;
	OpenCLDeviceSelectionWidget w;
	w.fillDevices(devices);
	EXPECT_EQ(w.deviceTableWidget->item(0, 0)->text(), "Card A");
	EXPECT_EQ(w.deviceTableWidget->item(0, 1)->text(), "NVIDIA");
	EXPECT_EQ(w.deviceTableWidget->item(1, 1)->text(), "Other");
	EXPECT_TRUE(w.getSelectedDevices().empty());
	EXPECT_EQ(savedSelection(), "<absent>");
	w.deviceTableWidget->item(0, 0)->setCheckState(Qt::Checked);
	// A space follows the index of a row that is not the last of the table, so the first device
	// alone is saved as "0 " and both as "0 1". The parser accepts the trailing space.
	EXPECT_EQ(savedSelection(), "0 ");
	w.deviceTableWidget->item(1, 0)->setCheckState(Qt::Checked);
	EXPECT_EQ(savedSelection(), "0 1");
	EXPECT_EQ(w.getSelectedDevices(), (std::vector<uint32_t>{ 0, 1 }));
	w.deviceTableWidget->item(0, 0)->setCheckState(Qt::Unchecked);
	EXPECT_EQ(savedSelection(), "1");

	// Selecting a row, not ticking it, fills the labels. Sizes are divided by 2^30, so 3ull << 30
	// reads as 3.000 GB.
	w.deviceTableWidget->setCurrentCell(1, 0);
	EXPECT_EQ(w.globalMemLabel->text(), "3.000 GB");
	EXPECT_EQ(w.maxAllocationLabel->text(), "1.000 GB");
	EXPECT_TRUE(w.renderIntensitySpinbox->isHidden());
}

// The window lists the system's devices in its OpenCL dock, and "Use OpenCL" writes its setting at once.
TEST(OpenCLDeviceSelectionWidget, WindowListsTheDevicesAndStoresTheSwitch)
{
	OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
	if(!runtime || runtime->devices.empty())
		GTEST_SKIP() << "no OpenCL device";
	ScopedTempDir xdg;
	// The same steps as in MainWindowFixture, written out because the fixture does not pass a
	// runtime to the window. The folders must be set before the window is made.
	setenv("XDG_DATA_HOME", xdg.sub("data").c_str(), 1);
	setenv("XDG_CONFIG_HOME", xdg.sub("config").c_str(), 1);
	ensureQtApplication();
	QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(xdg.sub("config")));
	MainWindow w("", false, RenderControl(), runtime);
	EXPECT_NE(w.findChild<QDockWidget*>("OpenCLSettingsDockWidget"), nullptr);
	EXPECT_FALSE(w.UseOpenCLCheckBox->isChecked());
	QTableWidget* table = w.OpenCLDevicesWidget->deviceTableWidget;
	ASSERT_EQ(table->rowCount(), int(runtime->devices.size()));
	EXPECT_EQ(table->item(0, 0)->text().toStdString(), stripWhitespace(runtime->devices[0]->device_name));
	{
		QSettings s(SETTINGS_ORGANISATION, SETTINGS_APPLICATION);
		// The defaults passed here are the opposite of what is expected, so a missing key fails
		// the test: the window must have written false for both.
		EXPECT_FALSE(s.value("opencl/use_opencl", true).toBool());
		EXPECT_FALSE(s.value("opencl/double_precision", true).toBool());
	}
	w.UseOpenCLCheckBox->setChecked(true); // no world loaded: the threads are made again all the same
	{
		// A new QSettings object reads the value back while the window is still open, so the
		// switch is stored when toggled and not on closing.
		QSettings s(SETTINGS_ORGANISATION, SETTINGS_APPLICATION);
		EXPECT_TRUE(s.value("opencl/use_opencl", false).toBool());
	}
	EXPECT_GT(w.numCpuThreads(), 0);
}

namespace
{

// The variation has one parameter, its weight, which bears the name of the variation itself.
Reference<Nebulith::WorldNodeFlam3Variation> variation(const std::string& name, double weight)
{
	Reference<Nebulith::WorldNodeFlam3Variation> v = new Nebulith::WorldNodeFlam3Variation(name);
	v->variation_name = new Nebulith::WorldNodeString("variation_name", name);
	v->params.push_back(new Nebulith::WorldNodeReal(name, weight));
	return v;
}

// Three iterators with spherical, swirl and julia besides linear, a curve on a weight and a final transform.
void writeDeviceWorld(const std::string& path)
{
	using namespace Nebulith;
	// The width of 80 is given here and the height of 60 below; the render test checks the saved
	// image for exactly this size.
	WorldNodeIFSRef ifs = WorldTest::makeIFS("Device", 3, 80);
	ifs->imaging->image_height->value = 60;
	ifs->imaging->image_aa_level->value = 1;
	const double corners[3][2] = { { -1.0, -1.0 }, { 1.0, -1.0 }, { 0.0, 1.0 } };
	const char* extra[3] = { "spherical", "swirl", "julia" };
	for(size_t i = 0; i < 3; ++i)
	{
		// Iterator i gets corner i of a triangle as its offset, and variation i of the list at 0.2
		// beside a linear one at 0.5. Three different variations make the device program contain
		// more than the linear case.
		WorldNodeIterator& it = static_cast<WorldNodeIterator&>(*ifs->iterators->children[i]);
		it.transform->pre_affine->offset->x = corners[i][0];
		it.transform->pre_affine->offset->y = corners[i][1];
		static_cast<WorldNodeReal&>(*static_cast<WorldNodeFlam3Variation&>(*it.transform->transforms->children[0]).params[0]).value = 0.5;
		it.transform->transforms->addChild(variation(extra[i], 0.2));
	}
	WorldNodeReal& w = static_cast<WorldNodeReal&>(
		*static_cast<WorldNodeIterator&>(*ifs->iterators->children[1]).weights_selector->per_iterator_weights->children[0]);
	w.val_curve = new WorldNodeCurve("val_curve", true);
	CurveKnot k0, k1;
	// Both knots hold 2, so the weight takes the animated path without a change of value from knot
	// to knot.
	k0.value = k1.value = 2.f;
	k1.time = 1.f;
	w.val_curve->knots = { k0, k1 };
	ifs->camera->viewing_transform = new WorldNodeFlam3Transform("Final");
	ifs->camera->viewing_transform->transforms->addChild(variation("linear", 0.9));
	WorldNodeRoot root;
	root.addIFS(ifs);
	saveWorldFile(root, path);
}

} // namespace

// A silent render with OpenCL on: the device renders (its program lands in the cache), halts at the level and saves.
TEST(OpenCLDeviceSelectionWidget, SilentRenderOnTheDevice)
{
	OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
	if(!runtime || runtime->devices.empty())
		GTEST_SKIP() << "no OpenCL device";
	ScopedTempDir dir;
	writeDeviceWorld(dir.sub("w.nebx"));
	// The program runs as a process of its own, so the test judges it by its exit code, its output
	// and the files it leaves in the temporary folder.
	const AppProcess::Result r = AppProcess::run({ "-silent", "-haltsl", "2", "-o", dir.sub("a.png"), dir.sub("w.nebx") }, 120,
		AppWorlds::openCLEnvironment(dir));
	ASSERT_EQ(r.exit_code, 0) << AppProcess::describe(r);
	EXPECT_NE(r.out.find("Successfully saved image \"" + dir.sub("a.png") + "\"."), std::string::npos) << r.out;
	const QImage image(QString::fromStdString(dir.sub("a.png")));
	ASSERT_EQ(image.size(), QSize(80, 60));
	// Counts the pixels that are not black. The image has 80 * 60 = 4800, and more than 200 must
	// be lit, so neither a black image nor a few stray dots will pass.
	int lit = 0;
	for(int y = 0; y < 60; ++y)
		for(int x = 0; x < 80; ++x)
			lit += qGray(image.pixel(x, y)) > 0;
	EXPECT_GT(lit, 200);
	// The temporary folder is new, so the cache directory exists only if this run made it.
	// closedir must not be given a null pointer, hence the check after the expectation.
	DIR* cache = opendir(dir.sub("cache/Nebulith/program_cache").c_str());
	EXPECT_NE(cache, nullptr) << "no device program was built";
	if(cache)
		closedir(cache);
}

// Every orbit of this world is NaN: the device's first pass iterates nothing, so its plotted share is 0 rather than
// the share assumed before any pass; the render ends with the warning instead of claiming its level.
TEST(OpenCLDeviceSelectionWidget, SilentDeviceRenderOfANaNWorldWarns)
{
	OpenCLRuntime* runtime = OpenCLRuntime::getInstance();
	if(!runtime || runtime->devices.empty())
		GTEST_SKIP() << "no OpenCL device";
	ScopedTempDir dir;
	AppWorlds::IFSOptions options;
	options.width = 80;
	options.height = 60;
	AppWorlds::writeFile(dir.sub("nan.nebx"), AppWorlds::worldText({ AppWorlds::nanTriangleIFSText("NaN", options) }));
	// Level 2 is requested although no sample can land, so the process has to end by some way
	// other than reaching the level.
	const AppProcess::Result r = AppProcess::run({ "-silent", "-haltsl", "2", "-o", dir.sub("a.png"), dir.sub("nan.nebx") },
		120, AppWorlds::openCLEnvironment(dir));
	ASSERT_EQ(r.exit_code, 0) << AppProcess::describe(r);
	// The warning goes to the error output and prints the requested level with two decimals. It is
	// not a failure: the exit code is 0 and an image of full size is still saved.
	EXPECT_NE(r.err.find("Warning: no sample landed on the image; finished without reaching sampling level 2.00."),
		std::string::npos) << AppProcess::describe(r);
	EXPECT_EQ(QImage(QString::fromStdString(dir.sub("a.png"))).size(), QSize(80, 60));
	// Here the cache directory shows that a device program was built, which the warning and the
	// empty picture alone would not tell.
	DIR* cache = opendir(dir.sub("cache/Nebulith/program_cache").c_str());
	EXPECT_NE(cache, nullptr) << "no device program was built";
	if(cache)
		closedir(cache);
}
