#include "GLTestApp.h"

#include "qt/PaletteEditorWindow.h"

#include <QKeyEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Nebulith;

namespace
{

WorldNodeCurveRef flatCurve(const std::string& name, float v0, float v1)
{
	WorldNodeCurveRef curve = new WorldNodeCurve(name);
	curve->knots.resize(2);
	curve->knots[0].value = v0;
	curve->knots[1].time = 1;
	curve->knots[1].value = v1;
	return curve;
}

WorldNodeColouringRef colouring(float hue, float sat, float v0, float v1)
{
	WorldNodeColouringRef c = new WorldNodeColouring();
	c->hue = flatCurve("hue", hue, hue);
	c->saturation = flatCurve("saturation", sat, sat);
	c->value = flatCurve("value", v0, v1);
	return c;
}

struct Palette
{
	QTemporaryDir dir;
	QSettings settings;
	PaletteEditorWindow window;

	Palette() : settings(dir.filePath("settings.ini"), QSettings::IniFormat), window(&settings) {}

	void show()
	{
		window.show();
		EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
		window.updateViews();
	}

	QImage previewOfSize(int w, int h)
	{
		window.palPreviewLabel->resize(w, h);
		window.renderPreview();
		return window.previewImage();
	}
};

// The darkening of row y of an h-row strip.
double rowFactor(int y, int h) { return 1 - std::max(std::exp(-0.085 * (y + 1)), std::exp(-0.085 * (h - y))); }

} // namespace

TEST(PaletteEditorWindow, PreviewSpansThePaletteAndFadesTowardsTheEdges)
{
	REQUIRE_GL_APPLICATION();
	Palette p;
	p.window.setPalette(colouring(0, 1, 0, 1)); // Red, from black at t = 0 to full at t = 1.
	const QImage image = p.previewOfSize(400, 96);
	ASSERT_EQ(image.size(), QSize(400, 96));
	EXPECT_EQ(image.format(), QImage::Format_RGB888);
	EXPECT_NEAR(rowFactor(0, 96), 0.0815, 1e-4);

	RealCurveSplineTable value;
	ASSERT_TRUE(buildRealCurveTable(value, p.window.valueCurve()->knots, false, 0));
	for(int x : {0, 1, 200, 399})
		for(int y : {0, 10, 48, 95})
		{
			const double v = evalRealCurve(value, x / 399.0f, false);
			const QRgb pixel = image.pixel(x, y);
			EXPECT_NEAR(qRed(pixel), std::floor(v * rowFactor(y, 96) * 255), 1.0) << x << ", " << y;
			EXPECT_EQ(qGreen(pixel), 0);
			EXPECT_EQ(qBlue(pixel), 0);
		}
	EXPECT_EQ(qRed(image.pixel(399, 0)), 20); // 255 x 0.0815, truncated.
	EXPECT_EQ(qRed(image.pixel(0, 48)), 0);
}

TEST(PaletteEditorWindow, NegativeNaNAndSingleColumnPreviews)
{
	REQUIRE_GL_APPLICATION();
	Palette p;
	// A negative value shows as its magnitude, capped at 1.
	p.window.setPalette(colouring(0, 1, -0.5f, -3));
	QImage image = p.previewOfSize(101, 96);
	EXPECT_EQ(qRed(image.pixel(0, 48)), (int)(0.5 * rowFactor(48, 96) * 255));
	EXPECT_EQ(qRed(image.pixel(100, 48)), 255); // |-3 x 0.98| capped at 1.

	// Not-a-number colours show black; a strip one column wide shows the start of the palette.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	p.window.setPalette(colouring(0, 1, nan, nan));
	image = p.previewOfSize(50, 96);
	EXPECT_EQ(image.pixel(25, 48) & 0xffffff, 0u);
	p.window.setPalette(colouring(0.5f, 1, 1, 0));
	image = p.previewOfSize(1, 96);
	ASSERT_EQ(image.width(), 1);
	EXPECT_EQ(image.pixel(0, 48), qRgb(0, (int)(rowFactor(48, 96) * 255), (int)(rowFactor(48, 96) * 255)));
}

TEST(PaletteEditorWindow, SetPaletteShowsOnlyTheCurvesTheColouringHas)
{
	REQUIRE_GL_APPLICATION();
	Palette p;
	p.show();
	const WorldNodeColouringRef first = colouring(0, 1, 0, 1);
	p.window.setPalette(first, {});
	EXPECT_EQ(p.window.hueCurveEditor->getCurve(), first->hue);
	EXPECT_FALSE(p.window.previewImage().isNull());

	// Only a table, or no colouring: the previous palette's curves and preview go, so that no edit lands in them.
	WorldNodeColouringRef table_only = new WorldNodeColouring();
	table_only->table = new WorldNodeTable("palette");
	for(const WorldNodeColouringRef& c : { table_only, WorldNodeColouringRef() })
	{
		p.window.setPalette(first);
		p.window.setPalette(c);
		for(CurveEditorWidget* editor : { p.window.hueCurveEditor, p.window.satCurveEditor, p.window.valCurveEditor })
			EXPECT_TRUE(editor->getCurve().isNull());
		EXPECT_TRUE(p.window.hueCurve().isNull() && p.window.saturationCurve().isNull() && p.window.valueCurve().isNull());
		EXPECT_TRUE(p.window.previewImage().isNull());
		EXPECT_TRUE(p.window.palPreviewLabel->pixmap() == nullptr || p.window.palPreviewLabel->pixmap()->isNull());
	}

	// Only a hue curve: two empty editors and no preview.
	WorldNodeColouringRef hue_only = new WorldNodeColouring();
	hue_only->hue = flatCurve("hue", 0.3f, 0.3f);
	p.window.setPalette(first);
	p.window.setPalette(hue_only);
	EXPECT_EQ(p.window.hueCurveEditor->getCurve(), hue_only->hue);
	EXPECT_TRUE(p.window.satCurveEditor->getCurve().isNull());
	EXPECT_TRUE(p.window.valCurveEditor->getCurve().isNull());
	EXPECT_TRUE(p.window.previewImage().isNull());

	// Closing hides the same window, which keeps its curves.
	p.window.close();
	EXPECT_FALSE(p.window.isVisible());
	EXPECT_TRUE(p.settings.contains("PaletteEditor/geometry"));
	EXPECT_EQ(p.window.hueCurve(), hue_only->hue);
}

TEST(PaletteEditorWindow, EveryKnotChangeIsReportedOnceAsAFinishedEdit)
{
	REQUIRE_GL_APPLICATION();
	Palette p;
	p.show();
	const WorldNodeColouringRef c = colouring(0, 1, 0, 1);
	c->value->knots.insert(c->value->knots.begin() + 1, CurveKnot{0.5f, 0.5f, 0, 0});
	p.window.setPalette(c);
	CurveEditorWidget* editor = p.window.valCurveEditor;
	editor->updateGL();
	QSignalSpy spy(&p.window, &PaletteEditorWindow::paramsUpdatedSignal);
	auto at = [&](float t, float v) { return editor->displayToWidget(t / editor->curve_scale_x, v / editor->curve_scale_y).toPoint(); };

	// A drag: one finished report at the release.
	press(editor, at(0.5f, 0.5f));
	dragTo(editor, at(0.5f, 0.75f));
	release(editor, at(0.5f, 0.75f));
	ASSERT_EQ(spy.count(), 1);
	EXPECT_TRUE(spy[0][0].toBool());
	EXPECT_NEAR(c->value->knots[1].value, 0.75f, 0.01f);

	// A deletion is a finished change like any other, and the preview follows it.
	const qint64 before = p.window.previewImage().cacheKey();
	QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
	QApplication::sendEvent(editor, &del);
	EXPECT_EQ(c->value->knots.size(), 2u);
	ASSERT_EQ(spy.count(), 2);
	EXPECT_TRUE(spy[1][0].toBool());
	EXPECT_NE(p.window.previewImage().cacheKey(), before);

	// An insertion by a press is reported once, by its release.
	press(editor, at(0.25f, 0.25f));
	EXPECT_EQ(c->value->knots.size(), 3u);
	release(editor, at(0.25f, 0.25f));
	EXPECT_EQ(spy.count(), 3);
}
