/*
 * Validates names and words the related error messages, with checkPlainIdentifier turning the
 * yes-or-no answer of isPlainIdentifier into an exception.
 */
#include "world/WorldNames.h"

#include "utils/Exception.h"
#include "utils/StringUtils.h"
#include "world/WorldXML.h"

namespace Nebulith
{

bool isPlainIdentifier(const std::string& name)
{
	// The empty test must come first because name[0] is examined next. "_2d" passes, while "2d"
	// and "a-b" are refused.
	if(name.empty() || isDigit(name[0]))
		return false;
	for(const char c : name)
		if(!(isLetter(c) || isDigit(c) || c == '_'))
			return false;
	return true;
}

void checkPlainIdentifier(const std::string& name, const std::string& what)
{
	if(!isPlainIdentifier(name))
		throw Lumerin::Exception("Invalid " + what + " '" + name +
								 "': a name must consist of letters, digits and '_' and not start with a digit.");
}

std::string missingElementMessage(const std::string& what, const TiXmlElement& parent)
{
	return "Missing " + what + elementLocationText(parent) + ".";
}

} // namespace Nebulith
