#include "qt/ExampleWorlds.h"
#include "qt/ParamBrowserButton.h"
#include "qt/ParamBrowserWindow.h"
#include "tests/qt/AppProcess.h"
#include "tests/qt/MainWindowTestApp.h"
#include "tests/qt/ThumbnailTestSupport.h"
#include "world/WorldDocument.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace
{

ParamBrowserWindow* findBrowser()
{
	for(QWidget* w : QApplication::topLevelWidgets())
		if(ParamBrowserWindow* b = qobject_cast<ParamBrowserWindow*>(w))
			return b;
	return nullptr;
}

// Runs the event loop until every thumbnail is shown; notes whether the window's render threads were lowered
// below the thumbnails meanwhile.
bool waitForThumbnails(ParamBrowserWindow& browser, const MainWindow& window, bool& lowered)
{
	const auto start = std::chrono::steady_clock::now();
	for(;;)
	{
		QTest::qWait(10);
		lowered = lowered || window.getRenderControl().thread_priority == MyThread::Priority_Lowest;
		bool all = true;
		for(ParamBrowserButton* b : browser.getButtons())
			all = all && b->getJob().isNull();
		if(all && window.getRenderControl().thread_priority == MyThread::Priority_BelowNormal)
			return true;
		if(std::chrono::steady_clock::now() - start > std::chrono::seconds(30))
			return false;
	}
}

} // namespace

TEST(BrowseExamples, ExamplesShowInTheBrowserAndAClickOpensOneAsAnUntitledWorld)
{
	MainWindowFixture f;
	MainWindow& w = *f.window;
	w.actionBrowse_examples->trigger();
	ParamBrowserWindow* browser = findBrowser();
	ASSERT_NE(browser, nullptr);
	EXPECT_TRUE(browser->isVisible());
	EXPECT_EQ(w.getRenderControl().getRequestedState(), ThreadState_Stopped);
	const int examples = QDir(exampleWorldsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
	ASSERT_GE(examples, 6);
	ASSERT_EQ(browser->getButtons().size(), examples);

	bool lowered = false;
	ASSERT_TRUE(waitForThumbnails(*browser, w, lowered));
	EXPECT_TRUE(lowered);
	EXPECT_EQ(w.getRenderControl().getRequestedState(), ThreadState_Stopped); // no world yet: nothing resumes
	for(ParamBrowserButton* b : browser->getButtons())
		EXPECT_FALSE(b->icon().isNull()) << b->getWorld()->name;

	ParamBrowserButton* first = browser->getButtons()[0];
	first->click();
	EXPECT_EQ(w.windowTitle(), "Untitled.nebx - Nebulith");
	ASSERT_TRUE(w.getWorld().nonNull());
	ASSERT_EQ(w.getWorld()->ifs_list.size(), 1u);
	EXPECT_NE(w.getWorld()->ifs_list[0], first->getWorld());
	EXPECT_EQ(w.getWorld()->ifs_list[0]->name, first->getWorld()->name);
	EXPECT_TRUE(w.isRendering());
	EXPECT_EQ(w.getRenderControl().getRequestedState(), ThreadState_Render);

	// Browsing again from a rendering world: stopped while the thumbnails render; closing the browser withdraws
	// them and the world renders again.
	w.actionBrowse_examples->trigger();
	EXPECT_EQ(w.getRenderControl().getRequestedState(), ThreadState_Stopped);
	QTest::qWait(60);
	browser->close();
	const auto start = std::chrono::steady_clock::now();
	while(w.getRenderControl().getRequestedState() != ThreadState_Render &&
		  std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
		QTest::qWait(10);
	EXPECT_EQ(w.getRenderControl().getRequestedState(), ThreadState_Render);
	EXPECT_EQ(w.getRenderControl().thread_priority, MyThread::Priority_BelowNormal);
}

// Each thumbnail covers about as much of its picture as the world's own render (the silent command line, an
// independent path) covers of its: a thumbnail drawn without the world's curves showed swaying_arms as one dot.
// The thumbnail is square and the picture is not, so only a rough share is asked for.
TEST(BrowseExamples, EachThumbnailShowsWhatItsWorldRenders)
{
	MainWindowFixture f;
	MainWindow& w = *f.window;
	w.actionBrowse_examples->trigger();
	ParamBrowserWindow* browser = findBrowser();
	ASSERT_NE(browser, nullptr);
	bool lowered = false;
	ASSERT_TRUE(waitForThumbnails(*browser, w, lowered));
	ScopedTempDir dir;
	for(ParamBrowserButton* b : browser->getButtons())
	{
		const std::string name = b->getWorld()->name;
		const std::string png = dir.sub(name + ".png");
		const AppProcess::Result r = AppProcess::run(
			{ "-silent", "-haltsl", "2", "-o", png, std::string(NEBULITH_SOURCE_DIR) + "/data/examples/" + name });
		ASSERT_EQ(r.exit_code, 0) << name << AppProcess::describe(r);
		const QPixmap rendered(QString::fromStdString(png));
		ASSERT_FALSE(rendered.isNull()) << name;
		const QPixmap thumbnail = b->icon().pixmap(256, 256);
		ASSERT_EQ(thumbnail.size(), QSize(256, 256)) << name;
		const double rendered_share = double(ThumbnailTest::litPixels(rendered)) / (rendered.width() * rendered.height());
		const double thumbnail_share = double(ThumbnailTest::litPixels(thumbnail)) / (256 * 256);
		EXPECT_GT(rendered_share, 0.01) << name;
		EXPECT_GT(thumbnail_share, rendered_share / 2) << name << ": " << thumbnail_share << " of the thumbnail lit, "
														<< rendered_share << " of the render";
	}
}
