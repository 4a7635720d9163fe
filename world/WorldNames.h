#pragma once

#include <string>

class TiXmlElement;

namespace Nebulith
{

/// True for a non-empty text of ASCII letters, digits and '_' that does not start with a digit. Transform and
/// parameter names read from files end up in generated Virel and OpenCL C source, so only these are accepted.
bool isPlainIdentifier(const std::string& name);

/// Throws Lumerin::Exception "Invalid <what> '<name>': a name must consist of letters, digits and '_' and not
/// start with a digit." unless the name is a plain identifier.
void checkPlainIdentifier(const std::string& name, const std::string& what);

/// "Missing <what>" followed by the parent's location text and a full stop: the message of a reader whose
/// required child element is absent.
std::string missingElementMessage(const std::string& what, const TiXmlElement& parent);

} // namespace Nebulith
