#pragma once

#include "qt/BaseNodeEditorWidget.h"
#include "ui_Flam3TransformNodeEditorWidget.h"
#include "world/WorldNodeFlam3Transform.h"

class WorldGraphTreeWidget;

/// Editor of a flam3 transform's structure: adds or removes the post affine and shows the pre and post
/// transform lists in the node tree, keeping the tree in step without a rebuild. It shows no values.
class Flam3TransformNodeEditorWidget : public BaseNodeEditorWidget, public Ui_Flam3TransformNodeEditorWidget
{
	Q_OBJECT

public:
	/// A node that is not a flam3 transform (or none) gives a widget whose buttons do nothing; the tree may be
	/// null, and is not owned.
	Flam3TransformNodeEditorWidget(const Nebulith::WorldNodeRef& node, WorldGraphTreeWidget* tree,
		QWidget* parent = nullptr);

	/// Nothing to show.
	void updateFromNode(const Nebulith::AnimationContext& context) override;

signals:
	void valueChanged(bool finished);
	void rebuildNeededSignal();

public slots:
	void on_addPostAffineButton_clicked();
	void on_removePostAffineButton_clicked();
	void on_showPreTransformPushButton_clicked();
	void on_showPostTransformPushButton_clicked();

private:
	/// Inserts the list's item under the transform's item, before (or after) the transforms list's item.
	void showList(Nebulith::WorldNodeList* list, bool before_transforms);

	Nebulith::WorldNodeFlam3TransformRef node; // Null when none.
	WorldGraphTreeWidget* tree;
};
