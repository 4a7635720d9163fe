// The node editor panel: forms by node type, tool tips from the library, type changes that remember the
// parameters of the type left, renames, the transform browser and the variation preview.

#include "qt/NodeEditorWidget.h"

#include "lang/vm/VirtualMachine.h"
#include "qt/LumerinDoubleSpinBox.h"
#include "qt/RealNodeEditorWidget.h"
#include "qt/TransformBrowserButton.h"
#include "qt/TransformBrowserWindow.h"
#include "qt/TransformThumbnailCache.h"
#include "qt/TransformTypeWidget.h"
#include "qt/Vec2NodeEditorWidget.h"
#include "qt/WeightsSelectorNodeEditorWidget.h"
#include "qt/WorldGraphTreeWidget.h"
#include "render/IfsCodeGenerator.h"
#include "tests/qt/EditorTestWorld.h"
#include "tests/qt/QtTestApp.h"
#include "tests/utils/ScopedTempDir.h"
#include "utils/FileUtils.h"
#include "utils/PlatformUtils.h"
#include "world/WorldDocument.h"
#include "world/WorldNodeIterator.h"
#include "world/WorldNodeRoot.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

using namespace Nebulith;

namespace
{

// The order of the definitions matters: the combo box and the browser's buttons are expected in
// it. The parameters of "tips" cover the tool tip cases: notes with a minimum, a range alone,
// notes alone, and nothing.
const char* const LIBRARY =
	"<transform_library>"
	"<transform_def name=\"linear\"><node name=\"input_params\"><real name=\"linear\">1</real></node>"
	"<node name=\"internal_params\"/></transform_def>"
	"<transform_def name=\"other\"><node name=\"input_params\"><real name=\"other\">0.5</real>"
	"<real name=\"x\" minval=\"-1\" maxval=\"1\">0.25</real></node><node name=\"internal_params\"/></transform_def>"
	"<transform_def name=\"tips\"><node name=\"input_params\">"
	"<real name=\"a\" notes=\"first\" minval=\"0\">1</real>"
	"<real name=\"b\" minval=\"-1\" maxval=\"1\">0</real>"
	"<real name=\"c\" notes=\"only notes\">0</real>"
	"<real name=\"d\">0</real>"
	"</node><node name=\"internal_params\"/></transform_def>"
	"</transform_library>";

// The text of a whole world. Taken before and after an action, it shows whether anything in the
// world changed.
std::string ifsXML(const WorldNodeIFSRef& ifs)
{
	WorldNodeRoot root;
	root.ifs_list.push_back(ifs);
	const std::string text = worldToText(root);
	root.ifs_list.clear();
	return text;
}

// Gives a reference into the world itself, so what a test sets through it is what the panel sees.
// The iterator must exist and its transform must hold at least one variation.
WorldNodeFlam3Variation& variationOf(const WorldNodeIFSRef& ifs, int iterator)
{
	return *ifs->iterators->children[iterator].downcast<WorldNodeIterator>()->transform->transforms->children[0]
		.downcast<WorldNodeFlam3Variation>();
}

double paramValue(const WorldNodeFlam3Variation& v, size_t i) { return v.params[i].downcast<WorldNodeReal>()->value; }

// Bases are constructed before members, so QtApplicationFirst has run by the time the tree and the
// panel are made; Qt wants its application object to exist before any widget.
struct Panel : ::testing::Test, QtApplicationFirst
{
	Panel()
	{
		// The temporary stream is closed at the end of this statement, so the file is complete on
		// disk before the registry reads it in the next one.
		std::ofstream(dir.sub("lib.xml")) << LIBRARY;
		library = new TransformRegistry(dir.sub("lib.xml"));
		cache.reset(new TransformThumbnailCache(dir.path, library));
		settings.reset(new QSettings(QString::fromStdString(dir.sub("settings.ini")), QSettings::IniFormat));
		// The panel is handed plain pointers to the settings, the cache and the tree; the fixture
		// keeps ownership of all three.
		panel.settings = settings.get();
		panel.thumbnail_cache = cache.get();
		panel.tree = &tree;
		panel.setTransformLibrary(library);
		// The tree must show the same world as the panel, because the tests look up the item of an
		// edited node in it.
		tree.rebuild(world);
	}

	// qobject_cast yields null for editors of another kind, which are left out while the order
	// stays. An index here can therefore differ from one in getEditors(): the camera's rotation is
	// 0 here but 1 there, after the position editor.
	std::vector<RealNodeEditorWidget*> realEditors() const
	{
		std::vector<RealNodeEditorWidget*> out;
		for(BaseNodeEditorWidget* e : panel.getEditors())
			if(RealNodeEditorWidget* r = qobject_cast<RealNodeEditorWidget*>(e))
				out.push_back(r);
		return out;
	}

	QComboBox* combo() const { return panel.getTypeWidget()->typeComboBox; }

	// Members are destroyed in reverse order: the panel goes first, then the tree, the settings
	// and the cache it points to, and the folder last. Keep the panel at the end when adding
	// members.
	ScopedTempDir dir;
	TransformRegistryRef library;
	std::unique_ptr<TransformThumbnailCache> cache;
	std::unique_ptr<QSettings> settings;
	WorldNodeIFSRef world = newEditorTestWorld(2);
	WorldGraphTreeWidget tree;
	NodeEditorWidget panel;
};

} // namespace

TEST_F(Panel, VariationParametersTakeRangesAndToolTipsFromTheLibrary)
{
	std::vector<std::string> types;
	for(int i = 0; i < combo()->count(); ++i)
		types.push_back(combo()->itemText(i).toStdString());
	EXPECT_EQ(types, (std::vector<std::string>{ "linear", "other", "tips" }));

	WorldNodeFlam3Variation& v = variationOf(world, 0);
	v.variation_name = new WorldNodeString("variation_name", "tips");
	v.params.clear();
	for(const char* name : { "a", "b", "c", "d" })
		v.params.push_back(new WorldNodeReal(name, 0.5));
	// Five parameters but four editors: the vector gets no editor. The two counts below agree,
	// which shows that it is not given an editor of another kind either.
	v.params.push_back(new WorldNodeVec2("not a real", 0, 0));
	panel.setNode(&v, world);
	EXPECT_EQ(combo()->currentText(), "tips");
	EXPECT_FALSE(panel.getTypeWidget()->isHidden());

	const std::vector<RealNodeEditorWidget*> editors = realEditors();
	ASSERT_EQ(editors.size(), 4u);
	EXPECT_EQ(panel.getEditors().size(), 4u);
	// A tip joins the notes, the minimum and the maximum, one to a line, and leaves out what the
	// library does not give. For "a" that is the notes and "Min: 0"; for "d" nothing remains and
	// the tip is empty.
	const char* const tips[] = { "first\nMin: 0", "Min: -1\nMax: 1", "only notes", "" };
	for(size_t i = 0; i < 4; ++i)
		EXPECT_EQ(editors[i]->spin_box->toolTip().toStdString(), tips[i]) << i;
	// The parameters set above were made from a name and a value, so these limits come from the
	// library's definition of "tips".
	EXPECT_EQ(editors[0]->spin_box->minimum(), 0.0);
	EXPECT_EQ(editors[1]->spin_box->maximum(), 1.0);

	// A type the library lacks: editors without ranges or tips, no entry in the combo box.
	v.variation_name = new WorldNodeString("variation_name", "Tips");
	panel.setNode(&v, world);
	// "Tips" differs from "tips" by case alone, so the lookup is case-sensitive. An index of -1 is
	// Qt's way of saying that no entry is current.
	EXPECT_EQ(combo()->currentIndex(), -1);
	ASSERT_EQ(realEditors().size(), 4u);
	EXPECT_EQ(realEditors()[0]->spin_box->toolTip(), "");
}

TEST_F(Panel, TypeChangeRenamesFollowersAndRestoresTheTypeLeft)
{
	// A name that equals the old type, or is empty, follows the type to "other". A name of the
	// user's own, such as "mine", stays.
	struct Case
	{
		std::string name;
		std::string expected;
	} cases[] = { { "linear", "other" }, { "", "other" }, { "mine", "mine" } };
	for(const Case& c : cases)
	{
		WorldNodeIFSRef w = newEditorTestWorld(1);
		WorldNodeFlam3Variation& v = variationOf(w, 0);
		v.name = c.name;
		tree.rebuild(w);
		panel.setNode(&v, w);
		// The spy is made after setNode, so it counts what the type change sends and not what
		// showing the node might send.
		QSignalSpy rebuilds(&panel, SIGNAL(rebuildNeededSignal()));
		combo()->setCurrentText("other");
		EXPECT_EQ(rebuilds.count(), 1);
		EXPECT_EQ(v.variationName(), "other");
		EXPECT_EQ(v.name, c.expected);
		// The tree's row must follow the name without a rebuild of the tree by the test.
		EXPECT_EQ(tree.findItem(&v)->text(0).toStdString(), c.expected);
		// The new type's defaults, as copies.
		ASSERT_EQ(v.params.size(), 2u);
		EXPECT_EQ(paramValue(v, 0), 0.5);
		EXPECT_EQ(v.params[1].downcast<WorldNodeReal>()->minval, -1.0);
		// If the variation shared the library's parameter nodes, an edit in the panel would alter
		// the defaults for every later use of the type.
		EXPECT_NE(v.params[0].getPointer(), library->find("other")->input_params->children[0].getPointer());
	}

	// Values survive a switch away and back, also through another variation and after edits in between.
	tree.rebuild(world);
	WorldNodeFlam3Variation& a = variationOf(world, 0);
	WorldNodeFlam3Variation& b = variationOf(world, 1);
	panel.setNode(&a, world);
	// This edit is the value to be remembered: 0.3 in place of the library's default of 1 for
	// "linear".
	realEditors()[0]->spin_box->setValue(0.3);
	EXPECT_EQ(paramValue(a, 0), 0.3);
	combo()->setCurrentText("tips");
	// Parameter "a" of "tips" has a minimum of 0 and no maximum, so 7 is accepted as it is.
	realEditors()[0]->spin_box->setValue(7);
	combo()->setCurrentText("linear");
	ASSERT_EQ(a.params.size(), 1u);
	// Back on "linear", the value is the 0.3 set before the switch, not the default 1, and the new
	// editor below shows it too.
	EXPECT_EQ(paramValue(a, 0), 0.3);
	EXPECT_EQ(realEditors()[0]->currentValue(), 0.3);
	panel.setNode(&b, world);
	combo()->setCurrentText("tips");
	ASSERT_EQ(b.params.size(), 4u);
	// Variation b was not of type "tips" before, yet it starts with the 7 typed for variation a.
	// The remembered values thus belong to the type within the panel, not to a single variation;
	// the library's default would have been 1.
	EXPECT_EQ(paramValue(b, 0), 7.0);
}

TEST_F(Panel, BrowserClickActsOnlyOnAVariationOfTheWorld)
{
	WorldNodeFlam3Variation& v = variationOf(world, 0);
	panel.setNode(&v, world);
	panel.getTypeWidget()->browsePushButton->click();
	TransformBrowserWindow* browser = panel.getTransformBrowser();
	ASSERT_NE(browser, nullptr);
	EXPECT_TRUE(browser->isVisible());
	ASSERT_EQ(browser->getButtons().size(), 3);
	// The buttons follow the library's order, so index 1 is "other" and index 2, clicked at the
	// end, is "tips".
	TransformBrowserButton* other = browser->getButtons()[1];
	ASSERT_EQ(other->transform_type_name, "other");

	// A camera shown: the click hides the browser and changes nothing.
	panel.setNode(world->camera, world);
	// The snapshot is taken with the camera already shown, so a difference later could come only
	// from the two clicks.
	const std::string before = ifsXML(world);
	QSignalSpy params(&panel, SIGNAL(paramsUpdatedSignal(bool)));
	QSignalSpy rebuilds(&panel, SIGNAL(rebuildNeededSignal()));
	// The form of a camera hides the type widget, but click() works on a hidden button as long as
	// it is enabled. The browser is open before the next click, so its being hidden afterwards is
	// that click's doing.
	panel.getTypeWidget()->browsePushButton->click();
	other->click();
	EXPECT_FALSE(browser->isVisible());
	EXPECT_EQ(ifsXML(world), before);
	EXPECT_EQ(params.count() + rebuilds.count(), 0);

	// A variation that is not in the world shown, and an empty type name, change nothing either.
	WorldNodeRef stray = newVariation("stray", "linear");
	// The stray node is shown together with the world but is not part of its graph. Being the
	// panel's current node is not enough for a change of type.
	panel.setNode(stray, world);
	other->click();
	EXPECT_EQ(static_cast<WorldNodeFlam3Variation&>(*stray).variationName(), "linear");
	panel.setNode(&v, world);
	// Called directly, because no button in this library carries an empty name.
	panel.transformBrowserTransformSelected("");
	EXPECT_EQ(v.variationName(), "linear");
	EXPECT_EQ(rebuilds.count(), 0);

	// The variation of the world changes.
	other->click();
	EXPECT_EQ(v.variationName(), "other");
	// The spy dates from the camera step, so a count of 1 also covers the earlier clicks: this is
	// the first one that asks for a rebuild.
	EXPECT_EQ(rebuilds.count(), 1);
	// After a reset (a new world) the panel holds no node, and a click changes nothing.
	panel.reset();
	EXPECT_TRUE(panel.getNode().isNull());
	// This button stands for "tips", so a change by mistake would show as a type other than
	// "other".
	browser->getButtons()[2]->click();
	EXPECT_EQ(v.variationName(), "other");
}

TEST_F(Panel, FormsByNodeType)
{
	// Camera: three captioned editors; an animating edit is a parameter change, never a rebuild.
	panel.setNode(world->camera, world);
	ASSERT_EQ(panel.getEditors().size(), 3u);
	Vec2NodeEditorWidget* pos = qobject_cast<Vec2NodeEditorWidget*>(panel.getEditors()[0]);
	ASSERT_NE(pos, nullptr);
	EXPECT_EQ(pos->label->text(), "Position");
	EXPECT_EQ(pos->x_spin_box->singleStep(), 0.05);
	const std::vector<RealNodeEditorWidget*> camera = realEditors();
	ASSERT_EQ(camera.size(), 2u);
	EXPECT_EQ(camera[0]->label->text(), "Rotation angle");
	EXPECT_EQ(camera[0]->spin_box->singleStep(), 1.0);
	EXPECT_EQ(camera[1]->label->text(), "Sensor width");
	EXPECT_EQ(camera[1]->spin_box->singleStep(), 0.05);
	EXPECT_TRUE(panel.getTypeWidget()->isHidden());
	// The edits that follow are made at time 1, and the rotation ends up with a value curve.
	panel.timeChanged(1.0);
	QSignalSpy params(&panel, SIGNAL(paramsUpdatedSignal(bool)));
	QSignalSpy rebuilds(&panel, SIGNAL(rebuildNeededSignal()));
	camera[0]->spin_box->setValue(30);
	EXPECT_TRUE(world->camera->rotate->val_curve.nonNull());
	EXPECT_EQ(params.count(), 1);
	EXPECT_EQ(rebuilds.count(), 0);

	// A weight that gets a curve asks for a rebuild: the packed layout changed.
	WorldNodeIterator& it = *world->iterators->children[0].downcast<WorldNodeIterator>();
	// The panel's time is still 1 from the camera step, so the edit of the weight below creates a
	// curve as well. Unlike the camera's, it must raise the rebuild count from 0 to 1.
	panel.setNode(it.weights_selector, world);
	WeightsSelectorNodeEditorWidget* weights = qobject_cast<WeightsSelectorNodeEditorWidget*>(panel.getEditors()[0]);
	ASSERT_NE(weights, nullptr);
	ASSERT_EQ(weights->weight_editors.size(), 2u);
	weights->weight_editors[1]->spin_box->setValue(0.25);
	EXPECT_EQ(rebuilds.count(), 1);

	// Shader and iterator.
	panel.setNode(it.shader, world);
	const std::vector<RealNodeEditorWidget*> shader = realEditors();
	ASSERT_EQ(shader.size(), 3u);
	EXPECT_EQ(shader[0]->label->text(), "Palette location");
	EXPECT_EQ(shader[0]->spin_box->singleStep(), 0.01);
	EXPECT_EQ(shader[2]->label->text(), "Opacity");
	panel.setNode(&it, world);
	ASSERT_EQ(realEditors().size(), 1u);
	EXPECT_EQ(realEditors()[0]->label->text(), "Time scale");
	EXPECT_EQ(realEditors()[0]->spin_box->maximum(), 1000000.0);

	// Lists show the name row only.
	for(const WorldNodeRef& list : { WorldNodeRef(it.transform->transforms), WorldNodeRef(it.weights_selector->per_iterator_weights) })
	{
		// The panel showed other nodes before, so the single layout row also proves that their
		// editors were removed. The two lists are of different kinds and are wrapped in
		// WorldNodeRef so that one loop can hold both.
		panel.setNode(list, world);
		EXPECT_EQ(panel.getContent()->layout()->count(), 1);
		EXPECT_TRUE(panel.getEditors().empty());
		EXPECT_EQ(panel.getNameField()->text().toStdString(), list->name);
	}
}

TEST_F(Panel, RenameChangesTheNodeOnEveryKeyAndIsReportedOnceWhenFinished)
{
	WorldNodeIterator& it = *world->iterators->children[1].downcast<WorldNodeIterator>();
	panel.setNode(&it, world);
	// The panel is shown so that the name field can take the focus and receive keys as it would
	// from a user.
	panel.show();
	QSignalSpy params(&panel, SIGNAL(paramsUpdatedSignal(bool)));
	QLineEdit* field = panel.getNameField();
	field->setFocus();
	// With the old name selected, the first key replaces it instead of adding to it.
	field->selectAll();
	QTest::keyClicks(field, "Ab");
	EXPECT_EQ(it.name, "Ab");
	EXPECT_EQ(tree.findItem(&it)->text(0), "Ab");
	EXPECT_EQ(tree.findItem(&it)->text(1), "iterator");
	// Two keys have already changed the node and its row in the tree, but no signal is sent until
	// Return ends the edit.
	EXPECT_EQ(params.count(), 0);
	QTest::keyClick(field, Qt::Key_Return);
	ASSERT_EQ(params.count(), 1);
	EXPECT_EQ(params[0][0].toBool(), true);
	// Finishing again without typing reports nothing.
	QTest::keyClick(field, Qt::Key_Return);
	EXPECT_EQ(params.count(), 1);
	// A rename still open when another node is shown is reported before the form goes.
	QTest::keyClicks(panel.getNameField(), "c");
	// The "c" was added to "Ab" without Return. Showing the camera must therefore finish the
	// rename itself, while the iterator is still the panel's node; that takes the count from 1 to
	// 2.
	panel.setNode(world->camera, world);
	EXPECT_EQ(it.name, "Abc");
	EXPECT_EQ(params.count(), 2);
}

TEST_F(Panel, PreviewOnlyOfAVariationOfTheCompiledWorld)
{
	// The real library, whose pictures the build wrote beside the test program.
	const TransformRegistryRef real_library =
		new TransformRegistry(NEBULITH_SOURCE_DIR "/data/standard_transforms.xml");
	// Replaces the fixture's small library, which has no "spherical".
	panel.setTransformLibrary(real_library);
	WorldNodeIFSRef w = newEditorTestWorld(2, true);
	WorldNodeIterator& second = *w->iterators->children[1].downcast<WorldNodeIterator>();
	// Both variations must be added before the build, since the preview works only for what the
	// generator has compiled.
	second.transform->post_transforms->addChild(newVariation("spherical", "spherical"));
	w->camera->viewing_transform->transforms->addChild(newVariation("linear", "linear"));
	w->updateAnimation(w->makeAnimationContext(0.f));
	IfsCodeGenerator generator;
	Virel::VirtualMachine::init();
	generator.build(w, *real_library, Virel::SourceBuffer::loadFromDisk(NEBULITH_SOURCE_DIR "/data/virel_stdlib.txt"));
	ASSERT_TRUE(generator.packInputData(w));
	panel.code_generator = &generator;
	QLabel* label = panel.getTypeWidget()->previewLabel;
	const std::string thumbs = FileUtils::getDirectory(PlatformUtils::getExecutablePath()) + "/data/transform_thumbs/";

	// The post variation of the second iterator: the same picture as the library's thumbnail of it.
	testing::internal::CaptureStdout();
	panel.setNode(second.transform->post_transforms->children[0], w);
	ASSERT_FALSE(label->pixmap(Qt::ReturnByValue).isNull());
	EXPECT_FALSE(label->isHidden());
	// QImage treats images of different formats as unequal, so both sides are converted to the
	// same one before the comparison.
	EXPECT_EQ(label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32),
		QImage(QString::fromStdString(thumbs + "spherical.png")).convertToFormat(QImage::Format_ARGB32));
	// The camera transform's variation counts as the iterator after the last.
	panel.setNode(w->camera->viewing_transform->transforms->children[0], w);
	// This world has iterators 0 and 1, so the camera's transform is addressed as 2.
	EXPECT_EQ(label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32),
		QImage(QString::fromStdString(thumbs + "linear.png")).convertToFormat(QImage::Format_ARGB32));

	// Outside the world: no picture (and no stray preview of another variation).
	panel.setNode(newVariation("stray", "linear"), w);
	// The label held the "linear" picture a moment ago, so it must be cleared and hidden, not just
	// left alone.
	EXPECT_TRUE(label->pixmap(Qt::ReturnByValue).isNull());
	EXPECT_TRUE(label->isHidden());
	// A world the generator was not built for: no picture.
	WorldNodeIFSRef one = newEditorTestWorld(1);
	// The generator still belongs to w, which also has a variation at this very place, the first
	// of iterator 0. Position alone would find compiled code here; the panel has to notice that
	// the world is a different one.
	panel.setNode(one->iterators->children[0].downcast<WorldNodeIterator>()->transform->transforms->children[0], one);
	EXPECT_TRUE(label->pixmap(Qt::ReturnByValue).isNull());
	// A variation added since the build: not compiled yet, no picture.
	second.transform->post_transforms->addChild(newVariation("added", "linear"));
	// Child 0 was there at build time and child 1 was not. Its type is in the library, so what
	// rules out a picture is the missing compiled code.
	panel.setNode(second.transform->post_transforms->children[1], w);
	EXPECT_TRUE(label->pixmap(Qt::ReturnByValue).isNull());
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
