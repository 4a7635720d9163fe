/*
 * Implements the operators && and ||, prefix minus and prefix ! as syntax tree nodes that the
 * interpreter can run and the compiler passes can walk. A pass enters through traverse, which
 * pushes the node on the shared stack, visits the operands, does the work for the current pass
 * kind and pops the node again. The type check pass rejects bad operand types by throwing, and
 * exec relies on that when it casts values according to the operands' types. Minus on a structure
 * does not survive the bind pass: it is replaced by a call to op_unary_minus.
 */
#include "lang/ast/BooleanExpressions.h"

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

// BinaryBooleanExpr

BinaryBooleanExpr::BinaryBooleanExpr(uint32_t op_, const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc)
	: ASTNode(BinaryBooleanExprType, loc), op(op_), a(left_), b(right_) {}

// Null while the left operand's type is unknown. Once the type check has passed this is bool,
// since both operands must be.
TypeRef BinaryBooleanExpr::type() const { return a->type(); }

void BinaryBooleanExpr::replaceChild(ASTNode* old_child, ASTNodeRef new_child) { replaceOperand(a, b, old_child, new_child); }

// The operands are cloned before the new node is built, so the copy holds the cloned operands and
// not the originals. Only op and the source location are carried over directly.
ASTNodeRef BinaryBooleanExpr::clone(CloneMap& clone_map)
{
	const ASTNodeRef right = b->clone(clone_map);
	const ASTNodeRef left = a->clone(clone_map);
	return recordClone(clone_map, this, new BinaryBooleanExpr(op, left, right, location));
}

void BinaryBooleanExpr::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "Binary boolean Expression " << (op == BOOLEAN_AND ? "AND" : (op == BOOLEAN_OR ? "OR" : "")) << "\n";
	a->print(depth + 1, s);
	b->print(depth + 1, s);
}

// The outer parentheses keep the grouping when expressions nest: an OR inside an AND prints as ((x
// || y) && z), not as x || y && z, which would bind differently.
std::string BinaryBooleanExpr::sourceString() const { return "(" + a->sourceString() + (op == BOOLEAN_OR ? " || " : " && ") + b->sourceString() + ")"; }
bool BinaryBooleanExpr::isConstant() const { return a->isConstant() && b->isConstant(); }
// One for the operator itself on top of both operands, so operands of 1 and 4 give 6.
size_t BinaryBooleanExpr::getCodeComplexity() const { return a->getCodeComplexity() + b->getCodeComplexity() + 1; }

// UnaryMinusExpression

UnaryMinusExpression::UnaryMinusExpression(const ASTNodeRef& expr_, const SourceLocation& loc) : ASTNode(UnaryMinusExpressionType, loc), expr(expr_) {}

TypeRef UnaryMinusExpression::type() const { return expr->type(); }

// Matches by node identity, not by equal content. A node that is not the operand leaves this
// expression unchanged, without an error.
void UnaryMinusExpression::replaceChild(ASTNode* old_child, ASTNodeRef new_child)
{
	if(expr.getPointer() == old_child)
		expr = new_child;
}

ASTNodeRef UnaryMinusExpression::clone(CloneMap& clone_map)
{
	const ASTNodeRef operand = expr->clone(clone_map);
	return recordClone(clone_map, this, new UnaryMinusExpression(operand, location));
}

void UnaryMinusExpression::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "Unary Minus Expression\n";
	expr->print(depth + 1, s);
}

std::string UnaryMinusExpression::sourceString() const { return "-" + expr->sourceString(); }
bool UnaryMinusExpression::isConstant() const { return expr->isConstant(); }
size_t UnaryMinusExpression::getCodeComplexity() const { return expr->getCodeComplexity() + 1; }

// LogicalNegationExpr

LogicalNegationExpr::LogicalNegationExpr(const ASTNodeRef& expr_, const SourceLocation& loc) : ASTNode(LogicalNegationExprType, loc), expr(expr_) {}

// Passes the operand's type through, including null when it is unknown; the type check then
// demands bool.
TypeRef LogicalNegationExpr::type() const { return expr->type(); }

void LogicalNegationExpr::replaceChild(ASTNode* old_child, ASTNodeRef new_child)
{
	if(expr.getPointer() == old_child)
		expr = new_child;
}

ASTNodeRef LogicalNegationExpr::clone(CloneMap& clone_map)
{
	const ASTNodeRef operand = expr->clone(clone_map);
	return recordClone(clone_map, this, new LogicalNegationExpr(operand, location));
}

void LogicalNegationExpr::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "Logical negation Expression\n";
	expr->print(depth + 1, s);
}

std::string LogicalNegationExpr::sourceString() const { return "!" + expr->sourceString(); }
bool LogicalNegationExpr::isConstant() const { return expr->isConstant(); }
size_t LogicalNegationExpr::getCodeComplexity() const { return expr->getCodeComplexity() + 1; }

// ---- passes and interpreter ----

ValueRef BinaryBooleanExpr::exec(InterpreterState& state)
{
	// Both operands are evaluated, as in compiled code.
	const ValueRef va = a->exec(state);
	const ValueRef vb = b->exec(state);
	// The cast of the right value happens only when it decides the result: false || b and true &&
	// b give b. Any op other than BOOLEAN_OR is evaluated as AND.
	const bool x = checkedCast<BoolValue>(va)->value;
	if(op == BOOLEAN_OR)
		return new BoolValue(x ? true : checkedCast<BoolValue>(vb)->value);
	return new BoolValue(x ? checkedCast<BoolValue>(vb)->value : false);
}

// The operands are visited before this node's own checks, so whatever the pass changes in them is
// in place when their types are read below.
void BinaryBooleanExpr::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	// The node must be on the stack while its operands are traversed, because a child that
	// replaces itself finds its parent there. The pop at the end balances it; a throw leaves the
	// stack unbalanced.
	stack.push_back(this);
	a->traverse(context, stack);
	b->traverse(context, stack);
	if(context.pass_kind == PassKind_TypeCheck)
	{
		const TypeRef ta = a->type();
		const TypeRef tb = b->type();
		// Tested first because the kind checks below dereference both types.
		if(ta.isNull() || tb.isNull())
			throw ExceptionWithPosition("Unknown operand type.", errorContext(*this));
		if(ta->kind != Type::BoolKind)
			throw ExceptionWithPosition("First child does not have boolean type.", errorContext(*this));
		if(tb->kind != Type::BoolKind)
			throw ExceptionWithPosition("Second child does not have boolean type.", errorContext(*this));
	}
	else if(context.pass_kind == PassKind_ConstantFold)
	{
		// Two separate calls, so the right operand gets its chance to fold even when the left one
		// yields false. Joining them in one && expression would skip it.
		const bool fa = foldChildIfConstant(a, context, stack);
		const bool fb = foldChildIfConstant(b, context, stack);
		can_constant_fold = fa && fb;
	}
	stack.pop_back();
}

// Neither operand is skipped at run time, so both count in full, plus one for the operator: bounds
// of 2 and 3 give 6.
uint64_t BinaryBooleanExpr::getTimeBound(GetTimeBoundParams& params) const { return a->getTimeBound(params) + b->getTimeBound(params) + 1; }
GetSpaceBoundResults BinaryBooleanExpr::getSpaceBound(GetSpaceBoundParams& params) const
{
	GetSpaceBoundResults r = a->getSpaceBound(params);
	r += b->getSpaceBound(params);
	return r;
}

ValueRef UnaryMinusExpression::exec(InterpreterState& state)
{
	const ValueRef v = expr->exec(state);
	// The operand's static type, not the value, selects the cast below, so the value produced by
	// exec has to agree with it.
	const TypeRef t = expr->type();
	const auto invalid = [this]() { return ExceptionWithPosition("UnaryMinusExpression type invalid!", errorContext(*this)); };
	if(t.isNull())
		throw invalid();
	const auto negate = [&invalid](const Type& elem_type, const ValueRef& x) -> ValueRef {
		switch(elem_type.kind)
		{
		case Type::FloatKind: return new FloatValue(-checkedCast<FloatValue>(x)->value);
		case Type::DoubleKind: return new DoubleValue(-checkedCast<DoubleValue>(x)->value);
		case Type::IntKind:
		{
			const IntValue* i = checkedCast<IntValue>(x);
			// The subtraction is done in unsigned arithmetic, where wrapping is defined; negating
			// the smallest int64_t directly would be signed overflow. For 5 it gives 2^64 - 5,
			// which reads back as -5, and narrowInt then fits the result to the element's int
			// type.
			return new IntValue(narrowInt((int64_t)(0 - (uint64_t)i->value), static_cast<const Int&>(elem_type)), i->is_signed);
		}
		default: throw invalid();
		}
	};
	if(t->kind == Type::VectorTypeKind)
	{
		if(static_cast<const VectorType&>(*t).elem_type->kind == Type::DoubleKind)
			throw invalid(); // Such vectors are left to compiled code.
		// Vectors are negated element by element, each with the vector's element type, and the
		// results go into a new VectorValue; the operand's value is not modified.
		std::vector<ValueRef> elems;
		for(const ValueRef& e : checkedCast<VectorValue>(v)->e)
			elems.push_back(negate(*static_cast<const VectorType&>(*t).elem_type, e));
		return new VectorValue(elems);
	}
	return negate(*t, v);
}

void UnaryMinusExpression::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	stack.push_back(this);
	expr->traverse(context, stack);
	switch(context.pass_kind)
	{
	case PassKind_Bind:
	{
		const TypeRef t = expr->type();
		if(t.nonNull() && t->kind == Type::StructureTypeKind)
		{
			// Structures have no built-in minus, so -s becomes the call op_unary_minus(s). The
			// call is made after the operand was traversed and the structure type is known, and it
			// is then traversed itself so that it gets bound in the same pass. After the
			// replacement the parent may no longer hold this node, so no member is read from here
			// on.
			const ASTNodeRef call = new FunctionExpression(location, "op_unary_minus", expr);
			replaceNodeInParent(context, stack, this, call);
			call->traverse(context, stack);
		}
		break;
	}
	case PassKind_TypeCheck:
	{
		const TypeRef t = expr->type();
		if(t.isNull())
			throw ExceptionWithPosition("Unknown operand type.", errorContext(*this));
		// A type parameter is accepted here although exec throws on one, so it has to be replaced
		// by a concrete type before the expression is run.
		bool ok = t->kind == Type::TypeParameterKind || t->kind == Type::FloatKind || t->kind == Type::DoubleKind;
		if(t->kind == Type::IntKind)
		{
			if(!static_cast<const Int&>(*t).is_signed)
				throw ExceptionWithPosition("Unary minus not defined for unsigned type '" + t->toString() + "'.", errorContext(*this));
			ok = true;
		}
		if(t->kind == Type::VectorTypeKind)
		{
			const uint32_t ek = static_cast<const VectorType&>(*t).elem_type->kind;
			// For a vector the element type decides, and it replaces the earlier value of ok.
			ok = ek == Type::FloatKind || ek == Type::DoubleKind || ek == Type::IntKind;
		}
		if(!ok)
			throw ExceptionWithPosition("Type '" + t->toString() + "' does not define unary operator '-'.", errorContext(*this));
		break;
	}
	// The node counts as foldable exactly when its single operand does.
	case PassKind_ConstantFold: can_constant_fold = foldChildIfConstant(expr, context, stack); break;
	default: break;
	}
	stack.pop_back();
}

uint64_t UnaryMinusExpression::getTimeBound(GetTimeBoundParams& params) const { return expr->getTimeBound(params) + 1; }
GetSpaceBoundResults UnaryMinusExpression::getSpaceBound(GetSpaceBoundParams& params) const { return expr->getSpaceBound(params); }

// Relies on the type check below having limited the operand to bool, since the value is cast
// without looking at the type.
ValueRef LogicalNegationExpr::exec(InterpreterState& state) { return new BoolValue(!checkedCast<BoolValue>(expr->exec(state))->value); }

void LogicalNegationExpr::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	stack.push_back(this);
	expr->traverse(context, stack);
	if(context.pass_kind == PassKind_TypeCheck)
	{
		// The type is read after the operand's traversal and tested for null before its kind is
		// used.
		const TypeRef t = expr->type();
		if(t.isNull())
			throw ExceptionWithPosition("Unknown operand type.", errorContext(*this));
		if(t->kind != Type::BoolKind)
			throw ExceptionWithPosition("Type '" + t->toString() + "' does not define logical negation operator '!'.", errorContext(*this));
	}
	else if(context.pass_kind == PassKind_ConstantFold)
		can_constant_fold = foldChildIfConstant(expr, context, stack);
	stack.pop_back();
}

uint64_t LogicalNegationExpr::getTimeBound(GetTimeBoundParams& params) const { return expr->getTimeBound(params) + 1; }
GetSpaceBoundResults LogicalNegationExpr::getSpaceBound(GetSpaceBoundParams& params) const { return expr->getSpaceBound(params); }

} // namespace Virel
