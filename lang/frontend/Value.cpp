/*
 * Builds the text of floating-point and composite values. A composite wraps what joinMembers gets
 * by calling toString on its members, so nested values recurse; an int inside one prints as
 * "Value", the base class's default.
 */
#include "lang/frontend/Value.h"

#include "utils/StringUtils.h"

namespace Virel
{

namespace
{

// Members must be non-null. An empty list gives an empty string, so an empty tuple prints as
// "tuple[]".
std::string joinMembers(const std::vector<ValueRef>& members)
{
	std::string s;
	for(size_t i = 0; i < members.size(); ++i)
	{
		if(i > 0)
			s += ", ";
		s += members[i]->toString();
	}
	return s;
}

} // namespace

std::string FloatValue::toString() const { return floatLiteralString(value); }

std::string DoubleValue::toString() const { return doubleLiteralString(value); }

std::string StructureValue::toString() const { return "{" + joinMembers(fields) + "}"; }

std::string ArrayValue::toString() const { return "array[" + joinMembers(e) + "]"; }

std::string VArrayValue::toString() const { return "varray[" + joinMembers(e) + "]"; }

std::string VectorValue::toString() const { return "vector[" + joinMembers(e) + "]"; }

std::string TupleValue::toString() const { return "tuple[" + joinMembers(e) + "]"; }

} // namespace Virel
