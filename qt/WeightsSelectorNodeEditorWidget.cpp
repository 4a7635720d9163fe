/*
 * Stacks one real-number editor for the base weight and one for each usable entry of the
 * per-iterator list. The child editors change the nodes themselves; this widget hands them the
 * animation context and passes their signals on to its own listeners.
 */
#include "qt/WeightsSelectorNodeEditorWidget.h"

#include "qt/RealNodeEditorWidget.h"
#include "utils/QtUtils.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Nebulith;

namespace
{

// Upper limit of each weight editor; the lower limit passed with it is 0, so negative weights
// cannot be entered.
const double MAX_WEIGHT = 1000000.0;

// The name of the IFS's iterator at index i, or null when there is none.
const std::string* iteratorName(const WorldNodeIFSRef& ifs, size_t i)
{
	if(ifs.isNull() || ifs->iterators.isNull() || i >= ifs->iterators->children.size())
		return nullptr;
	// The returned pointer refers to the node's own string, so it must be used before the iterator
	// can be renamed or removed.
	const WorldNodeRef& it = ifs->iterators->children[i];
	return it.nonNull() ? &it->name : nullptr;
}

} // namespace

WeightsSelectorNodeEditorWidget::WeightsSelectorNodeEditorWidget(const WorldNodeRef& node_, const WorldNodeIFSRef& ifs,
	const AnimationContext& context_, QWidget* parent)
:	BaseNodeEditorWidget(parent),
	base_weight_editor(nullptr)
{
	if(node_.nonNull() && node_->getType() == WorldNodeWeightsSelector::TYPE_ID)
		node = node_.downcast<WorldNodeWeightsSelector>();

	auto* layout = new QVBoxLayout(this);
	layout->setContentsMargins(0, 0, 0, 0);
	setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
	// An inert widget keeps base_weight_editor null and weight_editors empty.
	if(node.isNull())
		return;

	if(node->base_weight.nonNull())
	{
		base_weight_editor = new RealNodeEditorWidget(node->base_weight, ifs, context_, 0, MAX_WEIGHT, std::string(), this);
		base_weight_editor->label->setText("Base weight");
		layout->addWidget(base_weight_editor);
		connectEditor(base_weight_editor);
	}
	if(node->per_iterator_weights.nonNull())
	{
		const std::vector<WorldNodeRef>& weights = node->per_iterator_weights->children;
		// Weights and iterators are paired by list index, so i also counts skipped entries. With a
		// real, a null and a real, two editors are made and the second takes the name of the
		// iterator at index 2, not 1.
		for(size_t i = 0; i < weights.size(); ++i)
		{
			if(weights[i].isNull() || weights[i]->getType() != WorldNodeReal::TYPE_ID)
				continue;
			auto* editor = new RealNodeEditorWidget(weights[i], ifs, context_, 0, MAX_WEIGHT, std::string(), this);
			// Without a matching iterator the editor keeps the label it was built with.
			if(const std::string* name = iteratorName(ifs, i))
				editor->label->setText(toQString(*name));
			layout->addWidget(editor);
			weight_editors.push_back(editor);
			connectEditor(editor);
		}
	}
	// Stores the context as well as refreshing the editors. Called from a constructor, this runs
	// this class's version even if a derived class overrides it.
	updateFromNode(context_);
}

void WeightsSelectorNodeEditorWidget::connectEditor(RealNodeEditorWidget* editor)
{
	connect(editor, &RealNodeEditorWidget::valueChanged, this, &WeightsSelectorNodeEditorWidget::weightChanged);
	connect(editor, &RealNodeEditorWidget::rebuildNeeded, this, &WeightsSelectorNodeEditorWidget::rebuildNeeded);
}

void WeightsSelectorNodeEditorWidget::updateFromNode(const AnimationContext& context_)
{
	if(node.isNull())
		return;
	context = context_;
	if(base_weight_editor)
		base_weight_editor->updateFromNode(context);
	for(RealNodeEditorWidget* editor : weight_editors)
		editor->updateFromNode(context);
}

void WeightsSelectorNodeEditorWidget::weightChanged(bool finished)
{
	emit valueChanged(finished);
}
