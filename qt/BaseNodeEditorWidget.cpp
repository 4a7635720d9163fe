/*
 * Hands the parent to QWidget; the context keeps its default values.
 */
#include "qt/BaseNodeEditorWidget.h"

BaseNodeEditorWidget::BaseNodeEditorWidget(QWidget* parent)
:	QWidget(parent)
{
}
