#pragma once

#include "lang/ast/ASTNode.h"

namespace Virel
{

class FunctionDefinition;

/// A parameter of an emitted OpenCL C function: "const T name", or "const <address space> T* const name" for a
/// type passed by pointer. The name is made safe from the reserved words.
std::string openCLArgumentDeclaration(OpenCLEmitParams& params, const TypeRef& type, const std::string& name, const ASTNode& node);

/// One argument of an OpenCL C call; structures and tuples are passed by address, through a temporary when the
/// argument is not a variable.
std::string emitOpenCLArgument(OpenCLEmitParams& params, ASTNode& arg, const FunctionDefinition& callee, const std::string& arg_name);

/// The definition is one of OpenCL C's own math functions over numbers and vectors, called by its Virel name.
bool isOpenCLBuiltInMathFunction(const FunctionDefinition& def);

} // namespace Virel
