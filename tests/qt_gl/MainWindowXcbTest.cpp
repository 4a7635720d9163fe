// The main window on a real X display (Xvfb): built, shown, rendering a world into its image view, closed.

#include "GLTestApp.h"
#include "../qt/AppWorlds.h"
#include "../utils/ScopedTempDir.h"
#include "qt/CommandLine.h"
#include "qt/MainWindow.h"

#include <QGraphicsPixmapItem>
#include <QSettings>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <memory>

TEST(MainWindowXcb, ShowsARenderedWorldAndClosesCleanly)
{
	ScopedTempDir xdg;
	setenv("XDG_DATA_HOME", xdg.sub("data").c_str(), 1);
	REQUIRE_GL_APPLICATION();
	QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(xdg.sub("config")));
	QSettings(SETTINGS_ORGANISATION, SETTINGS_APPLICATION).setValue("ask_before_close", false);
	ScopedTempDir dir;
	AppWorlds::IFSOptions options;
	options.width = 128;
	options.height = 96;
	AppWorlds::writeFile(dir.sub("w.nebx"), AppWorlds::worldText({ AppWorlds::ifsText("Shown", AppWorlds::triangleIterators(), options) }));

	std::unique_ptr<MainWindow> window(new MainWindow("", false, RenderControl()));
	EXPECT_EQ(window->findChild<QObject*>("graphicsView"), window->graphicsView);
	window->show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
	ASSERT_TRUE(window->on_openFractal(dir.sub("w.nebx")));
	EXPECT_EQ(window->windowTitle(), "w.nebx - Nebulith");
	EXPECT_EQ(window->funcSysTreeWidget->topLevelItemCount(), 1);

	// The UI timer updates the image on its own; wait until the view's pixmap shows something.
	QGraphicsPixmapItem* item = nullptr;
	for(QGraphicsItem* i : window->graphicsView->scene()->items())
		item = item ? item : dynamic_cast<QGraphicsPixmapItem*>(i);
	ASSERT_NE(item, nullptr);
	bool lit = false;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while(!lit && std::chrono::steady_clock::now() < deadline)
	{
		QTest::qWait(50);
		const QImage image = item->pixmap().toImage();
		if(image.size() != QSize(128, 96))
			continue;
		for(int y = 0; y < image.height() && !lit; ++y)
			for(int x = 0; x < image.width() && !lit; ++x)
				lit = qGray(image.pixel(x, y)) > 40;
	}
	EXPECT_TRUE(lit);

	window->close(); // the stopwatch has run; with ask_before_close off nothing is asked
	window.reset();  // joins every render thread
}
