#pragma once

#include "qt/BaseNodeEditorWidget.h"
#include "world/WorldNodeIFS.h"

#include <string>

class LumerinDoubleSpinBox;
class QLabel;

/// Editor of one real parameter at the current animation time. Writes go into the node under the IFS's
/// parameter lock; a write at a time other than 0 animates the parameter (auto-keying).
class RealNodeEditorWidget : public BaseNodeEditorWidget
{
	Q_OBJECT

public:
	/// The spin box's range is [min, max] within +-10,000,000; a NaN bound is no bound and an inverted range is
	/// taken the right way round. A node that is not a real gives an inert widget without a spin box value.
	RealNodeEditorWidget(const Nebulith::WorldNodeRef& node, const Nebulith::WorldNodeIFSRef& ifs,
		const Nebulith::AnimationContext& context, double min, double max, const std::string& tool_tip,
		QWidget* parent = nullptr);

	void updateFromNode(const Nebulith::AnimationContext& context) override;

	/// The node's value at the stored time, as shown.
	double currentValue() const;

	QLabel* label;
	LumerinDoubleSpinBox* spin_box;

signals:
	/// After every write; true for a finished edit, false for the intermediate values of a mouse drag.
	void valueChanged(bool finished);
	/// Before valueChanged when the write added a curve or a knot.
	void rebuildNeeded();

public slots:
	void on_spinBox_valueChanged(double v);

private slots:
	void dragFinished();

private:
	Nebulith::WorldNodeRealRef node; // Null when the widget is inert.
	Nebulith::WorldNodeIFSRef ifs;   // Only for its parameter lock; may be null.
};
