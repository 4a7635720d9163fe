/*
 * Builds its controls from the form when it is constructed.
 */
#include "qt/TransformTypeWidget.h"

TransformTypeWidget::TransformTypeWidget(QWidget* parent)
:	QWidget(parent)
{
	setupUi(this);
}
