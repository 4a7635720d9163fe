#pragma once

#include "ui_TransformTypeWidget.h"

#include <QWidget>

/// The transform type combo box, the "Browse" button and the preview label shown above a variation's
/// parameters. It has no behaviour of its own; the node editor panel fills, connects and shows its widgets.
class TransformTypeWidget : public QWidget, public Ui_TransformTypeWidget
{
	Q_OBJECT

public:
	explicit TransformTypeWidget(QWidget* parent = nullptr);
};
