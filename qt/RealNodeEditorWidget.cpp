/*
 * Binds a spin box to one real parameter node. updateFromNode stores the animation context and
 * shows the node's value at its time; an edit goes the other way, into the node at that stored
 * time and then out as signals. Drag steps are written at once but reported as unfinished, and
 * dragFinished closes them with one finished signal.
 */
#include "qt/RealNodeEditorWidget.h"

#include "qt/EditorText.h"
#include "qt/LumerinDoubleSpinBox.h"
#include "qt/ParameterWriteLock.h"
#include "utils/QtUtils.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>

using namespace Nebulith;

namespace
{

const double SPIN_LIMIT = 10000000.0;

// [min, max] clipped to the spin box limit; NaN means unbounded, and an inverted pair is swapped.
void spinRange(double min, double max, double& lo, double& hi)
{
	// NaN is tested first because std::max and std::min would hand a NaN first argument straight
	// back.
	lo = std::isnan(min) ? -SPIN_LIMIT : std::max(min, -SPIN_LIMIT);
	hi = std::isnan(max) ? SPIN_LIMIT : std::min(max, SPIN_LIMIT);
	// For example, min 5 and max 2 give the range 2 to 5.
	if(lo > hi)
		std::swap(lo, hi);
}

} // namespace

RealNodeEditorWidget::RealNodeEditorWidget(const WorldNodeRef& node_, const WorldNodeIFSRef& ifs_,
	const AnimationContext& context_, double min, double max, const std::string& tool_tip, QWidget* parent)
:	BaseNodeEditorWidget(parent),
	ifs(ifs_)
{
	if(node_.nonNull() && node_->getType() == WorldNodeReal::TYPE_ID)
		node = node_.downcast<WorldNodeReal>();

	auto* layout = new QHBoxLayout(this);
	layout->setContentsMargins(0, 0, 0, 0);
	label = newPlainLabel(node.nonNull() ? node->name : std::string(), this);
	layout->addWidget(label);
	spin_box = new LumerinDoubleSpinBox(this);
	spin_box->setObjectName("spinBox");
	double lo, hi;
	spinRange(min, max, lo, hi);
	spin_box->setRange(lo, hi);
	spin_box->setSingleStep(0.05);
	layout->addWidget(spin_box);
	if(!tool_tip.empty())
	{
		label->setToolTip(plainToolTip(tool_tip));
		spin_box->setToolTip(plainToolTip(tool_tip));
	}
	setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
	if(node.isNull())
	{
		// The early return leaves the signals unconnected, so an inert widget never reports an
		// edit.
		spin_box->setEnabled(false);
		return;
	}
	connect(spin_box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
		&RealNodeEditorWidget::on_spinBox_valueChanged);
	connect(spin_box, &LumerinDoubleSpinBox::dragFinished, this, &RealNodeEditorWidget::dragFinished);
	updateFromNode(context_);
}

double RealNodeEditorWidget::currentValue() const
{
	return node.nonNull() ? node->valueAtTime(context.time, context.wrap_anim) : 0.0;
}

void RealNodeEditorWidget::updateFromNode(const AnimationContext& context_)
{
	if(node.isNull())
		return;
	context = context_;
	node->updateAnimation(context);
	// A signalling update would reach on_spinBox_valueChanged and write the shown value back,
	// which could add a knot just by moving through time.
	setValueWithoutSignals(spin_box, currentValue());
}

void RealNodeEditorWidget::on_spinBox_valueChanged(double v)
{
	if(node.isNull())
		return;
	bool structure_changed;
	{
		ParameterWriteLock lock(ifs.getPointer());
		structure_changed = node->setValueAtTime(v, context.time);
		node->updateAnimation(context); // Keep the shown curve in step with the knot just written.
	}
	// Emitted after the lock's scope has closed, so that directly connected slots do not run while
	// this thread holds it.
	if(structure_changed)
		emit rebuildNeeded();
	emit valueChanged(!spin_box->isDragging());
}

// The drag's values are already written; its end makes it one finished edit.
void RealNodeEditorWidget::dragFinished()
{
	if(node.nonNull())
		emit valueChanged(true);
}
