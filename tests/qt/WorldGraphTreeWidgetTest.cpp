#include "qt/Flam3TransformNodeEditorWidget.h"
#include "qt/TransformTypeWidget.h"
#include "qt/WorldGraphTreeWidget.h"

#include "tests/qt/EditorTestWorld.h"
#include "tests/qt/QtTestApp.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Nebulith;

namespace
{

// The items as indented "name|type" lines, depth first.
std::string describe(const QTreeWidgetItem* item, int depth)
{
	std::string s = std::string(depth * 2, ' ') + item->text(0).toStdString() + "|" + item->text(1).toStdString() + "\n";
	for(int i = 0; i < item->childCount(); ++i)
		s += describe(item->child(i), depth + 1);
	return s;
}

std::string describe(const QTreeWidget& tree)
{
	std::string s;
	for(int i = 0; i < tree.topLevelItemCount(); ++i)
		s += describe(tree.topLevelItem(i), 0);
	return s;
}

const char* const ITERATOR_1 =
	"Iterator 1|iterator\n"
	"  flam3 transform 1|flam3_transform\n"
	"    Pre affine|affine2\n"
	"    transforms|node\n"
	"      linear|flam3_variation\n"
	"  Shader|shader\n"
	"  weights|weights_selector\n";

struct TreeFixture : ::testing::Test, QtApplicationFirst
{
	WorldNodeIteratorRef iterator(int i) const { return world->iterators->children[i].downcast<WorldNodeIterator>(); }

	WorldNodeIFSRef world = newEditorTestWorld(2, true);
	WorldGraphTreeWidget tree;
};

} // namespace

TEST_F(TreeFixture, ItemsForAWorld)
{
	EXPECT_EQ(tree.focusPolicy(), Qt::StrongFocus);
	tree.rebuild(world);
	EXPECT_EQ(describe(tree),
		"camera|camera\n"
		"  camera transform|flam3_transform\n"
		"    Pre affine|affine2\n"
		"    transforms|node\n" + std::string(ITERATOR_1) +
		"Iterator 2|iterator\n"
		"  flam3 transform 2|flam3_transform\n"
		"    Pre affine|affine2\n"
		"    transforms|node\n"
		"      linear|flam3_variation\n"
		"  Shader|shader\n"
		"  weights|weights_selector\n");
	EXPECT_TRUE(tree.topLevelItem(1)->isExpanded());
	EXPECT_EQ(tree.topLevelItem(1)->type(), 0);
	EXPECT_EQ(tree.topLevelItem(1)->data(0, Qt::UserRole).toULongLong(),
		reinterpret_cast<quintptr>(world->iterators->children[0].getPointer()));

	// Selection by subtree index: every node of the world that is shown has exactly its own item.
	std::vector<WorldNode*> subtree;
	world->getSubtree(subtree);
	int shown = 0;
	for(size_t i = 0; i < subtree.size(); ++i)
		if(QTreeWidgetItem* item = tree.findItem(subtree[i]))
		{
			EXPECT_EQ(WorldGraphTreeWidget::itemNode(item), subtree[i]);
			EXPECT_EQ(world->subtreeIndexOf(WorldGraphTreeWidget::itemNode(item)), (int)i);
			++shown;
		}
	EXPECT_EQ(shown, 18);
	EXPECT_EQ(tree.findItem(world->camera->pos.getPointer()), nullptr);
	WorldNodeRef stranger = new WorldNodeReal("stranger", 1);
	EXPECT_EQ(tree.findItem(stranger.getPointer()), nullptr);
	EXPECT_EQ(tree.findItem(nullptr), nullptr);

	// Pre and post variations and a post affine are shown in their places.
	WorldNodeFlam3TransformRef t = iterator(0)->transform;
	t->pre_transforms->addChild(newVariation("pre", "spherical"));
	t->post_transforms->addChild(newVariation("post", "julia"));
	t->post_affine = new WorldNodeAffine2("Post affine");
	tree.rebuild(world);
	QTreeWidgetItem* ti = tree.findItem(t.getPointer());
	ASSERT_TRUE(ti);
	EXPECT_EQ(describe(ti, 0),
		"flam3 transform 1|flam3_transform\n"
		"  Pre affine|affine2\n"
		"  pre_transforms|node\n"
		"    pre|flam3_variation\n"
		"  transforms|node\n"
		"    linear|flam3_variation\n"
		"  post_transforms|node\n"
		"    post|flam3_variation\n"
		"  Post affine|affine2\n");

	// Names from files are plain text in the items.
	iterator(1)->name = "<b>x</b> & y";
	tree.rebuild(world);
	EXPECT_EQ(tree.topLevelItem(2)->text(0), "<b>x</b> & y");
}

TEST_F(TreeFixture, FiltersAndWorldsThatAreNotFractals)
{
	tree.show_transforms = false;
	tree.rebuild(world);
	EXPECT_EQ(describe(tree.topLevelItem(1), 0),
		"Iterator 1|iterator\n"
		"  Shader|shader\n"
		"  weights|weights_selector\n");
	EXPECT_EQ(tree.topLevelItem(0)->childCount(), 1); // The camera transform is still shown.
	EXPECT_EQ(tree.findItem(iterator(0)->transform.getPointer()), nullptr);
	tree.show_transforms = true;
	tree.show_shaders = false;
	tree.show_selectors = false;
	tree.rebuild(world);
	EXPECT_EQ(tree.topLevelItem(1)->childCount(), 1);
	EXPECT_EQ(tree.findItem(iterator(0)->shader.getPointer()), nullptr);

	// An empty handle keeps the items; a node that is not a fractal leaves the tree empty.
	tree.rebuild(WorldNodeRef());
	EXPECT_EQ(tree.topLevelItemCount(), 3);
	tree.rebuild(WorldNodeRef(new WorldNodeList("not a fractal")));
	EXPECT_EQ(tree.topLevelItemCount(), 0);
	QTest::keyClick(&tree, Qt::Key_Delete); // No current item, no fractal: nothing.

	// A fractal without camera or iterators list shows what it has.
	WorldNodeIFSRef bare = new WorldNodeIFS();
	bare->iterators.reset();
	tree.rebuild(bare);
	EXPECT_EQ(tree.topLevelItemCount(), 0);

	// Items made alone: none for no node, a parentless item otherwise.
	EXPECT_EQ(tree.makeItem(nullptr), nullptr);
	EXPECT_EQ(tree.addChildItems(nullptr, nullptr), nullptr);
	std::unique_ptr<QTreeWidgetItem> loose(tree.addChildItems(iterator(0)->transform.getPointer(), nullptr));
	EXPECT_EQ(loose->parent(), nullptr);
	EXPECT_EQ(loose->childCount(), 2);
}

TEST_F(TreeFixture, DeleteKeyAsksToDeleteIteratorsAndVariations)
{
	tree.rebuild(world);
	std::vector<WorldNode*> asked;
	QObject::connect(&tree, &WorldGraphTreeWidget::deleteNodeSignal, [&](WorldNodeRef& n) { asked.push_back(n.getPointer()); });
	const auto press = [&](WorldNode* node, Qt::Key key) {
		tree.setCurrentItem(tree.findItem(node));
		ASSERT_TRUE(tree.currentItem());
		QTest::keyClick(&tree, key);
	};

	// Lists, affine maps, shaders and the camera stay.
	WorldNodeFlam3TransformRef t = iterator(0)->transform;
	for(WorldNode* node : {(WorldNode*)t->transforms.getPointer(), (WorldNode*)t->pre_affine.getPointer(),
			(WorldNode*)iterator(0)->shader.getPointer(), (WorldNode*)world->camera.getPointer()})
		press(node, Qt::Key_Delete);
	EXPECT_TRUE(asked.empty());
	EXPECT_TRUE(tree.findItem(t->transforms.getPointer()));

	// A variation's item goes (Backspace as well as Delete), and the world editor is asked to delete the node.
	WorldNode* linear = t->transforms->children[0].getPointer();
	press(linear, Qt::Key_Backspace);
	EXPECT_EQ(asked, std::vector<WorldNode*>{linear});
	EXPECT_EQ(tree.findItem(linear), nullptr);
	EXPECT_EQ(tree.findItem(t->transforms.getPointer())->childCount(), 0);
	EXPECT_EQ(t->transforms->children.size(), 1u); // The tree never changes the world itself.

	// An iterator goes while another remains; the last one stays.
	WorldNode* first = iterator(0).getPointer();
	press(first, Qt::Key_Delete);
	EXPECT_EQ(asked.back(), first);
	EXPECT_EQ(tree.topLevelItemCount(), 2);
	world->iterators->removeChild(WorldNodeRef(first));
	press(iterator(0).getPointer(), Qt::Key_Delete);
	EXPECT_EQ(asked.size(), 2u);
	EXPECT_EQ(tree.topLevelItemCount(), 2);

	// Other keys reach the tree view.
	tree.setCurrentItem(tree.topLevelItem(0));
	QTest::keyClick(&tree, Qt::Key_Down);
	EXPECT_EQ(tree.currentItem(), tree.topLevelItem(1)); // The camera item is collapsed.
}

TEST_F(TreeFixture, Flam3TransformEditorKeepsTheTreeInStep)
{
	tree.rebuild(world);
	WorldNodeFlam3TransformRef t = iterator(0)->transform;
	Flam3TransformNodeEditorWidget w(t, &tree);
	EXPECT_EQ(w.objectName(), "Flam3TransformNodeEditorWidget");
	EXPECT_EQ(w.addPostAffineButton->text(), "Add post affine");
	EXPECT_EQ(w.removePostAffineButton->text(), "Remove post affine");
	EXPECT_EQ(w.showPreTransformPushButton->text(), "Show pre transforms");
	EXPECT_EQ(w.showPostTransformPushButton->text(), "Show post transforms");
	EXPECT_TRUE(w.qt_metacast("Ui_Flam3TransformNodeEditorWidget"));
	std::vector<std::string> log;
	QObject::connect(&w, &Flam3TransformNodeEditorWidget::valueChanged, [&](bool b) { log.push_back(b ? "T" : "F"); });
	QObject::connect(&w, &Flam3TransformNodeEditorWidget::rebuildNeededSignal, [&]() { log.push_back("R"); });
	QTreeWidgetItem* ti = tree.findItem(t.getPointer());

	// Removing a post affine that is not there does nothing.
	QTest::mouseClick(w.removePostAffineButton, Qt::LeftButton);
	EXPECT_TRUE(log.empty());

	// Adding twice adds one, with its item as the transform item's last child.
	QTest::mouseClick(w.addPostAffineButton, Qt::LeftButton);
	QTest::mouseClick(w.addPostAffineButton, Qt::LeftButton);
	ASSERT_TRUE(t->post_affine.nonNull());
	EXPECT_EQ(t->post_affine->name, "Post affine");
	EXPECT_EQ(t->post_affine->x_axis_angle->value, 0.0);
	EXPECT_EQ(t->post_affine->x_axis_length->value, 1.0);
	EXPECT_EQ(t->post_affine->y_axis_angle->value, 90.0);
	EXPECT_EQ(t->post_affine->y_axis_length->value, 1.0);
	EXPECT_EQ(t->post_affine->offset->x, 0.0);
	EXPECT_EQ(log, (std::vector<std::string>{"R", "T"}));
	EXPECT_EQ(ti->childCount(), 3);
	EXPECT_EQ(ti->child(2), tree.findItem(t->post_affine.getPointer()));

	// Pre and post lists come in right before and after the transforms list, once each, without signals.
	QTest::mouseClick(w.showPostTransformPushButton, Qt::LeftButton);
	QTest::mouseClick(w.showPreTransformPushButton, Qt::LeftButton);
	QTest::mouseClick(w.showPreTransformPushButton, Qt::LeftButton);
	EXPECT_EQ(describe(ti, 0),
		"flam3 transform 1|flam3_transform\n"
		"  Pre affine|affine2\n"
		"  pre_transforms|node\n"
		"  transforms|node\n"
		"    linear|flam3_variation\n"
		"  post_transforms|node\n"
		"  Post affine|affine2\n");
	EXPECT_EQ(log.size(), 2u);

	// Removing takes the item out (and deletes it) before the node is released.
	log.clear();
	QTest::mouseClick(w.removePostAffineButton, Qt::LeftButton);
	EXPECT_TRUE(t->post_affine.isNull());
	EXPECT_EQ(log, (std::vector<std::string>{"R", "T"}));
	EXPECT_EQ(ti->childCount(), 4);
	EXPECT_EQ(ti->child(3)->text(0), "post_transforms");

	// A transform without an item (filtered out) changes only the world.
	tree.show_transforms = false;
	tree.rebuild(world);
	WorldNodeFlam3TransformRef t2 = iterator(1)->transform;
	Flam3TransformNodeEditorWidget hidden(t2, &tree);
	QTest::mouseClick(hidden.showPreTransformPushButton, Qt::LeftButton);
	QTest::mouseClick(hidden.addPostAffineButton, Qt::LeftButton);
	EXPECT_TRUE(t2->post_affine.nonNull());
	EXPECT_EQ(tree.findItem(t2->pre_transforms.getPointer()), nullptr);
	EXPECT_EQ(tree.findItem(t2->post_affine.getPointer()), nullptr);

	// Without a tree or a transform node the buttons touch nothing else.
	Flam3TransformNodeEditorWidget treeless(t2, nullptr);
	QTest::mouseClick(treeless.removePostAffineButton, Qt::LeftButton);
	EXPECT_TRUE(t2->post_affine.isNull());
	Flam3TransformNodeEditorWidget wrong(WorldNodeRef(new WorldNodeAffine2("a")), &tree);
	QTest::mouseClick(wrong.addPostAffineButton, Qt::LeftButton);
	QTest::mouseClick(wrong.showPostTransformPushButton, Qt::LeftButton);
}

TEST(TransformTypeWidgetTest, Form)
{
	ensureQtApplication();
	TransformTypeWidget w;
	EXPECT_EQ(w.objectName(), "TransformTypeWidget");
	EXPECT_EQ(w.windowTitle(), "Form");
	EXPECT_EQ(w.size(), QSize(352, 200));
	EXPECT_TRUE(w.qt_metacast("Ui_TransformTypeWidget"));
	EXPECT_EQ(w.label->text(), "Transform type:");
	EXPECT_EQ(w.browsePushButton->text(), "Browse");
	EXPECT_EQ(w.previewLabel->text(), "Preview Image");
	EXPECT_EQ(w.typeComboBox->count(), 0);
	EXPECT_EQ(w.gridLayout->spacing(), 0);
	int row, col, rs, cs;
	w.gridLayout->getItemPosition(w.gridLayout->indexOf(w.previewLabel), &row, &col, &rs, &cs);
	EXPECT_EQ(row, 2);
	EXPECT_EQ(col, 1);
}

TEST(EditorIconsTest, DrawnAt21x21OnATransparentGround)
{
	ensureQtApplication();
	WorldGraphTreeWidget tree; // Registers the icons.
	for(const char* name : {":/aboutdialog/icons/editor_transforms.png", ":/aboutdialog/icons/editor_shaders.png",
			":/aboutdialog/icons/editor_weights.png"})
	{
		SCOPED_TRACE(name);
		QImage image(name);
		ASSERT_FALSE(image.isNull());
		EXPECT_EQ(image.size(), QSize(21, 21));
		EXPECT_TRUE(image.hasAlphaChannel());
		EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
		EXPECT_EQ(qAlpha(image.pixel(20, 20)), 0);
		int opaque = 0;
		for(int y = 0; y < 21; ++y)
			for(int x = 0; x < 21; ++x)
				opaque += qAlpha(image.pixel(x, y)) == 255;
		EXPECT_GT(opaque, 25);
	}
}
