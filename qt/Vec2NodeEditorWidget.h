#pragma once

#include "qt/BaseNodeEditorWidget.h"
#include "world/WorldNodeIFS.h"

class LumerinDoubleSpinBox;
class QLabel;

/// Editor of one vec2 parameter at the current animation time. A value typed or stepped is reported finished;
/// the values of a mouse drag are reported unfinished and its release as one finished change.
class Vec2NodeEditorWidget : public BaseNodeEditorWidget
{
	Q_OBJECT

public:
	/// Shows the node's constants until the first updateFromNode. A node that is not a vec2 gives an inert widget.
	Vec2NodeEditorWidget(const Nebulith::WorldNodeRef& node, const Nebulith::WorldNodeIFSRef& ifs,
		QWidget* parent = nullptr);

	void updateFromNode(const Nebulith::AnimationContext& context) override;

	QLabel* label;
	LumerinDoubleSpinBox* x_spin_box;
	LumerinDoubleSpinBox* y_spin_box;

signals:
	void valueChanged(bool finished);
	void rebuildNeeded();

public slots:
	void on_X_valueChanged(double x);
	void on_Y_valueChanged(double y);

private:
	void write(bool x_changed, double v);

	Nebulith::WorldNodeVec2Ref node; // Null when the widget is inert.
	Nebulith::WorldNodeIFSRef ifs;   // Only for its parameter lock; may be null.
};
