#pragma once

#include "lang/ast/SourceLocation.h"
#include "lang/frontend/BaseException.h"
#include "lang/frontend/Type.h"
#include "lang/frontend/Value.h"
#include "utils/RefCounted.h"
#include "utils/Reference.h"
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

namespace llvm
{
class Value;
} // namespace llvm

namespace Virel
{

class ASTNode;
typedef Reference<ASTNode> ASTNodeRef;

class InterpreterState;
class PassContext;
struct LLVMEmitParams;
struct OpenCLEmitParams;

/// Node class ids; code that must know a node's class compares these instead of using RTTI.
/// 10, 24 and 26 are unassigned.
enum ASTNodeType : uint32_t
{
	BufferRootType = 0,
	FunctionDefinitionType = 1,
	FunctionExpressionType = 2,
	VariableType = 3,
	FloatLiteralType = 4,
	DoubleLiteralType = 5,
	IntLiteralType = 6,
	BoolLiteralType = 7,
	StringLiteralType = 8,
	CharLiteralType = 9,
	ArrayLiteralType = 11,
	VArrayLiteralType = 12,
	VectorLiteralType = 13,
	TupleLiteralType = 14,
	AdditionExpressionType = 15,
	SubtractionExpressionType = 16,
	MulExpressionType = 17,
	DivExpressionType = 18,
	BinaryBitwiseExpressionType = 19,
	BinaryBooleanExprType = 20,
	UnaryMinusExpressionType = 21,
	LetNodeType = 22,
	ComparisonExpressionType = 23,
	LetBlockType = 25,
	IfExpressionType = 27,
	NamedConstantType = 28,
	LogicalNegationExprType = 29
};

/// Copied node -> its copy, filled by clone.
typedef std::map<const ASTNode*, ASTNode*> CloneMap;

/// Step budget and steps taken of one time-bound computation.
struct GetTimeBoundParams
{
	GetTimeBoundParams() : max_bound_computation_steps(1 << 22), steps(0) {}
	uint64_t max_bound_computation_steps;
	uint64_t steps;
};

struct GetSpaceBoundParams
{
	GetSpaceBoundParams() : max_bound_computation_steps(1 << 22), steps(0) {}
	uint64_t max_bound_computation_steps;
	uint64_t steps;
};

/// Upper bounds in bytes.
struct GetSpaceBoundResults
{
	GetSpaceBoundResults(uint64_t stack_space_ = 0, uint64_t heap_space_ = 0) : stack_space(stack_space_), heap_space(heap_space_) {}
	GetSpaceBoundResults& operator+=(const GetSpaceBoundResults& b)
	{
		stack_space += b.stack_space;
		heap_space += b.heap_space;
		return *this;
	}
	uint64_t stack_space;
	uint64_t heap_space;
};

/// Base of every syntax-tree node. Children are held as ASTNodeRef; links to nodes that are not children
/// (a variable's definition, a call's target) are plain pointers that own nothing.
///
/// Operations that belong to the passes and back ends have base versions that throw an internal error until a
/// node class provides them; the base traverse and replaceChild do nothing, and isProvenDefined is true.
class ASTNode : public RefCounted
{
public:
	ASTNode(ASTNodeType node_type_, const SourceLocation& location_) : can_constant_fold(false), node_type(node_type_), location(location_) {}
	virtual ~ASTNode() {}

	/// The node's value in the tree-walking interpreter.
	virtual ValueRef exec(InterpreterState& state);
	/// The node's Virel type; null while it cannot be known yet (for example before binding).
	virtual TypeRef type() const = 0;
	/// One pass over the subtree.
	virtual void traverse(PassContext& context, std::vector<ASTNode*>& stack) {}
	/// The child whose pointer equals old_child becomes new_child.
	virtual void replaceChild(ASTNode* old_child, ASTNodeRef new_child) {}
	/// A result that is not passed by value is written to ret_space_ptr (or to stack space of the node's own
	/// when it is null), and that pointer is returned.
	virtual llvm::Value* emitLLVMCode(LLVMEmitParams& params, llvm::Value* ret_space_ptr = nullptr);
	/// Deep copy; every copied node records (node, copy) in the map.
	virtual ASTNodeRef clone(CloneMap& clone_map) = 0;
	/// Debug dump: two spaces of indentation per depth level, a line per node, children at depth + 1.
	virtual void print(int depth, std::ostream& s) const = 0;
	/// The node as Virel source text.
	virtual std::string sourceString() const = 0;
	/// The node as an OpenCL C expression; statements it needs go into the params.
	virtual std::string emitOpenCLCode(OpenCLEmitParams& params);
	/// The value is known at compile time.
	virtual bool isConstant() const;
	/// Evaluation can raise no run-time error.
	virtual bool isProvenDefined() const { return true; }
	/// Upper bound on evaluation steps.
	virtual uint64_t getTimeBound(GetTimeBoundParams& params) const;
	/// Upper bound on stack and heap bytes.
	virtual GetSpaceBoundResults getSpaceBound(GetSpaceBoundParams& params) const;
	/// Size of the subtree, for the inliner.
	virtual size_t getCodeComplexity() const;

	bool can_constant_fold;
	ASTNodeType node_type;
	SourceLocation location;

protected:
	/// Throws the internal error of an operation that this node class does not provide yet.
	[[noreturn]] void notImplemented(const char* operation) const;
};

/// The node's location with a counted reference to its buffer (null when it has none).
BufferPosition errorContext(const ASTNode& node);
BufferPosition errorContext(const SourceLocation& location);
/// errorContextString of the node's position.
std::string errorContextString(const ASTNode& node);
/// "Invalid Location" without a buffer, else errorContextString of the location.
std::string locationString(const SourceLocation& location);

/// The name followed by "_MODIFIED_" when it is a reserved word of OpenCL C, else unchanged.
std::string makeOpenCLCSafeName(const std::unordered_set<std::string>& reserved_words, const std::string& name);

/// Records (original, copy) in the clone map and returns the copy's handle.
inline ASTNodeRef recordClone(CloneMap& clone_map, const ASTNode* original, ASTNode* copy)
{
	ASTNodeRef ref(copy);
	clone_map[original] = copy;
	return ref;
}

/// Two spaces per depth level.
void printMargin(int depth, std::ostream& s);

/// The source texts of the nodes joined by ", ".
std::string joinSourceStrings(const std::vector<ASTNodeRef>& nodes);

} // namespace Virel
