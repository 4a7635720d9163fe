#pragma once

#include "qt/BaseNodeEditorWidget.h"
#include "world/WorldNodeIFS.h"

#include <vector>

class RealNodeEditorWidget;

/// Editors of a weights selector's base weight and of its weight per iterator, labelled with the iterators'
/// names.
class WeightsSelectorNodeEditorWidget : public BaseNodeEditorWidget
{
	Q_OBJECT

public:
	/// A node that is not a weights selector gives an inert widget. Entries of the weight list that are not
	/// reals get no editor; a missing base weight or list gets none either.
	WeightsSelectorNodeEditorWidget(const Nebulith::WorldNodeRef& node, const Nebulith::WorldNodeIFSRef& ifs,
		const Nebulith::AnimationContext& context, QWidget* parent = nullptr);

	void updateFromNode(const Nebulith::AnimationContext& context) override;

	RealNodeEditorWidget* base_weight_editor; // Null without a base weight.
	std::vector<RealNodeEditorWidget*> weight_editors;

signals:
	void valueChanged(bool finished);
	/// Forwarded from the weight editors: a weight got a curve or a knot, so the compiled render is stale.
	void rebuildNeeded();

public slots:
	void weightChanged(bool finished);

private:
	void connectEditor(RealNodeEditorWidget* editor);

	Nebulith::WorldNodeWeightsSelectorRef node; // Null when the widget is inert.
};
