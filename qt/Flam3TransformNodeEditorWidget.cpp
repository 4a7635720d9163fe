/*
 * Adds or removes the optional post affine of one flam3 transform and reveals its pre and post
 * lists, patching the tree's items directly. Changing the post affine emits rebuildNeededSignal
 * and then valueChanged, while showing a list alters only the tree and emits neither.
 */
#include "qt/Flam3TransformNodeEditorWidget.h"

#include "qt/WorldGraphTreeWidget.h"

using namespace Nebulith;

Flam3TransformNodeEditorWidget::Flam3TransformNodeEditorWidget(const WorldNodeRef& node_, WorldGraphTreeWidget* tree_,
	QWidget* parent)
:	BaseNodeEditorWidget(parent),
	tree(tree_)
{
	setupUi(this);
	// For a node of another type the member stays null, which each button slot tests before doing
	// anything.
	if(node_.nonNull() && node_->getType() == WorldNodeFlam3Transform::TYPE_ID)
		node = node_.downcast<WorldNodeFlam3Transform>();
}

void Flam3TransformNodeEditorWidget::updateFromNode(const AnimationContext&)
{
}

void Flam3TransformNodeEditorWidget::on_addPostAffineButton_clicked()
{
	if(node.isNull() || node->post_affine.nonNull())
		return;
	node->post_affine = new WorldNodeAffine2("Post affine");
	if(tree)
		if(QTreeWidgetItem* transform_item = tree->findItem(node.getPointer()))
			tree->addChildItems(node->post_affine.getPointer(), transform_item);
	emit rebuildNeededSignal();
	emit valueChanged(true);
}

void Flam3TransformNodeEditorWidget::on_removePostAffineButton_clicked()
{
	if(node.isNull() || node->post_affine.isNull())
		return;
	// No item may keep the address of the node released below.
	if(tree)
		while(QTreeWidgetItem* item = tree->findItem(node->post_affine.getPointer()))
			tree->deleteItem(item);
	// Released only after the loop above, which needs the node's address to find its items.
	node->post_affine.reset();
	emit rebuildNeededSignal();
	emit valueChanged(true);
}

void Flam3TransformNodeEditorWidget::on_showPreTransformPushButton_clicked()
{
	if(node.nonNull())
		showList(node->pre_transforms.getPointer(), true);
}

void Flam3TransformNodeEditorWidget::on_showPostTransformPushButton_clicked()
{
	if(node.nonNull())
		showList(node->post_transforms.getPointer(), false);
}

void Flam3TransformNodeEditorWidget::showList(WorldNodeList* list, bool before_transforms)
{
	// A list that already has an item is left alone, so a second click adds no duplicate.
	if(!tree || !list || tree->findItem(list))
		return;
	QTreeWidgetItem* transform_item = tree->findItem(node.getPointer());
	if(!transform_item)
		return;
	// Without an item for the transforms list the pre list goes first and the post list last.
	int pos = transform_item->indexOfChild(tree->findItem(node->transforms.getPointer()));
	// indexOfChild answers -1 when there is no such child. With the transforms item at 1, the pre
	// list goes in at 1 and pushes it to 2, whereas the post list goes in at 2, right behind it.
	if(pos < 0)
		pos = before_transforms ? 0 : transform_item->childCount();
	else if(!before_transforms)
		++pos;
	// Built without a parent, because insertChild takes only an item that has none yet.
	transform_item->insertChild(pos, tree->addChildItems(list, nullptr));
}
