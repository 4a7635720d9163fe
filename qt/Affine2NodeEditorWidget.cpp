/*
 * Shows an affine2 node's numbers at one animation time and writes edits back to the node.
 * updateFromNode stores the context and fills the boxes with their signals blocked. A user's edit
 * reaches a slot that setupUi connected by name, goes through writeReal or writeOffset, and ends
 * in reportWrite, which tells listeners what kind of change it was.
 */
#include "qt/Affine2NodeEditorWidget.h"

#include "qt/ParameterWriteLock.h"
#include "utils/QtUtils.h"

using namespace Nebulith;

Affine2NodeEditorWidget::Affine2NodeEditorWidget(const WorldNodeRef& node_, const AnimationContext& context_,
	QWidget* parent)
:	Affine2NodeEditorWidget(node_, WorldNodeIFSRef(), context_, parent)
{
}

Affine2NodeEditorWidget::Affine2NodeEditorWidget(const WorldNodeRef& node_, const WorldNodeIFSRef& ifs_,
	const AnimationContext& context_, QWidget* parent)
:	BaseNodeEditorWidget(parent),
	ifs(ifs_)
{
	setupUi(this);
	// Returning here leaves node null, and the slots and updateFromNode test for that before doing
	// anything.
	if(node_.isNull() || node_->getType() != WorldNodeAffine2::TYPE_ID)
		return;
	node = node_.downcast<WorldNodeAffine2>();
	interactionWidget->hide();
	// The values of a drag are already written; its release makes them one finished change.
	for(LumerinDoubleSpinBox* box : { XAngleDoubleSpinBox, XLengthDoubleSpinBox, YAngleDoubleSpinBox,
			YLengthDoubleSpinBox, xOffsetDoubleSpinBox, yOffsetDoubleSpinBox })
		connect(box, &LumerinDoubleSpinBox::dragFinished, this, [this] { emit valueChanged(true); });
	updateFromNode(context_);
}

void Affine2NodeEditorWidget::updateFromNode(const AnimationContext& context_)
{
	if(node.isNull())
		return;
	context = context_;
	const float t = context.time;
	const bool wrap = context.wrap_anim;
	const auto show = [&](QDoubleSpinBox* box, const WorldNodeRealRef& param) {
		if(param.nonNull())
			setValueWithoutSignals(box, param->valueAtTime(t, wrap));
	};
	show(XAngleDoubleSpinBox, node->x_axis_angle);
	show(XLengthDoubleSpinBox, node->x_axis_length);
	show(YAngleDoubleSpinBox, node->y_axis_angle);
	show(YLengthDoubleSpinBox, node->y_axis_length);
	if(node->offset.nonNull())
	{
		double x, y;
		node->offset->valueAtTime(t, wrap, x, y);
		setValueWithoutSignals(xOffsetDoubleSpinBox, x);
		setValueWithoutSignals(yOffsetDoubleSpinBox, y);
	}
}

void Affine2NodeEditorWidget::on_XAngleDoubleSpinBox_valueChanged(double v)
{
	if(node.nonNull())
		writeReal(node->x_axis_angle.getPointer(), v);
}

void Affine2NodeEditorWidget::on_XLengthDoubleSpinBox_valueChanged(double v)
{
	if(node.nonNull())
		writeReal(node->x_axis_length.getPointer(), v);
}

void Affine2NodeEditorWidget::on_YAngleDoubleSpinBox_valueChanged(double v)
{
	if(node.nonNull())
		writeReal(node->y_axis_angle.getPointer(), v);
}

void Affine2NodeEditorWidget::on_YLengthDoubleSpinBox_valueChanged(double v)
{
	if(node.nonNull())
		writeReal(node->y_axis_length.getPointer(), v);
}

void Affine2NodeEditorWidget::on_xOffsetDoubleSpinBox_valueChanged(double v)
{
	writeOffset(true, v);
}

void Affine2NodeEditorWidget::on_yOffsetDoubleSpinBox_valueChanged(double v)
{
	writeOffset(false, v);
}

void Affine2NodeEditorWidget::writeReal(WorldNodeReal* param, double v)
{
	// The value is compared at the stored context time, the same reading that filled the box.
	if(!param || param->valueAtTime(context.time, context.wrap_anim) == v)
		return;
	bool structure_changed;
	{
		// The inner block ends the lock's scope before reportWrite emits, so connected slots do
		// not run inside it.
		ParameterWriteLock lock(ifs.getPointer());
		structure_changed = param->setValueAtTime(v, context.time);
		param->updateAnimation(context); // The next comparison reads the curve just written.
	}
	reportWrite(structure_changed);
}

void Affine2NodeEditorWidget::writeOffset(bool x_changed, double v)
{
	if(node.isNull() || node->offset.isNull())
		return;
	WorldNodeVec2& offset = *node->offset;
	double x, y;
	offset.valueAtTime(context.time, context.wrap_anim, x, y);
	// The reference picks the edited component; the other is written back as read. With an offset
	// of (1, 2), setting x to 3 writes (3, 2).
	double& changed = x_changed ? x : y;
	if(changed == v)
		return;
	changed = v;
	bool structure_changed;
	{
		ParameterWriteLock lock(ifs.getPointer());
		structure_changed = offset.setValueAtTime(x, y, context.time);
		offset.updateAnimation(context); // The other component of the next write is read from the new curve.
	}
	reportWrite(structure_changed);
}

void Affine2NodeEditorWidget::reportWrite(bool structure_changed)
{
	if(structure_changed)
		emit rebuildNeeded();
	// sender() is the box whose signal started the current slot, so this must be called from
	// within that slot. A box being dragged gives valueChanged(false); a typed value, or a sender
	// of another type, gives true.
	const LumerinDoubleSpinBox* box = qobject_cast<const LumerinDoubleSpinBox*>(sender());
	emit valueChanged(!(box && box->isDragging()));
}
