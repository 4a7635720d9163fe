#pragma once

#include "lang/ast/ASTNode.h"
#include "lang/ast/PassContext.h"

namespace Virel
{

// Constant folding (replacing constant subtrees by the literal of their value) and literal promotion (an int
// literal beside a float or double operand becoming a literal of that type).

/// The ConstantFold step a node runs on each child: folds the child when it should be folded. True when the
/// child is afterwards a constant its parent may fold in turn. A language error while evaluating leaves the
/// child unchanged (false), except an exhausted evaluation budget, which propagates.
bool foldChildIfConstant(ASTNodeRef& child, PassContext& context, std::vector<ASTNode*>& stack);
/// The node can be folded, type-checks, has a foldable type and is not already its literal form.
bool shouldFold(ASTNode& node, PassContext& context);
/// A TypeCheck walk of the node raises no language error.
bool isWellTyped(ASTNode& node);
/// The literal of the node's value.
ASTNodeRef foldExpression(ASTNode& node, PassContext& context, std::vector<ASTNode*>& stack);
/// The literal node of an interpreter value of type t; BaseException "invalid type" for values without one.
ASTNodeRef makeLiteralFromValue(const ValueRef& v, const SourceLocation& loc, const TypeRef& t, PassContext& context, std::vector<ASTNode*>& stack);

/// Operand-pair promotions: an IntLiteral beside a float (double) operand becomes a float (double) literal when
/// its value survives the round trip; beside a 64-bit int, a 32-bit int literal becomes 64 bits wide.
void promoteIntLiteralToFloat(ASTNodeRef& a, ASTNodeRef& b, PassContext& context);
void promoteIntLiteralToDouble(ASTNodeRef& a, ASTNodeRef& b, PassContext& context);
void promoteIntLiteralTo64Bit(ASTNodeRef& a, ASTNodeRef& b, PassContext& context);
/// An IntLiteral branch of an if in a function declared to return float (double).
void promoteIfBranchToFloat(ASTNodeRef& branch, PassContext& context);
void promoteIfBranchToDouble(ASTNodeRef& branch, PassContext& context);

/// The value converts to float (double) and back to the same 64-bit integer.
bool survivesFloatRoundTrip(int64_t v);
bool survivesDoubleRoundTrip(int64_t v);
/// A single IntLiteral node replaced by a float (double) literal when its value survives; returns whether it was.
bool promoteNodeToFloat(ASTNodeRef& node, PassContext& context);
bool promoteNodeToDouble(ASTNodeRef& node, PassContext& context);

/// The operands' types are float and int (double and int), in either order; false when either is null.
bool isFloatAndIntPair(const ASTNode& a, const ASTNode& b);
bool isDoubleAndIntPair(const ASTNode& a, const ASTNode& b);

} // namespace Virel
