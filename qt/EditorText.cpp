/*
 * Keeps Qt from reading caller-supplied text as markup, in labels and in tool tips.
 */
#include "qt/EditorText.h"

#include "utils/QtUtils.h"

#include <QLabel>
#include <QTextDocument>

QLabel* newPlainLabel(const std::string& text, QWidget* parent)
{
	auto* label = new QLabel(parent);
	// The default, Qt::AutoText, would guess the format from the content.
	label->setTextFormat(Qt::PlainText);
	label->setText(toQString(text));
	return label;
}

QString plainToolTip(const std::string& text)
{
	const QString tip = toQString(text);
	return Qt::mightBeRichText(tip) ? Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal) : tip;
}
