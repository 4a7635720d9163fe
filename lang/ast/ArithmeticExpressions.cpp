/*
 * Types, checks, folds, interprets and prices the +, - and * nodes of a Virel syntax tree. The
 * three classes are thin: each hands its ArithOp to shared functions, so a rule changed there
 * changes for all three. In a pass, traverse visits the operands first and then runs the step for
 * that pass; exec evaluates both operands and applies the operator to scalars or element by
 * element. The cached expr_type depends on the operands, so traverse clears it before and after
 * its step. The interpreter converts no operand types, which means that overload rewriting and
 * literal promotion have to come before it.
 */
#include "lang/ast/ArithmeticExpressions.h"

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

namespace Virel
{

namespace
{

// The order of the operands does not matter: float with int and int with float both match.
bool isKindPair(const TypeRef& x, const TypeRef& y, uint32_t kind1, uint32_t kind2)
{
	return (x->kind == kind1 && y->kind == kind2) || (x->kind == kind2 && y->kind == kind1);
}

} // namespace

// If the right type is still unknown, the left type is returned all the same. A non-null answer
// therefore does not prove that both operands have types, and checkArithmeticTypes tests each of
// them itself.
TypeRef additiveResultType(const ASTNode& left, const ASTNode& right)
{
	const TypeRef a = left.type();
	const TypeRef b = right.type();
	if(a.nonNull() && b.nonNull())
	{
		if(isKindPair(a, b, Type::FloatKind, Type::IntKind))
			return new Float();
		if(isKindPair(a, b, Type::DoubleKind, Type::IntKind))
			return new Double();
	}
	return a;
}

// Matches by pointer identity and changes one slot at most: the left one wins if both hold the
// same node, and an old_child found in neither leaves the operands as they are.
void replaceOperand(ASTNodeRef& a, ASTNodeRef& b, ASTNode* old_child, const ASTNodeRef& new_child)
{
	if(a.getPointer() == old_child)
		a = new_child;
	else if(b.getPointer() == old_child)
		b = new_child;
}

void printBinary(int depth, std::ostream& s, const char* title, const ASTNode& a, const ASTNode& b)
{
	printMargin(depth, s);
	s << title << "\n";
	a.print(depth + 1, s);
	b.print(depth + 1, s);
}

// AdditionExpression

AdditionExpression::AdditionExpression(const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc)
	: ASTNode(AdditionExpressionType, loc), a(left_), b(right_) {}

TypeRef AdditionExpression::type() const
{
	if(expr_type.isNull())
		expr_type = additiveResultType(*a, *b);
	return expr_type;
}

void AdditionExpression::replaceChild(ASTNode* old_child, ASTNodeRef new_child) { replaceOperand(a, b, old_child, new_child); }

// The copy starts with an empty type cache and can_constant_fold false, so it works out its own
// type from the copied operands.
ASTNodeRef AdditionExpression::clone(CloneMap& clone_map)
{
	const ASTNodeRef right = b->clone(clone_map);
	const ASTNodeRef left = a->clone(clone_map);
	return recordClone(clone_map, this, new AdditionExpression(left, right, location));
}

void AdditionExpression::print(int depth, std::ostream& s) const { printBinary(depth, s, "Addition Expression", *a, *b); }
// The brackets keep the grouping of the tree without any precedence rules: a sum as the left
// operand of a product prints as ((a + b) * c).
std::string AdditionExpression::sourceString() const { return "(" + a->sourceString() + " + " + b->sourceString() + ")"; }
bool AdditionExpression::isConstant() const { return a->isConstant() && b->isConstant(); }
size_t AdditionExpression::getCodeComplexity() const { return a->getCodeComplexity() + b->getCodeComplexity() + 1; }

// SubtractionExpression

SubtractionExpression::SubtractionExpression(const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc)
	: ASTNode(SubtractionExpressionType, loc), a(left_), b(right_) {}

TypeRef SubtractionExpression::type() const
{
	if(expr_type.isNull())
		expr_type = additiveResultType(*a, *b);
	return expr_type;
}

void SubtractionExpression::replaceChild(ASTNode* old_child, ASTNodeRef new_child) { replaceOperand(a, b, old_child, new_child); }

ASTNodeRef SubtractionExpression::clone(CloneMap& clone_map)
{
	const ASTNodeRef right = b->clone(clone_map);
	const ASTNodeRef left = a->clone(clone_map);
	return recordClone(clone_map, this, new SubtractionExpression(left, right, location));
}

void SubtractionExpression::print(int depth, std::ostream& s) const { printBinary(depth, s, "Subtraction Expression", *a, *b); }
std::string SubtractionExpression::sourceString() const { return "(" + a->sourceString() + " - " + b->sourceString() + ")"; }
bool SubtractionExpression::isConstant() const { return a->isConstant() && b->isConstant(); }
size_t SubtractionExpression::getCodeComplexity() const { return a->getCodeComplexity() + b->getCodeComplexity() + 1; }

// MulExpression

MulExpression::MulExpression(const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc)
	: ASTNode(MulExpressionType, loc), a(left_), b(right_) {}

TypeRef MulExpression::type() const
{
	if(expr_type.isNull())
	{
		const TypeRef left = a->type();
		const TypeRef right = b->type();
		// Vectors are looked for first because additiveResultType would answer with the left type:
		// a float times a vector of floats has to give the vector, not the float.
		if(left.nonNull() && left->kind == Type::VectorTypeKind)
			expr_type = left;
		else if(right.nonNull() && right->kind == Type::VectorTypeKind)
			expr_type = right;
		else
			expr_type = additiveResultType(*a, *b);
	}
	return expr_type;
}

void MulExpression::replaceChild(ASTNode* old_child, ASTNodeRef new_child) { replaceOperand(a, b, old_child, new_child); }

ASTNodeRef MulExpression::clone(CloneMap& clone_map)
{
	const ASTNodeRef right = b->clone(clone_map);
	const ASTNodeRef left = a->clone(clone_map);
	return recordClone(clone_map, this, new MulExpression(left, right, location));
}

void MulExpression::print(int depth, std::ostream& s) const { printBinary(depth, s, "Mul Expression", *a, *b); }
std::string MulExpression::sourceString() const { return "(" + a->sourceString() + " * " + b->sourceString() + ")"; }
bool MulExpression::isConstant() const { return a->isConstant() && b->isConstant(); }
size_t MulExpression::getCodeComplexity() const { return a->getCodeComplexity() + b->getCodeComplexity() + 1; }

// ---- passes and interpreter ----

namespace
{

// overloadName, applyReal and applyInt treat whatever is neither add nor subtract as a
// multiplication, so a fourth operator needs a change in each of them.
enum ArithOp
{
	ArithAdd,
	ArithSub,
	ArithMul
};

const char* overloadName(ArithOp op) { return op == ArithAdd ? "op_add" : (op == ArithSub ? "op_sub" : "op_mul"); }

template <class T> T applyReal(ArithOp op, T x, T y) { return op == ArithAdd ? x + y : (op == ArithSub ? x - y : x * y); }

// Wrapping 64-bit arithmetic, then narrowed to the result's int type.
int64_t applyInt(ArithOp op, int64_t x, int64_t y, const Int& t)
{
	// Signed overflow is undefined in C++, while unsigned arithmetic wraps and yields the same low
	// 64 bits. For example, 2 - 3 gives 2^64 - 1 here, which reads as -1 once cast back.
	const uint64_t ux = (uint64_t)x, uy = (uint64_t)y;
	const uint64_t r = op == ArithAdd ? ux + uy : (op == ArithSub ? ux - uy : ux * uy);
	return narrowInt((int64_t)r, t);
}

// Both values must already have the class that elem_type calls for. The default branch takes the
// type to be an Int, which holds because execBinaryArithmetic lets only float, double and int
// elements through. An int result takes its signedness from the left value.
ValueRef applyScalar(ArithOp op, const Type& elem_type, const ValueRef& x, const ValueRef& y)
{
	switch(elem_type.kind)
	{
	case Type::FloatKind: return new FloatValue(applyReal(op, checkedCast<FloatValue>(x)->value, checkedCast<FloatValue>(y)->value));
	case Type::DoubleKind: return new DoubleValue(applyReal(op, checkedCast<DoubleValue>(x)->value, checkedCast<DoubleValue>(y)->value));
	default:
	{
		const IntValue* ix = checkedCast<IntValue>(x);
		const IntValue* iy = checkedCast<IntValue>(y);
		return new IntValue(applyInt(op, ix->value, iy->value, static_cast<const Int&>(elem_type)), ix->is_signed);
	}
	}
}

// These are the kinds that applyScalar can handle; a kind added here needs its own case there, or
// it would be cast to Int.
bool isArithElemKind(uint32_t kind) { return kind == Type::FloatKind || kind == Type::DoubleKind || kind == Type::IntKind; }

// Handles scalar with scalar, scalar with vector, vector with vector and vector with scalar. Mixed
// shapes are accepted for every operator here; it is checkArithmeticTypes that allows them for *
// alone.
ValueRef execBinaryArithmetic(ASTNode& left, ASTNode& right, InterpreterState& state, ArithOp op, const ASTNode& node)
{
	// These handles keep both values alive while the code below works with plain pointers and
	// references into them.
	const ValueRef a = left.exec(state);
	const ValueRef b = right.exec(state);
	const TypeRef ta = left.type();
	const TypeRef tb = right.type();
	if(ta.isNull() || tb.isNull())
		throw ExceptionWithPosition("expression type invalid!", errorContext(node));

	if(isArithElemKind(ta->kind))
	{
		if(tb->kind == Type::VectorTypeKind)
		{
			const VectorType& vt = static_cast<const VectorType&>(*tb);
			if(typesDiffer(*vt.elem_type, *ta))
				throw ExceptionWithPosition("Invalid types to binary op.", errorContext(node));
			std::vector<ValueRef> elems;
			// The scalar stays on the left for each element, so the operand order is kept: 2 * [1,
			// 2, 3] gives [2, 4, 6].
			for(const ValueRef& e : checkedCast<VectorValue>(b)->e)
				elems.push_back(applyScalar(op, *ta, a, e));
			return new VectorValue(elems);
		}
		// A float with an int is refused even though type() answers float for that pair. An
		// expression such as x + 1 with a float x gets this far only if PromoteLiterals has turned
		// the 1 into a float.
		if(typesDiffer(*ta, *tb))
			throw ExceptionWithPosition("Invalid types to binary op.", errorContext(node));
		return applyScalar(op, *ta, a, b);
	}
	if(ta->kind == Type::VectorTypeKind)
	{
		const VectorType& vt = static_cast<const VectorType&>(*ta);
		// Tested before any element is touched, since applyScalar would treat an unsupported
		// element kind as an int.
		if(!isArithElemKind(vt.elem_type->kind))
			throw ExceptionWithPosition("expression vector field type invalid!", errorContext(node));
		const std::vector<ValueRef>& ea = checkedCast<VectorValue>(a)->e;
		std::vector<ValueRef> elems;
		if(tb->kind == Type::VectorTypeKind)
		{
			if(typesDiffer(*ta, *tb))
				throw ExceptionWithPosition("Invalid types to binary op.", errorContext(node));
			const std::vector<ValueRef>& eb = checkedCast<VectorValue>(b)->e;
			// The loop below runs to the length of ea, so a shorter eb would be read past its end.
			if(ea.size() != eb.size())
				throw ExceptionWithPosition("Invalid types to binary op.", errorContext(node));
			for(size_t i = 0; i < ea.size(); ++i)
				elems.push_back(applyScalar(op, *vt.elem_type, ea[i], eb[i]));
		}
		else
		{
			if(typesDiffer(*vt.elem_type, *tb))
				throw ExceptionWithPosition("Invalid types to binary op.", errorContext(node));
			for(const ValueRef& e : ea)
				elems.push_back(applyScalar(op, *vt.elem_type, e, b));
		}
		return new VectorValue(elems);
	}
	throw ExceptionWithPosition("expression type invalid!", errorContext(node));
}

// TypeCheck of + and - (additive) and * (multiplicative).
void checkArithmeticTypes(const ASTNode& node, const ASTNode& a, const ASTNode& b, const char* prefix, bool is_mul)
{
	// Expects to run after literal promotion, because it converts nothing: a float and an int
	// operand give the node type float, yet they fail the comparison of operand types. Operands
	// that pass are either of equal type or, for * alone, a vector and a scalar of exactly its
	// element type.
	const TypeRef t = node.type();
	const TypeRef ta = a.type();
	const TypeRef tb = b.type();
	if(t.isNull() || ta.isNull() || tb.isNull())
		throw ExceptionWithPosition("Unknown operand type.", errorContext(node));
	// The prefix ends with an opening quote, which is closed here after the first type name. The
	// two messages differ only in the final full stop.
	const std::string m1 = std::string(prefix) + ta->toString() + "' and '" + tb->toString() + "'";
	const std::string m2 = m1 + ".";
	const auto fail = [&node](const std::string& m) { throw ExceptionWithPosition(m, errorContext(node)); };
	// For a type parameter only the equality of the operand types is checked; whether the actual
	// type has the operator is not decided in this branch.
	if(t->kind == Type::TypeParameterKind || isArithElemKind(t->kind))
	{
		if(typesDiffer(*ta, *tb))
			fail(m1);
		return;
	}
	const bool va = ta->kind == Type::VectorTypeKind, vb = tb->kind == Type::VectorTypeKind;
	// Two vectors follow the same rule under all three operators, as multiplication of vectors
	// works element by element too.
	if(!is_mul || (va && vb))
	{
		if(!va || !vb)
			fail(m2);
		if(typesDiffer(*ta, *tb))
			fail(m1);
		if(!isArithElemKind(static_cast<const VectorType&>(*ta).elem_type->kind))
			fail(m1);
		return;
	}
	if(va && typesEqual(*tb, *static_cast<const VectorType&>(*ta).elem_type))
	{
		if(!isArithElemKind(tb->kind))
			fail(m1);
		return;
	}
	if(vb && typesEqual(*ta, *static_cast<const VectorType&>(*tb).elem_type))
	{
		if(!isArithElemKind(ta->kind))
			fail(m1);
		return;
	}
	// Reached only by *, when the operands are not two vectors and no scalar matches the element
	// type of a vector on the other side.
	fail(m2);
}

// A template because the three node classes share no base that holds a, b and expr_type. The node
// is on top of the stack while its operands are traversed and while its own step runs, so the pop
// at the end has to match the push.
template <class Node> void traverseArithmetic(Node& node, ArithOp op, const char* prefix, PassContext& context, std::vector<ASTNode*>& stack)
{
	stack.push_back(&node);
	node.a->traverse(context, stack);
	node.b->traverse(context, stack);
	// The operands' types may have changed since the type was last worked out (a binding, a promoted literal or
	// let value, a folded operand).
	node.expr_type = nullptr;
	switch(context.pass_kind)
	{
	// The operands have been traversed by now, so the rewrite sees them after their own Bind step.
	case PassKind_Bind: rewriteBinaryOperatorToOverloadCall(node, node.a, node.b, overloadName(op), context, stack); break;
	case PassKind_PromoteLiterals:
		promoteIntLiteralToFloat(node.a, node.b, context);
		promoteIntLiteralToDouble(node.a, node.b, context);
		node.expr_type = nullptr;
		break;
	case PassKind_TypeCheck: checkArithmeticTypes(node, *node.a, *node.b, prefix, op == ArithMul); break;
	case PassKind_ConstantFold:
	{
		// Two separate locals make sure that both operands are tried. Joining the calls with &&
		// would skip the right one whenever the left is not constant, and x + (2 * 3) would keep
		// its product.
		const bool fa = foldChildIfConstant(node.a, context, stack);
		const bool fb = foldChildIfConstant(node.b, context, stack);
		// This only marks the node; replacing it is left to the parent, which holds the reference
		// to it.
		node.can_constant_fold = fa && fb;
		break;
	}
	default: break;
	}
	// The step above may have cached a type, as the type check does, or swapped an operand, so the
	// next call of type() has to work it out again.
	node.expr_type = nullptr;
	stack.pop_back();
}

// A vector operation counts once per element: with a scalar cost of 1, adding two vectors of 4
// elements costs 4. An unknown type is priced as a scalar.
uint64_t ownArithmeticCost(const TypeRef& t, uint64_t scalar_cost)
{
	if(t.nonNull() && t->kind == Type::VectorTypeKind)
		return scalar_cost * static_cast<const VectorType&>(*t).num_elems;
	return scalar_cost;
}

} // namespace

// Stack bytes are added up, not shared between the operands, which keeps the result an upper
// bound: operands needing 16 and 32 bytes give 48. The node adds nothing of its own.
GetSpaceBoundResults sumOfSpaceBounds(const ASTNode& a, const ASTNode& b, GetSpaceBoundParams& params)
{
	GetSpaceBoundResults r = a.getSpaceBound(params);
	r += b.getSpaceBound(params);
	return r;
}

ValueRef AdditionExpression::exec(InterpreterState& state) { return execBinaryArithmetic(*a, *b, state, ArithAdd, *this); }
ValueRef SubtractionExpression::exec(InterpreterState& state) { return execBinaryArithmetic(*a, *b, state, ArithSub, *this); }
ValueRef MulExpression::exec(InterpreterState& state) { return execBinaryArithmetic(*a, *b, state, ArithMul, *this); }

void AdditionExpression::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	traverseArithmetic(*this, ArithAdd, "AdditionExpression: Binary operator '+' not defined for types '", context, stack);
}
void SubtractionExpression::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	traverseArithmetic(*this, ArithSub, "SubtractionExpression: Binary operator '-' not defined for types '", context, stack);
}
void MulExpression::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	traverseArithmetic(*this, ArithMul, "MulExpression: Binary operator '*' not defined for types '", context, stack);
}

// For operand bounds of 1 and 1 and a result vector of 4 elements this gives 1 + 1 + 4 = 6.
uint64_t AdditionExpression::getTimeBound(GetTimeBoundParams& params) const { return a->getTimeBound(params) + b->getTimeBound(params) + ownArithmeticCost(type(), 1); }
uint64_t SubtractionExpression::getTimeBound(GetTimeBoundParams& params) const { return a->getTimeBound(params) + b->getTimeBound(params) + ownArithmeticCost(type(), 1); }
uint64_t MulExpression::getTimeBound(GetTimeBoundParams& params) const { return a->getTimeBound(params) + b->getTimeBound(params) + ownArithmeticCost(type(), 1); }
GetSpaceBoundResults AdditionExpression::getSpaceBound(GetSpaceBoundParams& params) const { return sumOfSpaceBounds(*a, *b, params); }
GetSpaceBoundResults SubtractionExpression::getSpaceBound(GetSpaceBoundParams& params) const { return sumOfSpaceBounds(*a, *b, params); }
GetSpaceBoundResults MulExpression::getSpaceBound(GetSpaceBoundParams& params) const { return sumOfSpaceBounds(*a, *b, params); }

} // namespace Virel
