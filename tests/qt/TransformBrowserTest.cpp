// The transform thumbnails written at build time, their cache and the transform browser.

#include "qt/TransformBrowserButton.h"
#include "qt/TransformBrowserWindow.h"
#include "qt/TransformThumbnailCache.h"
#include "tests/qt/QtTestApp.h"
#include "tests/utils/ScopedTempDir.h"
#include "utils/FileUtils.h"
#include "utils/PlatformUtils.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

using namespace Nebulith;

namespace
{

// Checks the thumbnails built next to the executable against the library in the source tree, then
// the cache that reads such pictures, then the browser window that shows them. The first test
// reads the real PNG files; the other two write a small library into a temporary folder, so they
// don't depend on the build's pictures. Data runs from library to cache entries to browser
// buttons, and the cache must be loaded before the browser is filled from it. Cache and settings
// are shared by pointer and are declared before each browser, so they outlive it.
std::string exeDir() { return FileUtils::getDirectory(PlatformUtils::getExecutablePath()); }

TransformRegistryRef sourceLibrary()
{
	// Built on the first call and then kept by the static reference, so later callers share one
	// parsed library.
	static TransformRegistryRef library = new TransformRegistry(NEBULITH_SOURCE_DIR "/data/standard_transforms.xml");
	return library;
}

// A library of three definitions in a folder of its own.
std::string writeLibrary(const ScopedTempDir& dir)
{
	std::ofstream out(dir.sub("lib.xml"));
	out << "<transform_library>";
	// The names are not in alphabetical order, so a cache sorted by name would start with alpha
	// and fail the order checks.
	for(const char* name : { "zeta", "alpha", "mid" })
		out << "<transform_def name=\"" << name << "\"><node name=\"input_params\"><real name=\"" << name
			<< "\">1</real></node><node name=\"internal_params\"/></transform_def>";
	out << "</transform_library>";
	// The stream is closed when the function returns, so the file is complete before a caller
	// parses it.
	return dir.sub("lib.xml");
}

} // namespace

TEST(TransformThumbnails, OnePictureOfEveryLibraryDefinition)
{
	const QDir folder(QString::fromStdString(exeDir() + "/data/transform_thumbs"));
	const QStringList files = folder.entryList({ "*.png" }, QDir::Files);
	const TransformRegistryRef library = sourceLibrary();
	ASSERT_EQ(library->numDefinitions(), 104u);
	// Together with the loop below, equal counts also rule out a leftover picture whose definition
	// is gone.
	EXPECT_EQ(size_t(files.size()), library->definitions_by_name.size());
	for(const auto& entry : library->definitions_by_name)
	{
		const QImage image(folder.filePath(QString::fromStdString(entry.first) + ".png"));
		// A missing or unreadable file gives a null image of size 0 x 0, so this also proves that
		// the picture exists.
		EXPECT_EQ(image.size(), QSize(160, 160)) << entry.first;
	}

	// The identity lights exactly the square of [-1, 1]^2 at 64 pixels per unit around the centre.
	const QImage linear(folder.filePath("linear.png"));
	// The bounds start inverted, so the first lit pixel sets all four, and a wholly black picture
	// fails the checks.
	int min_x = 160, max_x = -1, min_y = 160, max_y = -1;
	for(int y = 0; y < linear.height(); ++y)
		for(int x = 0; x < linear.width(); ++x)
			if((linear.pixel(x, y) & 0xffffff) != 0)
			{
				min_x = std::min(min_x, x), max_x = std::max(max_x, x);
				min_y = std::min(min_y, y), max_y = std::max(max_y, y);
			}
	// With the centre at 80, -1 lands on 80 - 64 = 16 and 1 on 80 + 64 = 144.
	EXPECT_EQ(min_x, 16);
	EXPECT_EQ(max_x, 144);
	EXPECT_EQ(min_y, 16);
	EXPECT_EQ(max_y, 144);
	// Red grows to the right, green downwards.
	EXPECT_LT(qRed(linear.pixel(30, 80)), qRed(linear.pixel(130, 80)));
	EXPECT_LT(qGreen(linear.pixel(80, 30)), qGreen(linear.pixel(80, 130)));
}

TEST(TransformThumbnails, CacheLoadsOnceAndKeepsTypesWithoutPicture)
{
	ensureQtApplication();
	ScopedTempDir dir;
	const TransformRegistryRef library = new TransformRegistry(writeLibrary(dir));
	QDir().mkpath(QString::fromStdString(dir.sub("data/transform_thumbs")));
	QImage red(160, 160, QImage::Format_ARGB32);
	red.fill(Qt::red);
	ASSERT_TRUE(red.save(QString::fromStdString(dir.sub("data/transform_thumbs/alpha.png")), "PNG"));
	// Not a PNG: read as no picture.
	std::ofstream(dir.sub("data/transform_thumbs/zeta.png")) << "not a picture";

	// At this point alpha has a valid picture, zeta a broken one and mid none.
	TransformThumbnailCache cache(dir.path, library);
	EXPECT_TRUE(cache.entries.empty());
	testing::internal::CaptureStdout();
	cache.load();
	cache.load();
	const std::string printed = testing::internal::GetCapturedStdout();
	EXPECT_EQ(printed.rfind("Thumb loading took ", 0), 0u) << printed;
	// Two calls but a single line: the second load must return without printing.
	EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
	EXPECT_NE(printed.find(" s\n"), std::string::npos) << printed;

	// Library order, not name order.
	ASSERT_EQ(cache.entries.size(), 3u);
	EXPECT_EQ(cache.entries[0].first, "zeta");
	EXPECT_EQ(cache.entries[1].first, "alpha");
	EXPECT_EQ(cache.entries[2].first, "mid");
	EXPECT_TRUE(cache.entries[0].second.isNull());
	EXPECT_EQ(cache.entries[1].second.pixel(5, 5), QColor(Qt::red).rgba());
	EXPECT_TRUE(cache.entries[2].second.isNull());

	// The browser lists every type; one without picture has no icon and still reports its name.
	QSettings settings(QString::fromStdString(dir.sub("settings.ini")), QSettings::IniFormat);
	// The cache is already loaded, so opening and filling the browser must not print another
	// timing line.
	testing::internal::CaptureStdout();
	TransformBrowserWindow browser(&settings, &cache);
	browser.setTransformTypes();
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
	ASSERT_EQ(browser.getButtons().size(), 3);
	EXPECT_EQ(browser.windowTitle(), "Transform browser");
	TransformBrowserButton* zeta = browser.getButtons()[0];
	EXPECT_EQ(zeta->toolTip(), "zeta");
	EXPECT_TRUE(zeta->icon().isNull());
	EXPECT_FALSE(browser.getButtons()[1]->icon().isNull());
	EXPECT_EQ(zeta->size(), QSize(160, 160));
	EXPECT_EQ(zeta->iconSize(), QSize(160, 160));
	std::vector<std::string> chosen;
	QObject::connect(&browser, &TransformBrowserWindow::transformSelected, [&](const std::string& n) { chosen.push_back(n); });
	// The click reaches the lambda synchronously, so no event loop has to run before the check.
	zeta->click();
	browser.getButtons()[2]->click();
	EXPECT_EQ(chosen, (std::vector<std::string>{ "zeta", "mid" }));
}

TEST(TransformThumbnails, BrowserReopensWithItsGeometry)
{
	ensureQtApplication();
	ScopedTempDir dir;
	const TransformRegistryRef library = new TransformRegistry(writeLibrary(dir));
	TransformThumbnailCache cache(dir.path, library);
	QSettings settings(QString::fromStdString(dir.sub("settings.ini")), QSettings::IniFormat);
	{
		TransformBrowserWindow browser(&settings, &cache);
		// The settings file is still empty here, so this is the default size.
		EXPECT_EQ(browser.size(), QSize(824, 808));
		browser.show();
		browser.setGeometry(30, 40, 500, 300);
		browser.close();
	}
	EXPECT_TRUE(settings.contains("TransformBrowserWindow/geometry"));
	EXPECT_TRUE(settings.contains("TransformBrowserWindow/windowState"));
	// The first browser is already destroyed, so the size can only come from the settings.
	TransformBrowserWindow again(&settings, &cache);
	EXPECT_EQ(again.size(), QSize(500, 300));
}
