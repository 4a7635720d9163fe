/*
 * Implements the integer operators &, |, ^, << and >> as one node class that picks the operation
 * by its op field. Types are simple here: the left operand's type is the result type, and the type
 * check demands the same integer type on the right. Shift amounts are tested by one function from
 * two places, the type check for constant amounts and exec for all the others that reach it.
 * Values are computed in 64 bits and then narrowed to the result type.
 */
#include "lang/ast/BitwiseExpression.h"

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

// An unknown op gives an empty text here, whereas exec throws for it.
std::string bitwiseOpText(uint32_t op)
{
	switch(op)
	{
	case BITWISE_AND: return "&";
	case BITWISE_OR: return "|";
	case BITWISE_XOR: return "^";
	case BITWISE_LEFT_SHIFT: return "<<";
	case BITWISE_RIGHT_SHIFT: return ">>";
	default: return "";
	}
}

BinaryBitwiseExpression::BinaryBitwiseExpression(uint32_t op_, const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc)
	: ASTNode(BinaryBitwiseExpressionType, loc), op(op_), a(left_), b(right_) {}

// Nothing is cached, so a replaced left operand shows at once. The answer is null for as long as
// the left type is unknown.
TypeRef BinaryBitwiseExpression::type() const { return a->type(); }

void BinaryBitwiseExpression::replaceChild(ASTNode* old_child, ASTNodeRef new_child) { replaceOperand(a, b, old_child, new_child); }

ASTNodeRef BinaryBitwiseExpression::clone(CloneMap& clone_map)
{
	const ASTNodeRef right = b->clone(clone_map);
	const ASTNodeRef left = a->clone(clone_map);
	return recordClone(clone_map, this, new BinaryBitwiseExpression(op, left, right, location));
}

void BinaryBitwiseExpression::print(int depth, std::ostream& s) const { printBinary(depth, s, "Binary Bitwise Expression", *a, *b); }

std::string BinaryBitwiseExpression::sourceString() const { return "(" + a->sourceString() + " " + bitwiseOpText(op) + " " + b->sourceString() + ")"; }

bool BinaryBitwiseExpression::isConstant() const { return a->isConstant() && b->isConstant(); }

// ---- passes and interpreter ----

namespace
{

// Shift amounts outside 0 to width - 1 have no defined result in compiled code: refused here and, for
// constant amounts, at compile time.
void checkShiftAmount(uint32_t op, int64_t amount, uint32_t num_bits, const ASTNode& node)
{
	// The other three operators accept any right operand, including negative ones.
	if(op != BITWISE_LEFT_SHIFT && op != BITWISE_RIGHT_SHIFT)
		return;
	const bool left = op == BITWISE_LEFT_SHIFT;
	if(amount < 0)
		throw ExceptionWithPosition(left ? "left shift by negative value." : "right shift by negative value.", errorContext(node));
	// With a 32-bit type an amount of 31 passes and 32 is refused.
	if(amount >= (int64_t)num_bits)
		throw ExceptionWithPosition(left ? "left shift by value >= bit width" : "right shift by value >= bit width", errorContext(node));
}

} // namespace

ValueRef BinaryBitwiseExpression::exec(InterpreterState& state)
{
	const ValueRef va = a->exec(state);
	const ValueRef vb = b->exec(state);
	const IntValue* x = checkedCast<IntValue>(va);
	const IntValue* y = checkedCast<IntValue>(vb);
	// This named reference keeps the type alive while t points into it.
	const TypeRef node_type_ref = type();
	const Int* t = asIntType(node_type_ref);
	if(t == nullptr)
		throw BaseException("Type error.");
	// The left shift works on the unsigned form because shifting bits out of a signed value is not
	// defined in every C++ standard.
	const uint64_t ux = (uint64_t)x->value;
	int64_t r;
	switch(op)
	{
	case BITWISE_AND: r = x->value & y->value; break;
	case BITWISE_OR: r = x->value | y->value; break;
	case BITWISE_XOR: r = x->value ^ y->value; break;
	case BITWISE_LEFT_SHIFT:
		// The check has to come before the shift: C++ leaves a shift by a negative amount, or by
		// 64 or more on a 64-bit value, undefined. The limit is the width of the Virel type, not
		// 64.
		checkShiftAmount(op, y->value, t->num_bits, *this);
		r = (int64_t)(ux << y->value);
		break;
	case BITWISE_RIGHT_SHIFT:
		checkShiftAmount(op, y->value, t->num_bits, *this);
		// Arithmetic for signed types, logical for unsigned ones (values are kept narrowed, so a shift of the
		// 64-bit form equals the shift at the type's width).
		r = t->is_signed ? (x->value >> y->value) : (int64_t)(ux >> y->value);
		break;
	default:
		throw ExceptionWithPosition("Internal error in BinaryBitwiseExpression::exec()", errorContext(*this));
	}
	// Narrowing matters most after a left shift: in a 32-bit type, 1 << 31 is 2147483648 in the
	// 64-bit form, which a signed type of that width cannot hold.
	return new IntValue(narrowInt(r, *t), x->is_signed);
}

// Bind and PromoteLiterals only pass through to the operands, so unlike + these operators get no
// overload call and no literal promotion of their own.
void BinaryBitwiseExpression::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	stack.push_back(this);
	a->traverse(context, stack);
	b->traverse(context, stack);
	switch(context.pass_kind)
	{
	case PassKind_TypeCheck:
	{
		const TypeRef t = type();
		const TypeRef ta = a->type();
		const TypeRef tb = b->type();
		if(t.isNull() || ta.isNull() || tb.isNull())
			throw ExceptionWithPosition("Unknown operand type.", errorContext(*this));
		const std::string types = bitwiseOpText(op) + "' not defined for types '" + ta->toString() + "' and '" + tb->toString() + "'";
		// The node's type is the left operand's, so this tests the left side; the comparison below
		// then forces the right side to the same type, shift amounts included.
		if(t->kind != Type::TypeParameterKind && t->kind != Type::IntKind)
			throw ExceptionWithPosition(" Binary operator '" + types + ".", errorContext(*this));
		if(typesDiffer(*ta, *tb))
			throw ExceptionWithPosition("Binary operator '" + types, errorContext(*this));
		// Only a shift has an amount to check: evaluating the right operand of &, | or ^ here ran calls whose
		// closure arguments read variables that have no value before the program runs.
		if(t->kind == Type::IntKind && (op == BITWISE_LEFT_SHIFT || op == BITWISE_RIGHT_SHIFT) && b->isConstant())
		{
			// The state is fresh and holds no function arguments, which is why the operand must be
			// constant before it is evaluated here.
			InterpreterState state;
			const ValueRef amount = b->exec(state);
			checkShiftAmount(op, checkedCast<IntValue>(amount)->value, static_cast<const Int&>(*t).num_bits, *this);
		}
		break;
	}
	case PassKind_ConstantFold:
	{
		// Both operands are folded before the results are combined, so a constant right side is
		// folded even if the left is not constant.
		const bool fa = foldChildIfConstant(a, context, stack);
		const bool fb = foldChildIfConstant(b, context, stack);
		can_constant_fold = fa && fb;
		break;
	}
	default: break;
	}
	stack.pop_back();
}

// The node's own cost is a flat 1, as the type check admits no vectors.
uint64_t BinaryBitwiseExpression::getTimeBound(GetTimeBoundParams& params) const { return a->getTimeBound(params) + b->getTimeBound(params) + 1; }
GetSpaceBoundResults BinaryBitwiseExpression::getSpaceBound(GetSpaceBoundParams& params) const
{
	GetSpaceBoundResults r = a->getSpaceBound(params);
	r += b->getSpaceBound(params);
	return r;
}
size_t BinaryBitwiseExpression::getCodeComplexity() const { return a->getCodeComplexity() + b->getCodeComplexity() + 1; }

} // namespace Virel
