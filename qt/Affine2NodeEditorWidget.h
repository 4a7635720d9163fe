#pragma once

#include "qt/BaseNodeEditorWidget.h"
#include "ui_Affine2NodeEditorWidget.h"
#include "world/WorldNodeAffine2.h"
#include "world/WorldNodeIFS.h"

/// Editor of an affine2 node: the angles (degrees) and lengths of both axes and the offset at the current
/// animation time. A number equal to the one shown is not written, so values set by the widget itself cause
/// no write. A value typed or stepped is reported finished; the values of a mouse drag are reported unfinished and
/// its release as one finished change. Values are written under the IFS's parameter lock.
class Affine2NodeEditorWidget : public BaseNodeEditorWidget, public Ui_Affine2NodeEditorWidget
{
	Q_OBJECT

public:
	/// With an affine2 node, the interaction row is hidden and the numbers shown at the context's time. Any
	/// other node (or none) gives a widget that ignores every change.
	Affine2NodeEditorWidget(const Nebulith::WorldNodeRef& node, const Nebulith::AnimationContext& context,
		QWidget* parent = nullptr);
	/// The same for a node of the IFS, whose parameter lock each write holds (a null IFS takes none).
	Affine2NodeEditorWidget(const Nebulith::WorldNodeRef& node, const Nebulith::WorldNodeIFSRef& ifs,
		const Nebulith::AnimationContext& context, QWidget* parent = nullptr);

	void updateFromNode(const Nebulith::AnimationContext& context) override;

signals:
	void rebuildNeeded();
	void valueChanged(bool finished);

public slots:
	void on_XAngleDoubleSpinBox_valueChanged(double v);
	void on_XLengthDoubleSpinBox_valueChanged(double v);
	void on_YAngleDoubleSpinBox_valueChanged(double v);
	void on_YLengthDoubleSpinBox_valueChanged(double v);
	void on_xOffsetDoubleSpinBox_valueChanged(double v);
	void on_yOffsetDoubleSpinBox_valueChanged(double v);

private:
	void writeReal(Nebulith::WorldNodeReal* param, double v);
	void writeOffset(bool x_changed, double v);
	void reportWrite(bool structure_changed);

	Nebulith::WorldNodeAffine2Ref node; // Null when none.
	Nebulith::WorldNodeIFSRef ifs;      // Only for its parameter lock; may be null.
};
