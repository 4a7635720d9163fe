#pragma once

#include "world/WorldNode.h"

#include <QTreeWidget>

/// The world editor's node tree: the fractal's camera and iterators with the nodes below them, one item per
/// node, columns "Name" and "Type". Each item keeps its node's address (column 0, Qt::UserRole, an unsigned
/// 64-bit number; 0 means none); the world owns the nodes. Delete and Backspace ask for the current iterator or
/// variation to be deleted.
class WorldGraphTreeWidget : public QTreeWidget
{
	Q_OBJECT

public:
	explicit WorldGraphTreeWidget(QWidget* parent = nullptr);

	/// Keeps the world and shows it afresh: the camera, then every entry of the iterators list (expanded). An
	/// empty handle changes nothing; a node that is not an IFS leaves the tree empty.
	void rebuild(const Nebulith::WorldNodeRef& world);

	/// A new item for one node, null for a null node.
	QTreeWidgetItem* makeItem(Nebulith::WorldNode* node) const;
	/// A new item for the node with the items of its shown children below it, added as the last child of
	/// parent when one is given (the caller adds a top-level item itself). Null for a null node.
	QTreeWidgetItem* addChildItems(Nebulith::WorldNode* node, QTreeWidgetItem* parent) const;
	/// The first item in depth-first tree order that shows the node; null when none (or for a null node).
	QTreeWidgetItem* findItem(const Nebulith::WorldNode* node) const;

	/// The node an item shows, null for none (or a null item).
	static Nebulith::WorldNode* itemNode(const QTreeWidgetItem* item);
	/// Takes the item out of its parent item or the top level and deletes it with its descendants.
	void deleteItem(QTreeWidgetItem* item);

	Nebulith::WorldNodeRef world;
	bool show_transforms;
	bool show_shaders;
	bool show_selectors;

signals:
	void deleteNodeSignal(Nebulith::WorldNodeRef& node);
	/// Declared for the world editor's wiring; never emitted.
	void selectedNodeUpdatedSignal(Nebulith::WorldNodeRef& node);

protected:
	void keyPressEvent(QKeyEvent* event) override;
};
