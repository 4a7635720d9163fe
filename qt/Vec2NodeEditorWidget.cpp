/*
 * Edits a vec2 node through two spin boxes. A change in either box goes to write, which evaluates
 * both components at the stored time, replaces one, stores the pair under the parameter lock and
 * then emits signals. updateFromNode supplies that time and refreshes the boxes silently, so
 * showing a value never counts as an edit.
 */
#include "qt/Vec2NodeEditorWidget.h"

#include "qt/EditorText.h"
#include "qt/LumerinDoubleSpinBox.h"
#include "qt/ParameterWriteLock.h"
#include "utils/QtUtils.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Nebulith;

namespace
{

// The wide range replaces the QDoubleSpinBox default of 0 to 99.99, which would clamp a component
// of -0.5 to 0. It is set here, before the caller puts in a value.
LumerinDoubleSpinBox* newComponentSpinBox(const char* object_name, QWidget* parent)
{
	auto* box = new LumerinDoubleSpinBox(parent);
	box->setObjectName(object_name);
	box->setRange(-100000000.0, 100000000.0);
	return box;
}

} // namespace

Vec2NodeEditorWidget::Vec2NodeEditorWidget(const WorldNodeRef& node_, const WorldNodeIFSRef& ifs_, QWidget* parent)
:	BaseNodeEditorWidget(parent),
	ifs(ifs_)
{
	// The type is tested before the cast; a node of another type leaves the member null, which the
	// other methods take as inert.
	if(node_.nonNull() && node_->getType() == WorldNodeVec2::TYPE_ID)
		node = node_.downcast<WorldNodeVec2>();

	auto* layout = new QHBoxLayout(this);
	layout->setContentsMargins(0, 0, 0, 0);
	label = newPlainLabel(node.nonNull() ? node->name : std::string(), this);
	layout->addWidget(label);
	x_spin_box = newComponentSpinBox("X", this);
	y_spin_box = newComponentSpinBox("Y", this);
	layout->addWidget(x_spin_box);
	layout->addWidget(y_spin_box);
	setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
	if(node.isNull())
	{
		x_spin_box->setEnabled(false);
		y_spin_box->setEnabled(false);
		return;
	}
	// Filled before the connections exist and without signals, so opening the editor does not
	// write to the node.
	setValueWithoutSignals(x_spin_box, node->x);
	setValueWithoutSignals(y_spin_box, node->y);
	connect(x_spin_box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &Vec2NodeEditorWidget::on_X_valueChanged);
	connect(y_spin_box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &Vec2NodeEditorWidget::on_Y_valueChanged);
	// The values of a drag are already written; its release makes them one finished change.
	for(LumerinDoubleSpinBox* box : { x_spin_box, y_spin_box })
		connect(box, &LumerinDoubleSpinBox::dragFinished, this, [this] { emit valueChanged(true); });
}

void Vec2NodeEditorWidget::updateFromNode(const AnimationContext& context_)
{
	if(node.isNull())
		return;
	// Kept for write, so that an edit lands at the time whose values are on show.
	context = context_;
	double x, y;
	node->valueAtTime(context.time, context.wrap_anim, x, y);
	setValueWithoutSignals(x_spin_box, x);
	setValueWithoutSignals(y_spin_box, y);
}

void Vec2NodeEditorWidget::on_X_valueChanged(double x)
{
	write(true, x);
}

void Vec2NodeEditorWidget::on_Y_valueChanged(double y)
{
	write(false, y);
}

// Writes the changed component with the other one as shown now at the stored time.
void Vec2NodeEditorWidget::write(bool x_changed, double v)
{
	if(node.isNull())
		return;
	// Declared outside the locked block so that the signals can be emitted after the lock is
	// released; directly connected slots then do not run while it is held.
	bool structure_changed;
	{
		ParameterWriteLock lock(ifs.getPointer());
		// The unchanged component comes from the node and not from its box, which may have rounded
		// it. With (1, 2) at this time and Y changed to 5, the pair written is (1, 5).
		double x, y;
		node->valueAtTime(context.time, context.wrap_anim, x, y);
		(x_changed ? x : y) = v;
		structure_changed = node->setValueAtTime(x, y, context.time);
		// A curve made or changed just now has no up-to-date table; the next write reads the other component
		// from it.
		node->updateAnimation(context);
	}
	if(structure_changed)
		emit rebuildNeeded();
	emit valueChanged(!(x_changed ? x_spin_box : y_spin_box)->isDragging());
}
