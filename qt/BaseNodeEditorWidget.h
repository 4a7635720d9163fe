#pragma once

#include "world/AnimationContext.h"

#include <QWidget>

/// Base of the node editor widgets: holds the animation context last given to it (time 0, no wrap at first).
class BaseNodeEditorWidget : public QWidget
{
	Q_OBJECT

public:
	explicit BaseNodeEditorWidget(QWidget* parent = nullptr);

	/// Stores the context and shows the node's value at its time, emitting nothing.
	virtual void updateFromNode(const Nebulith::AnimationContext& context) = 0;

	const Nebulith::AnimationContext& animationContext() const { return context; }

protected:
	Nebulith::AnimationContext context;
};
