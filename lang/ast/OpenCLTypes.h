#pragma once

#include "lang/ast/ASTNode.h"

namespace Virel
{

/// The OpenCL C name of the type; throws ExceptionWithPosition at the node for a type (or a type inside it) that
/// has no OpenCL C form: strings, chars, varrays, maps, functions and sum types. A tuple type is recorded in
/// tuple_types_used, so that the program defines it.
std::string openCLTypeName(OpenCLEmitParams& params, const TypeRef& type, const ASTNode& node);

/// Whether the node is a Variable bound to an argument of the enclosing function.
bool isArgumentVariable(const ASTNode& node);

/// The node's OpenCL code with the node's own statements, and the statements of that block, appended to the block.
struct OpenCLBlockResult
{
	std::string expr;
	std::string statements;
};

/// Pushes an empty block, emits the node, pops the block: the code and the statements the node left.
OpenCLBlockResult emitOpenCLInOwnBlock(ASTNode& node, OpenCLEmitParams& params);

/// Appends the text to the innermost statement block.
void appendToInnermostBlock(OpenCLEmitParams& params, const std::string& text);

} // namespace Virel
