#include "tests/qt/MainWindowTestApp.h"

#include <gtest/gtest.h>

// Names and paths from files reach the status line; markup in them is shown as it is.
TEST(PlainNames, TheStatusLineShowsMarkupAsText)
{
	MainWindowFixture f;
	f.window->infoText->setText("Saved image to /tmp/<b>bold</b>.png");
	EXPECT_EQ(f.window->infoText->textFormat(), Qt::PlainText);
	EXPECT_EQ(f.window->infoText->text(), "Saved image to /tmp/<b>bold</b>.png");
}
