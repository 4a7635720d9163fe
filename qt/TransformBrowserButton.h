#pragma once

#include <QPushButton>

#include <string>

/// A picture button of the transform browser; it carries the name of the transform type it shows.
class TransformBrowserButton : public QPushButton
{
	Q_OBJECT
public:
	explicit TransformBrowserButton(QWidget* parent = nullptr) : QPushButton(parent) {}

	std::string transform_type_name;
};
