/*
 * Drives the parameter browser window in-process and checks its buttons, thumbnail jobs, signals
 * and saved geometry. A fixture builds a render queue, an ini file for settings and the window on
 * top of both. Worlds go in through setWorlds(), which makes a button and a queued job for each.
 * The tests then run the queue by hand and look at what the queue, the buttons and the signals
 * report. Replaced buttons go away through deferred deletion, so a test flushes those events
 * before it counts widgets.
 */
#include "qt/ParamBrowserWindow.h"

#include "qt/FlowLayout.h"
#include "qt/ParamBrowserButton.h"
#include "tests/qt/ThumbnailTestSupport.h"
#include "tests/utils/ScopedTempDir.h"
#include "world/WorldDocument.h"
#include "world/WorldNodeRoot.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace ThumbnailTest;
using Nebulith::WorldNodeIFSRef;

namespace
{

// The browser hands out copies, so two nodes are compared by the text they are written as. The
// node is borrowed by a temporary root, whose list is emptied before the root is destroyed.
std::string ifsText(const WorldNodeIFSRef& ifs)
{
	Nebulith::WorldNodeRoot root;
	root.ifs_list.push_back(ifs);
	const std::string text = Nebulith::worldToText(root);
	root.ifs_list.clear();
	return text;
}

WorldNodeIFSRef namedWorld(const std::string& name)
{
	WorldNodeIFSRef ifs = RenderTest::libraryWorld();
	ifs->setName(name);
	return ifs;
}

struct Browser : testing::Test
{
	Browser()
		: queue(makeQueue()), settings(new QSettings(QString::fromStdString(dir.sub("settings.ini")), QSettings::IniFormat)),
		  window(new ParamBrowserWindow(queue.get(), settings.get()))
	{
	}

	~Browser() override
	{
		window.reset(); // the browser goes before the queue, as in the main window
		// Runs while the queue member still exists, unless the test has reset it: members are
		// destroyed only after this body.
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	}

	// deleteLater() takes effect only when such events are handled, and no event loop runs between
	// a test's lines. Only deferred deletions are sent here, so timers and painting stay
	// untouched.
	void deleteLaterNow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

	// Finds the buttons in the widget tree, whereas getButtons() gives the window's own list. A
	// button dropped from the list but not yet deleted shows up only here.
	std::vector<ParamBrowserButton*> viewportButtons() const
	{
		std::vector<ParamBrowserButton*> found;
		for(ParamBrowserButton* b : window->paramsViewport->findChildren<ParamBrowserButton*>())
			found.push_back(b);
		return found;
	}

	// The order matters: the settings path is made from dir, and the window takes plain pointers
	// to the queue and the settings, so it is built last.
	ScopedTempDir dir;
	std::unique_ptr<BrowserRenderQueue> queue;
	std::unique_ptr<QSettings> settings;
	std::unique_ptr<ParamBrowserWindow> window;
};

} // namespace

TEST_F(Browser, FormNamesAndSettings)
{
	EXPECT_EQ(window->objectName(), "ParamBrowserWindow");
	EXPECT_EQ(window->windowTitle(), "Parameter browser");
	EXPECT_EQ(window->size(), QSize(824, 808));
	EXPECT_EQ(window->focusPolicy(), Qt::StrongFocus);
	// Non-null only if the window class inherits the form class, not if it merely holds one as a
	// member.
	EXPECT_NE(window->qt_metacast("Ui_ParamBrowserWindow"), nullptr);
	EXPECT_EQ(window->centralWidget()->objectName(), "centralwidget");
	EXPECT_EQ(window->paramsScrollArea->objectName(), "paramsScrollArea");
	EXPECT_EQ(window->paramsScrollArea->frameShape(), QFrame::NoFrame);
	EXPECT_EQ(window->paramsScrollArea->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
	EXPECT_TRUE(window->paramsScrollArea->widgetResizable());
	EXPECT_EQ(window->paramsScrollArea->widget(), window->paramsViewport);
	EXPECT_NE(dynamic_cast<FlowLayout*>(window->paramsViewport->layout()), nullptr);
	EXPECT_EQ(window->verticalLayout->spacing(), 0);
}

TEST_F(Browser, ASecondBatchReplacesTheFirstWithItsButtonsAndJobs)
{
	window->setWorlds({ namedWorld("a"), namedWorld("b"), namedWorld("c") });
	queue->timerFunc(); // the first batch starts rendering
	EXPECT_TRUE(queue->getRenderer().isRendering());
	// One name looks like markup and the other is empty, for the tool tip checks below.
	const std::vector<WorldNodeIFSRef> second = { namedWorld("<b>bold</b> & co"), namedWorld("") };
	window->setWorlds(second);

	// The first batch's jobs are withdrawn at once, before its buttons are deleted.
	EXPECT_EQ(queue->numPendingJobs(), 2u);
	EXPECT_FALSE(queue->getRenderer().isRendering());
	deleteLaterNow();
	ASSERT_EQ(window->getButtons().size(), 2);
	EXPECT_EQ(viewportButtons().size(), 2u);
	for(int i = 0; i < 2; ++i)
	{
		ParamBrowserButton* b = window->getButtons()[i];
		EXPECT_EQ(b->size(), QSize(256, 256));
		EXPECT_EQ(b->iconSize(), QSize(256, 256));
		ASSERT_TRUE(b->getJob().nonNull());
		// The button and its job share one node; only the caller's world is copied.
		EXPECT_EQ(b->getJob()->world, b->getWorld());
		EXPECT_EQ(QSize(b->getJob()->width, b->getJob()->height), QSize(256, 256));
		// A copy of the world, with the same text.
		EXPECT_NE(b->getWorld(), second[size_t(i)]);
		EXPECT_EQ(ifsText(b->getWorld()), ifsText(second[size_t(i)]));
	}
	// Names from files are shown as they are, not as markup.
	QTextDocument tip;
	// Reads the tip as rich text. Without escaping, the tags would be taken as formatting and the
	// plain text would be "bold & co".
	tip.setHtml(window->getButtons()[0]->toolTip());
	EXPECT_EQ(tip.toPlainText(), "<b>bold</b> & co");
	EXPECT_TRUE(window->getButtons()[1]->toolTip().isEmpty());

	window->setWorlds({});
	deleteLaterNow();
	EXPECT_TRUE(window->getButtons().isEmpty());
	EXPECT_TRUE(viewportButtons().empty());
	EXPECT_EQ(queue->numPendingJobs(), 0u);
}

TEST_F(Browser, ButtonsShowTheirThumbnailsAndAClickOpensTheBatchCopy)
{
	WorldNodeIFSRef original = namedWorld("tri");
	const std::string original_text = ifsText(original);
	window->setWorlds({ original, namedWorld("other") });
	ASSERT_TRUE(tickUntil(*queue, [&] { return queue->numPendingJobs() == 0; }));
	ParamBrowserButton* button = window->getButtons()[0];
	// The job is finished, but the button's poll needs the event loop, which has not run yet.
	EXPECT_TRUE(button->icon().isNull());
	for(int waited = 0; button->icon().isNull() && waited < 5000; waited += 10)
		QTest::qWait(10); // the button polls its job every 50 ms
	ASSERT_FALSE(button->icon().isNull());
	EXPECT_TRUE(button->getJob().isNull());
	const QPixmap icon = button->icon().pixmap(QSize(256, 256));
	EXPECT_EQ(icon.size(), QSize(256, 256));
	// The icon has 256 x 256 = 65,536 pixels, so about 3% of them must be lit.
	EXPECT_GT(litPixels(icon), 2000);

	std::vector<WorldNodeIFSRef> opened;
	QObject::connect(window.get(), &ParamBrowserWindow::openIFSNode, [&](const WorldNodeIFSRef& ifs) { opened.push_back(ifs); });
	// Renaming the caller's node after the batch was set must not reach the copy that the click
	// opens.
	original->setName("edited later");
	button->click();
	ASSERT_EQ(opened.size(), 1u);
	EXPECT_NE(opened[0], original);
	EXPECT_EQ(ifsText(opened[0]), original_text);

	// No sender, or a sender that is not a thumbnail button: nothing is opened.
	QMetaObject::invokeMethod(window.get(), "IFSClicked");
	QPushButton stranger;
	QObject::connect(&stranger, SIGNAL(clicked()), window.get(), SLOT(IFSClicked()));
	stranger.click();
	EXPECT_EQ(opened.size(), 1u);
}

TEST_F(Browser, ShortcutsEmitTheirSignalsOnce)
{
	QSignalSpy batch(window.get(), SIGNAL(newRandomBatch()));
	QSignalSpy palette(window.get(), SIGNAL(randomisePalette()));
	QSignalSpy transforms(window.get(), SIGNAL(randomiseTransforms()));
	QSignalSpy shaders(window.get(), SIGNAL(randomiseShaders()));
	window->show();
	QApplication::setActiveWindow(window.get());
	// Shortcuts fire only in an active window, so the key presses must wait for this.
	ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

	QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
	QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
	EXPECT_EQ(batch.count() + palette.count() + transforms.count() + shaders.count(), 0);
	const struct
	{
		Qt::Key key;
		QSignalSpy* spy;
	} keys[] = { { Qt::Key_B, &batch }, { Qt::Key_L, &palette }, { Qt::Key_U, &transforms }, { Qt::Key_I, &shaders } };
	int total = 0;
	for(const auto& k : keys)
	{
		QTest::keyClick(window.get(), k.key, Qt::ControlModifier);
		EXPECT_EQ(k.spy->count(), 1) << k.key;
		// The sum over all four spies grows by exactly one per key, 1 to 4, so a key that also
		// fired another's signal would fail here.
		EXPECT_EQ(batch.count() + palette.count() + transforms.count() + shaders.count(), ++total);
	}
}

TEST_F(Browser, ClosingWithJobsPendingEmptiesTheQueueAndANewBatchStartsAfresh)
{
	window->show();
	window->setWorlds({ namedWorld("a"), namedWorld("b"), namedWorld("c") });
	queue->timerFunc();
	ASSERT_TRUE(queue->getRenderer().isRendering());

	window->close();
	EXPECT_FALSE(window->isVisible());
	EXPECT_EQ(queue->numPendingJobs(), 0u);
	EXPECT_FALSE(queue->getRenderer().isRendering());
	// The renderer is left with a stop requested, and the next batch must render in spite of that.
	EXPECT_EQ(queue->getRenderer().control.getRequestedState(), ThreadState_Stopped);
	EXPECT_TRUE(settings->contains("ParamBrowserWindow/geometry"));
	EXPECT_TRUE(settings->contains("ParamBrowserWindow/windowState"));

	window->setWorlds({ namedWorld("d"), namedWorld("e") });
	EXPECT_EQ(queue->numPendingJobs(), 2u);
	ASSERT_TRUE(tickUntil(*queue, [&] { return queue->numPendingJobs() == 0; }));
	for(ParamBrowserButton* b : window->getButtons())
		EXPECT_TRUE(b->getJob()->done);

	// The geometry comes back in a new window.
	window->setGeometry(40, 50, 500, 400);
	window->close();
	// The form's own size is 824 x 808, so 500 x 400 can only come from the settings written by
	// the second close.
	ParamBrowserWindow again(queue.get(), settings.get());
	EXPECT_EQ(again.size(), QSize(500, 400));
}

TEST_F(Browser, ButtonsAndTheBrowserSurviveTheQueue)
{
	window->setWorlds({ namedWorld("a") });
	{
		ParamBrowserButton lone(nullptr, queue.get());
		lone.startRender(namedWorld("b"));
		lone.startRender(namedWorld("c")); // replaces its job
		// One job from the window and one from the lone button; without the replacement it would
		// be three.
		EXPECT_EQ(queue->numPendingJobs(), 2u);
	}
	EXPECT_EQ(queue->numPendingJobs(), 1u); // a deleted button withdraws its job

	// From here the window outlives the queue it was given. A new batch must still replace the old
	// button with one new one, and closing must still work.
	queue.reset();
	window->setWorlds({ namedWorld("c") });
	deleteLaterNow();
	window->close();
	EXPECT_EQ(window->getButtons().size(), 1);
}
