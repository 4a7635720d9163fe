#pragma once

#include <QString>

#include <string>

class QLabel;
class QWidget;

/// A label showing text as given (names come from world files and must not be read as markup).
QLabel* newPlainLabel(const std::string& text, QWidget* parent);

/// Tool-tip text that Qt shows as the given plain text: unchanged unless Qt would take it for rich text,
/// in which case it is escaped.
QString plainToolTip(const std::string& text);
