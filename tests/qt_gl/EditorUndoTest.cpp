// Edits in the OpenGL editors reach the real main window: one undo entry per edit, and Undo restores the value.

#include "GLTestApp.h"

#include "../qt/AppWorlds.h"
#include "../qt/MainWindowTestApp.h"
#include "qt/AnimationEditorWindow.h"
#include "qt/PaletteEditorWindow.h"
#include "qt/ParamEditorView.h"
#include "world/WorldNodeFlam3Transform.h"

#include <QKeyEvent>
#include <QListWidgetItem>
#include <QTest>

#include <fstream>
#include <sstream>

using namespace Nebulith;

namespace
{

// The triangle world with the palette of three curves from the world fixtures.
std::string curvePaletteWorld()
{
	std::ifstream in(std::string(NEBULITH_TEST_DATA_DIR) + "/world/colouring_curves_and_table.xml");
	std::stringstream colouring;
	colouring << in.rdbuf();
	std::string ifs = AppWorlds::ifsText("Undo", AppWorlds::triangleIterators());
	const size_t start = ifs.find("<colouring>");
	const size_t end = ifs.find("</colouring>") + std::string("</colouring>").size();
	ifs.replace(start, end - start, colouring.str());
	return AppWorlds::worldText({ifs});
}

struct OpenWorld
{
	MainWindowFixture f;
	ScopedTempDir dir;
	MainWindow& w;

	OpenWorld() : w(*f.window)
	{
		const std::string path = dir.sub("palette.nebx");
		AppWorlds::writeFile(path, curvePaletteWorld());
		EXPECT_TRUE(w.on_openFractal(path));
	}

	WorldNodeIFSRef ifs() const { return w.getWorld()->ifs_list[w.getCurrentIFSIndex()]; }
	WorldNodeAffine2& pre(int i) const
	{
		return *ifs()->iterators->children[i].downcast<WorldNodeIterator>()->transform->pre_affine;
	}
};

QPoint knotPosition(const CurveEditorWidget* editor, float t, float v)
{
	return editor->displayToWidget(t / editor->curve_scale_x, v / editor->curve_scale_y).toPoint();
}

} // namespace

TEST(EditorUndo, PaletteDragAndDeletionAreOneUndoEntryEach)
{
	REQUIRE_GL_APPLICATION();
	OpenWorld o;
	PaletteEditorWindow* palette = topLevel<PaletteEditorWindow>();
	ASSERT_NE(palette, nullptr);
	palette->show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(palette));
	palette->updateViews();
	ASSERT_EQ(palette->hueCurve(), o.ifs()->colouring->hue);

	CurveEditorWidget* hue = palette->hueCurveEditor;
	press(hue, knotPosition(hue, 0.5f, 0.7f));
	ASSERT_EQ(hue->selectedKnot(), 1);
	dragTo(hue, knotPosition(hue, 0.5f, 0.4f));
	release(hue, knotPosition(hue, 0.5f, 0.4f));
	EXPECT_NEAR(o.ifs()->colouring->hue->knots[1].value, 0.4f, 0.01f);

	o.w.on_actionUndo_triggered();
	EXPECT_EQ(o.ifs()->colouring->hue->knots[1].value, 0.7f);
	// The editor now edits the restored world's curve, not the old one.
	EXPECT_EQ(palette->hueCurve(), o.ifs()->colouring->hue);
	EXPECT_EQ(hue->getCurve(), o.ifs()->colouring->hue);

	CurveEditorWidget* value = palette->valCurveEditor;
	press(value, knotPosition(value, 0.5f, 1.0f));
	release(value, knotPosition(value, 0.5f, 1.0f));
	QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
	QApplication::sendEvent(value, &del);
	EXPECT_EQ(o.ifs()->colouring->value->knots.size(), 2u);
	// The press and release without a move recorded the unchanged curve; one Undo goes back past the deletion.
	o.w.on_actionUndo_triggered();
	EXPECT_EQ(o.ifs()->colouring->value->knots.size(), 3u);
}

TEST(EditorUndo, AnimationEditorChangesAreOneUndoEntryEach)
{
	REQUIRE_GL_APPLICATION();
	OpenWorld o;
	AnimationEditorWindow* anim = o.w.getAnimationEditor();
	// The main window's world editor passes the animation editor's reports on to the main window.

	anim->setSelectedNode(&o.pre(0));
	QListWidgetItem* item = nullptr;
	for(int i = 0; i < anim->paramListWidget->count(); ++i)
		if(anim->paramListWidget->item(i)->text() == "x_axis_length")
			item = anim->paramListWidget->item(i);
	ASSERT_NE(item, nullptr);
	anim->paramListWidget->setCurrentItem(item);
	item->setCheckState(Qt::Checked);
	EXPECT_TRUE(o.pre(0).x_axis_length->val_curve.nonNull());

	o.w.on_actionUndo_triggered();
	EXPECT_TRUE(o.pre(0).x_axis_length->val_curve.isNull());
	// The editor dropped the nodes of the world it was editing.
	EXPECT_EQ(anim->paramListWidget->count(), 1);
	EXPECT_TRUE(anim->curveEditor->getCurve().isNull());

	anim->FPSSpinBox->setValue(12);
	ASSERT_TRUE(o.ifs()->anim_fps.nonNull());
	EXPECT_EQ(o.ifs()->anim_fps->value, 12.0);
	o.w.on_actionUndo_triggered();
	EXPECT_TRUE(o.ifs()->anim_fps.isNull());
	EXPECT_EQ(anim->FPSSpinBox->value(), 30);
}

TEST(EditorUndo, AffineFrameDragIsOneUndoEntry)
{
	REQUIRE_GL_APPLICATION();
	OpenWorld o;
	ParamEditorView view;
	view.resize(800, 800);
	view.show();
	ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
	view.setWorld(o.ifs());
	QObject::connect(&view, SIGNAL(paramsUpdatedSignal(bool)), &o.w, SLOT(paramsUpdatedSlot(bool)));
	QObject::connect(&view, SIGNAL(rebuildNeededSignal()), &o.w, SLOT(rebuildNeededSlot()));

	// Iterator 0's origin is at (-1, -0.8): pixel (200, 560) at the view's zoom of 0.5.
	press(&view, QPoint(200, 560));
	ASSERT_EQ(view.selectedNode().getPointer(), &o.pre(0));
	dragTo(&view, QPoint(250, 530));
	dragTo(&view, QPoint(300, 500));
	release(&view, QPoint(300, 500));
	EXPECT_EQ(o.pre(0).offset->x, -0.5);
	EXPECT_EQ(o.pre(0).offset->y, -0.5);

	o.w.on_actionUndo_triggered();
	EXPECT_EQ(o.pre(0).offset->x, -1.0);
	EXPECT_EQ(o.pre(0).offset->y, -0.8);
}
