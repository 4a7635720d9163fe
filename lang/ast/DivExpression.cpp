/*
 * Implements the division node for ints, floats, doubles and vectors divided by a scalar, from
 * type checking to interpretation and cost bounds. traverse() sends a pass through both operands
 * before it acts on the node itself. In the CheckDomains pass an int division is refused unless
 * its divisor is shown to be non-zero and the signed minimum / -1 case is ruled out, with ranges
 * drawn from the enclosing if conditions. exec() tests for both cases again on the actual values.
 * The result type is cached in expr_type, which traverse() clears because passes can change the
 * operands.
 */
#include "lang/ast/DivExpression.h"

#include "lang/ast/ArithmeticExpressions.h"
#include "lang/ast/BracketLiterals.h"
#include "lang/ast/ConstantFolding.h"
#include "lang/ast/IntArithmetic.h"
#include "lang/ast/IntervalSet.h"
#include "lang/ast/LetBlock.h"
#include "lang/ast/NamedConstant.h"
#include "lang/ast/PassContext.h"
#include "lang/ast/ScalarLiterals.h"
#include "lang/ast/Variable.h"
#include "lang/frontend/Token.h"
#include "lang/vm/CheckedCast.h"
#include "lang/vm/FunctionDefinition.h"
#include "lang/vm/FunctionExpression.h"
#include "lang/vm/FunctionTable.h"
#include "lang/vm/GetTupleElementBuiltInFunc.h"
#include "lang/vm/InterpreterState.h"
#include <algorithm>
#include <limits>

#include "lang/ast/ArithmeticExpressions.h"

namespace Virel
{

DivExpression::DivExpression(const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc)
	: ASTNode(DivExpressionType, loc), a(left_), b(right_) {}

TypeRef DivExpression::type() const
{
	// Filled on first use. A null result is not remembered, so the type is worked out again on the
	// next call.
	if(expr_type.isNull())
		expr_type = additiveResultType(*a, *b);
	return expr_type;
}

void DivExpression::replaceChild(ASTNode* old_child, ASTNodeRef new_child) { replaceOperand(a, b, old_child, new_child); }

ASTNodeRef DivExpression::clone(CloneMap& clone_map)
{
	const ASTNodeRef right = b->clone(clone_map);
	const ASTNodeRef left = a->clone(clone_map);
	// The cached type is not handed to the copy, which works out its own when first asked.
	return recordClone(clone_map, this, new DivExpression(left, right, location));
}

void DivExpression::print(int depth, std::ostream& s) const { printBinary(depth, s, "Div Expression", *a, *b); }
std::string DivExpression::sourceString() const { return "(" + a->sourceString() + " / " + b->sourceString() + ")"; }
bool DivExpression::isConstant() const { return a->isConstant() && b->isConstant(); }
size_t DivExpression::getCodeComplexity() const { return a->getCodeComplexity() + b->getCodeComplexity() + 1; }

// ---- passes and interpreter ----

namespace
{

int64_t evalConstantInt(ASTNode& node)
{
	// Runs in a fresh state, so the node must be an int expression whose isConstant() is true. The
	// value is copied out before the temporary reference from exec() goes away.
	InterpreterState state;
	return checkedCast<IntValue>(node.exec(state))->value;
}

} // namespace

void DivExpression::checkDivisorNonZero(std::vector<ASTNode*>& stack)
{
	// Float, double and vector divisions are not restricted; a zero divisor there follows the
	// floating-point rules.
	if(type().isNull() || type()->kind != Type::IntKind)
		return;
	if(b->isConstant())
	{
		if(evalConstantInt(*b) != 0)
			return;
		throw ExceptionWithPosition("Integer division by zero.", errorContext(*this));
	}
	// The search looks at the nodes below the top of the stack, so this node must be the top one.
	// In "if d > 0 then 10 / d else 0" an int32 d has the range 1 to 2147483647 and passes;
	// without the condition 0 is in the range. An empty range contains nothing, so a division at
	// an unreachable point passes too.
	const IntervalSet range = rangeOfIndexExpression(stack, *b);
	if(range.contains(0))
		throw ExceptionWithPosition("Failed to prove divisor is != 0.", errorContext(*this));
}

void DivExpression::checkDivisionOverflow(std::vector<ASTNode*>& stack)
{
	const TypeRef node_type_ref = type();
	const Int* t = asIntType(node_type_ref);
	if(t == nullptr || !t->is_signed)
		return; // Unsigned division cannot overflow.
	const int64_t int_min = intTypeMin(*t); // Of the operands' own width.
	// One constant operand that differs from its critical value settles the matter: x / 2 passes
	// here or at the next test without any range.
	if(a->isConstant() && evalConstantInt(*a) != int_min)
		return;
	if(b->isConstant() && evalConstantInt(*b) != -1)
		return;
	const IntervalSet dividend_range = rangeOfIndexExpression(stack, *a);
	// lowest() needs a non-empty set, so the empty test comes first. An int32 dividend known to be
	// >= 0 has lowest value 0, above -2147483648, and is done here.
	if(dividend_range.empty() || dividend_range.lowest() > int_min)
		return;
	const IntervalSet divisor_range = rangeOfIndexExpression(stack, *b);
	if(divisor_range.contains(-1))
		throw ExceptionWithPosition("Failed to prove division is not " + std::to_string(int_min) + " / -1.  (INT_MIN / -1)", errorContext(*this));
}

ValueRef DivExpression::exec(InterpreterState& state)
{
	const ValueRef va = a->exec(state);
	const ValueRef vb = b->exec(state);
	const TypeRef t = type();
	const TypeRef ta = a->type();
	const TypeRef tb = b->type();
	const auto invalid = [this]() { return ExceptionWithPosition("invalid types for div op.", errorContext(*this)); };
	if(t.isNull() || ta.isNull() || tb.isNull())
		throw invalid();
	switch(t->kind)
	{
	case Type::FloatKind:
		if(ta->kind != Type::FloatKind || tb->kind != Type::FloatKind)
			throw invalid();
		// No zero test is needed: IEEE division by zero gives an infinity or a NaN.
		return new FloatValue(checkedCast<FloatValue>(va)->value / checkedCast<FloatValue>(vb)->value);
	case Type::DoubleKind:
		if(ta->kind != Type::DoubleKind || tb->kind != Type::DoubleKind)
			throw invalid();
		return new DoubleValue(checkedCast<DoubleValue>(va)->value / checkedCast<DoubleValue>(vb)->value);
	case Type::IntKind:
	{
		if(ta->kind != Type::IntKind || tb->kind != Type::IntKind)
			throw invalid();
		const Int& int_type = static_cast<const Int&>(*t);
		const IntValue* x = checkedCast<IntValue>(va);
		const int64_t y = checkedCast<IntValue>(vb)->value;
		// Integer division by zero is undefined in C++, so this must come before both divisions
		// below.
		if(y == 0)
			throw ExceptionWithPosition("Divide by zero.", errorContext(*this));
		// A uint64 is held as a signed bit pattern, so the operands are cast before dividing: 2^64
		// - 2 is stored as -2, and halving it must give 2^63 - 1, not -1.
		if(!int_type.is_signed)
			return new IntValue(narrowInt((int64_t)((uint64_t)x->value / (uint64_t)y), int_type), x->is_signed);
		// In 64 bits this quotient is undefined in C++; in 32 bits 2147483648 would be narrowed
		// back to -2147483648. With the case excluded, a signed quotient fits its type.
		if(x->value == intTypeMin(int_type) && y == -1)
			throw ExceptionWithPosition("Tried to compute " + std::to_string(x->value) + " / -1.", errorContext(*this));
		return new IntValue(narrowInt(x->value / y, int_type), x->is_signed);
	}
	case Type::VectorTypeKind:
	{
		// The divisor is one scalar applied to each element: (2, 4, 6) / 2 gives (1, 2, 3).
		const TypeRef& elem = static_cast<const VectorType&>(*t).elem_type;
		std::vector<ValueRef> elems;
		if(elem->kind == Type::FloatKind)
		{
			const float d = checkedCast<FloatValue>(vb)->value;
			for(const ValueRef& e : checkedCast<VectorValue>(va)->e)
				elems.push_back(new FloatValue(checkedCast<FloatValue>(e)->value / d));
		}
		else if(elem->kind == Type::DoubleKind)
		{
			const double d = checkedCast<DoubleValue>(vb)->value;
			for(const ValueRef& e : checkedCast<VectorValue>(va)->e)
				elems.push_back(new DoubleValue(checkedCast<DoubleValue>(e)->value / d));
		}
		else
			throw invalid();
		return new VectorValue(elems);
	}
	default:
		throw invalid();
	}
}

void DivExpression::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	// Pushed before the operands are visited, so that they find this node as their parent on the
	// stack.
	stack.push_back(this);
	a->traverse(context, stack);
	b->traverse(context, stack);
	expr_type = nullptr; // The operands' types may have changed since the type was last worked out.
	switch(context.pass_kind)
	{
	case PassKind_Bind: rewriteBinaryOperatorToOverloadCall(*this, a, b, "op_div", context, stack); break;
	case PassKind_PromoteLiterals:
	{
		// A literal divisor 0 is never promoted: 0 / 0.0f-style surprises stay type errors.
		for(int pass = 0; pass < 2; ++pass)
		{
			// Float is tried before double, and the operand types are read afresh in each round
			// because the first may have changed them. With a float x, the literal in x / 2 is
			// promoted.
			const uint32_t real_kind = pass == 0 ? Type::FloatKind : Type::DoubleKind;
			const TypeRef ta = a->type();
			const TypeRef tb = b->type();
			const auto promote = [&](ASTNodeRef& n) { return pass == 0 ? promoteNodeToFloat(n, context) : promoteNodeToDouble(n, context); };
			if(ta.nonNull() && ta->kind == real_kind && b->node_type == IntLiteralType && static_cast<const IntLiteral&>(*b).value != 0)
				promote(b);
			if(tb.nonNull() && tb->kind == real_kind)
				promote(a);
			expr_type = nullptr;
		}
		break;
	}
	case PassKind_TypeCheck:
	{
		const TypeRef t = type();
		const TypeRef ta = a->type();
		const TypeRef tb = b->type();
		if(t.isNull() || ta.isNull() || tb.isNull())
			throw ExceptionWithPosition("Unknown operand type.", errorContext(*this));
		const ExceptionWithPosition m("Binary operator '/' not defined for types '" + ta->toString() + "' and '" + tb->toString() + "'.", errorContext(*this));
		if(t->kind == Type::TypeParameterKind || t->kind == Type::IntKind || t->kind == Type::FloatKind || t->kind == Type::DoubleKind)
		{
			// Operands are not converted implicitly: a mismatch that the promotion pass left
			// behind is an error.
			if(typesDiffer(*ta, *tb))
				throw m;
		}
		else if(t->kind == Type::VectorTypeKind)
		{
			const TypeRef& elem = static_cast<const VectorType&>(*t).elem_type;
			if((elem->kind != Type::FloatKind && elem->kind != Type::DoubleKind) || typesDiffer(*tb, *elem))
				throw m;
		}
		else
			throw m;
		break;
	}
	case PassKind_ConstantFold:
	{
		// Both results are stored before they are combined; a direct && would skip folding b
		// whenever a is not constant.
		const bool fa = foldChildIfConstant(a, context, stack);
		const bool fb = foldChildIfConstant(b, context, stack);
		can_constant_fold = fa && fb;
		break;
	}
	case PassKind_CheckDomains:
		// Both checks run before the pop below, while this node is still on top of the stack.
		checkDivisorNonZero(stack);
		checkDivisionOverflow(stack);
		break;
	default: break;
	}
	// Cleared again because the pass may have replaced an operand, and type() may have filled the
	// cache meanwhile.
	expr_type = nullptr;
	stack.pop_back();
}

uint64_t DivExpression::getTimeBound(GetTimeBoundParams& params) const
{
	const TypeRef t = type();
	// A scalar division costs 10 and a vector one 10 per element, so 4 elements cost 40 on top of
	// the operands.
	const uint64_t own = (t.nonNull() && t->kind == Type::VectorTypeKind) ? 10 * (uint64_t)static_cast<const VectorType&>(*t).num_elems : 10;
	return a->getTimeBound(params) + b->getTimeBound(params) + own;
}

GetSpaceBoundResults DivExpression::getSpaceBound(GetSpaceBoundParams& params) const
{
	GetSpaceBoundResults r = a->getSpaceBound(params);
	r += b->getSpaceBound(params);
	return r;
}

} // namespace Virel
