#pragma once

#include "utils/Exception.h"
#include "utils/Reference.h"

#include <string>

/// The node that a world field holds; throws Lumerin::Exception "Error: <message>" when the field is empty. The
/// render adapters read worlds built in code and edited worlds as well as loaded ones, so every field they need
/// is checked before use.
template <class T>
const T& requiredNode(const Reference<T>& ref, const std::string& message)
{
	if(ref.isNull())
		throw Lumerin::Exception("Error: " + message);
	return *ref;
}
