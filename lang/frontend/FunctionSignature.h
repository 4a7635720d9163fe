#pragma once

#include "lang/frontend/Type.h"
#include <string>
#include <vector>

namespace Virel
{

/// A function's name with its argument types: the key of the function table and of compiled entry points.
class FunctionSignature
{
public:
	FunctionSignature() {}
	FunctionSignature(const std::string& name_, const std::vector<TypeRef>& param_types_) : name(name_), param_types(param_types_) {}

	/// name(type, type), e.g. fmod(double, double).
	std::string toString() const;
	/// toString with every byte outside 0-9, A-Z, a-z and '_' replaced by '_': the LLVM and OpenCL C name.
	std::string symbolName() const;

	/// Name first, then fewer arguments, then the first argument types that differ.
	bool operator<(const FunctionSignature& other) const;

	std::string name;
	std::vector<TypeRef> param_types;
};

/// Every byte outside 0-9, A-Z, a-z and '_' replaced by '_'.
std::string toSafeIdentifier(const std::string& s);

} // namespace Virel
