/*
 * Gives ASTNode the fallback versions of its pass and back-end operations, together with small
 * helpers for positions, names and printing. The fallbacks go through notImplemented, which
 * throws, so a node class that lacks an operation fails only when that operation is called. The
 * location helpers build on one another: a node's error text comes from its BufferPosition, which
 * is made from its SourceLocation.
 */
#include "lang/ast/ASTNode.h"

namespace Virel
{

void ASTNode::notImplemented(const char* operation) const
{
	// The number is the ASTNodeType value, for example 15 for an addition node.
	throw BaseException(std::string("Internal error: ") + operation + " is not implemented yet for node type " + std::to_string(node_type) + ".");
}

ValueRef ASTNode::exec(InterpreterState&) { notImplemented("exec"); }

llvm::Value* ASTNode::emitLLVMCode(LLVMEmitParams&, llvm::Value*) { notImplemented("emitLLVMCode"); }

std::string ASTNode::emitOpenCLCode(OpenCLEmitParams&) { notImplemented("emitOpenCLCode"); }

bool ASTNode::isConstant() const { notImplemented("isConstant"); }

uint64_t ASTNode::getTimeBound(GetTimeBoundParams&) const { notImplemented("getTimeBound"); }

GetSpaceBoundResults ASTNode::getSpaceBound(GetSpaceBoundParams&) const { notImplemented("getSpaceBound"); }

size_t ASTNode::getCodeComplexity() const { notImplemented("getCodeComplexity"); }

BufferPosition errorContext(const SourceLocation& location)
{
	// The cast drops const because the counted reference takes a pointer to a mutable buffer.
	return BufferPosition(SourceBufferRef(const_cast<SourceBuffer*>(location.source_buffer)), location.char_index, location.len);
}

BufferPosition errorContext(const ASTNode& node) { return errorContext(node.location); }

std::string errorContextString(const ASTNode& node) { return errorContextString(errorContext(node)); }

std::string locationString(const SourceLocation& location)
{
	if(location.source_buffer == nullptr)
		return "Invalid Location";
	return errorContextString(errorContext(location));
}

std::string makeOpenCLCSafeName(const std::unordered_set<std::string>& reserved_words, const std::string& name)
{
	return reserved_words.count(name) ? name + "_MODIFIED_" : name;
}

void printMargin(int depth, std::ostream& s)
{
	for(int i = 0; i < depth; ++i)
		s << "  ";
}

std::string joinSourceStrings(const std::vector<ASTNodeRef>& nodes)
{
	std::string s;
	for(size_t i = 0; i < nodes.size(); ++i)
	{
		if(i > 0)
			s += ", ";
		s += nodes[i]->sourceString();
	}
	return s;
}

} // namespace Virel
