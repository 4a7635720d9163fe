/*
 * Turns signatures into text and symbol names, and gives them the ordering that lets them serve as
 * keys of a sorted map.
 */
#include "lang/frontend/FunctionSignature.h"

namespace Virel
{

std::string FunctionSignature::toString() const
{
	std::string s = name + "(";
	for(size_t i = 0; i < param_types.size(); ++i)
	{
		if(i > 0)
			s += ", ";
		s += param_types[i]->toString();
	}
	return s + ")";
}

std::string FunctionSignature::symbolName() const { return toSafeIdentifier(toString()); }

bool FunctionSignature::operator<(const FunctionSignature& other) const
{
	if(name != other.name)
		return name < other.name;
	if(param_types.size() != other.param_types.size())
		return param_types.size() < other.param_types.size();
	for(size_t i = 0; i < param_types.size(); ++i)
	{
		if(param_types[i]->lessThan(*other.param_types[i]))
			return true;
		// Neither type being less is a tie, and only a tie moves on to the next argument.
		if(other.param_types[i]->lessThan(*param_types[i]))
			return false;
	}
	return false;
}

std::string toSafeIdentifier(const std::string& s)
{
	std::string result = s;
	for(char& c : result)
	{
		// For example, fmod(double, double) becomes fmod_double__double_, with one underscore for
		// each replaced byte.
		const bool safe = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
		if(!safe)
			c = '_';
	}
	return result;
}

} // namespace Virel
