/*
 * Builds tree items from the node graph and turns a delete key press back into a signal about a
 * node. rebuild() sends the camera and each iterator through addChildItems(), which recurses;
 * findItem() and keyPressEvent() get from items back to nodes through itemNode(). Items hold bare
 * addresses, so an item must not be used to reach its node once that node is gone. The show flags
 * are read while items are built, so changing one shows nothing until the next rebuild().
 */
#include "qt/WorldGraphTreeWidget.h"

#include "qt/EditorIcons.h"
#include "utils/QtUtils.h"
#include "world/WorldNodeIFS.h"

#include <QKeyEvent>
#include <QTreeWidgetItemIterator>

using namespace Nebulith;

WorldGraphTreeWidget::WorldGraphTreeWidget(QWidget* parent)
:	QTreeWidget(parent),
	show_transforms(true),
	show_shaders(true),
	show_selectors(true)
{
	setFocusPolicy(Qt::StrongFocus);
	initEditorIcons(); // The dock holding the tree shows them on its filter buttons.
}

void WorldGraphTreeWidget::rebuild(const WorldNodeRef& new_world)
{
	if(new_world.isNull())
		return;
	world = new_world;
	clear();
	if(world->getType() != WorldNodeIFS::TYPE_ID)
		return;
	const WorldNodeIFS& ifs = static_cast<const WorldNodeIFS&>(*world);
	if(QTreeWidgetItem* camera_item = addChildItems(ifs.camera.getPointer(), nullptr))
		addTopLevelItem(camera_item);
	if(ifs.iterators.isNull())
		return;
	for(const WorldNodeRef& entry : ifs.iterators->children)
		if(QTreeWidgetItem* item = addChildItems(entry.getPointer(), nullptr))
		{
			addTopLevelItem(item);
			// Expanding works only on an item that already belongs to a tree, so this follows
			// addTopLevelItem().
			item->setExpanded(true);
		}
}

QTreeWidgetItem* WorldGraphTreeWidget::makeItem(WorldNode* node) const
{
	if(!node)
		return nullptr;
	auto* item = new QTreeWidgetItem(QTreeWidgetItem::Type);
	item->setText(0, toQString(node->name));
	item->setText(1, toQString(node->typeName()));
	// The address travels as a 64-bit number because QVariant stores that directly; itemNode()
	// reverses both casts.
	item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(reinterpret_cast<quintptr>(node)));
	return item;
}

QTreeWidgetItem* WorldGraphTreeWidget::addChildItems(WorldNode* node, QTreeWidgetItem* parent) const
{
	QTreeWidgetItem* item = makeItem(node);
	if(!item)
		return nullptr;
	if(parent)
		parent->addChild(item);

	const auto add = [&](WorldNode* child) { addChildItems(child, item); };
	switch(node->getType())
	{
	case WorldNodeIterator::TYPE_ID:
	{
		const WorldNodeIterator& it = static_cast<const WorldNodeIterator&>(*node);
		if(show_transforms)
			add(it.transform.getPointer());
		if(show_shaders)
			add(it.shader.getPointer());
		if(show_selectors)
			add(it.weights_selector.getPointer());
		break;
	}
	case WorldNodeFlam3Transform::TYPE_ID:
	{
		const WorldNodeFlam3Transform& t = static_cast<const WorldNodeFlam3Transform&>(*node);
		add(t.pre_affine.getPointer());
		// Empty pre and post lists are left out, while the main list below is added even when
		// empty. The order of the calls is the order of the rows.
		if(t.pre_transforms.nonNull() && !t.pre_transforms->children.empty())
			add(t.pre_transforms.getPointer());
		add(t.transforms.getPointer());
		if(t.post_transforms.nonNull() && !t.post_transforms->children.empty())
			add(t.post_transforms.getPointer());
		add(t.post_affine.getPointer());
		break;
	}
	case WorldNodeCamera::TYPE_ID:
		add(static_cast<const WorldNodeCamera&>(*node).viewing_transform.getPointer());
		break;
	case WorldNodeList::TYPE_ID:
		for(const WorldNodeRef& child : static_cast<const WorldNodeList&>(*node).children)
			add(child.getPointer());
		break;
	default:
		break;
	}
	return item;
}

QTreeWidgetItem* WorldGraphTreeWidget::findItem(const WorldNode* node) const
{
	if(!node)
		return nullptr;
	// The iterator takes only a non-const widget; the walk itself changes nothing.
	for(QTreeWidgetItemIterator it(const_cast<WorldGraphTreeWidget*>(this)); *it; ++it)
		if(itemNode(*it) == node)
			return *it;
	return nullptr;
}

WorldNode* WorldGraphTreeWidget::itemNode(const QTreeWidgetItem* item)
{
	if(!item)
		return nullptr;
	return reinterpret_cast<WorldNode*>(static_cast<quintptr>(item->data(0, Qt::UserRole).toULongLong()));
}

void WorldGraphTreeWidget::deleteItem(QTreeWidgetItem* item)
{
	if(!item)
		return;
	// Both branches only detach the item and leave it allocated, hence the delete below, which
	// also frees its descendants.
	if(QTreeWidgetItem* parent = item->parent())
		parent->removeChild(item);
	else
		takeTopLevelItem(indexOfTopLevelItem(item));
	delete item;
}

void WorldGraphTreeWidget::keyPressEvent(QKeyEvent* event)
{
	if(event->key() != Qt::Key_Delete && event->key() != Qt::Key_Backspace)
	{
		QTreeWidget::keyPressEvent(event);
		return;
	}
	QTreeWidgetItem* item = currentItem();
	// Read before deleteItem(), because the address is stored in the item. With no current item
	// the handle is empty and the key does nothing.
	WorldNodeRef node = itemNode(item);
	if(node.isNull())
		return;
	switch(node->getType())
	{
	case WorldNodeIterator::TYPE_ID:
	{
		// The last iterator stays.
		if(world.isNull() || world->getType() != WorldNodeIFS::TYPE_ID)
			return;
		const WorldNodeListRef& iterators = static_cast<const WorldNodeIFS&>(*world).iterators;
		// With two entries the deletion goes ahead; with one it stops here and the item stays.
		if(iterators.isNull() || iterators->children.size() < 2)
			return;
		break;
	}
	case WorldNodeFlam3Variation::TYPE_ID:
		break;
	default:
		return;
	}
	deleteItem(item);
	emit deleteNodeSignal(node);
}
