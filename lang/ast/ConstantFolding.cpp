/*
 * Replaces constant subtrees by literals and adapts int literals to the type of their
 * surroundings. A node hands each child to foldChildIfConstant; shouldFold decides with a trial
 * type check, foldExpression runs the interpreter, and makeLiteralFromValue turns the resulting
 * value back into nodes, which take the child's place. The promotion functions work on single
 * literals instead and refuse values that would change in the conversion. Both halves report a
 * replacement through context.tree_changed.
 */
#include "lang/ast/ConstantFolding.h"

#include "lang/ast/BracketLiterals.h"
#include "lang/ast/IntArithmetic.h"
#include "lang/ast/ScalarLiterals.h"
#include "lang/vm/FunctionDefinition.h"
#include "lang/vm/FunctionExpression.h"
#include "lang/vm/InterpreterState.h"

#include <new>
#include <stdexcept>

namespace Virel
{

namespace
{

// The node type that counts as the literal of a value of the type kind; -1 for kinds that are never folded.
int literalNodeTypeOf(uint32_t kind)
{
	switch(kind)
	{
	case Type::FloatKind: return FloatLiteralType;
	case Type::DoubleKind: return DoubleLiteralType;
	case Type::IntKind: return IntLiteralType;
	case Type::BoolKind: return BoolLiteralType;
	case Type::VectorTypeKind: return VectorLiteralType;
	case Type::ArrayKind: return ArrayLiteralType;
	// shouldFold refuses tuples, but this entry still lets a tuple literal count as a constant
	// child in foldChildIfConstant.
	case Type::TupleTypeKind: return TupleLiteralType;
	case Type::StructureTypeKind: return FunctionExpressionType;
	default: return -1;
	}
}

bool isLiteralFormOf(const ASTNode& node, const Type& t)
{
	const int lit = literalNodeTypeOf(t.kind);
	if(lit < 0)
		return false;
	if(t.kind == Type::ArrayKind && node.node_type == VariableType)
		return true; // A variable bound to a constant array stays a reference to it.
	// The literal of a structure is a call of its constructor, recognised by name: for a structure
	// S, S(1, 2) is already in literal form, while f(1) returning an S is not.
	if(t.kind == Type::StructureTypeKind)
		return node.node_type == FunctionExpressionType && static_cast<const FunctionExpression&>(node).static_function_name == static_cast<const StructureType&>(t).name;
	return (int)node.node_type == lit;
}

// The bounds are -2^63 and 2^63, both exact as doubles. The upper one is excluded because 2^63 is
// one more than the largest int64_t. NaN fails both tests.
bool fitsInt64(double d) { return d >= -9223372036854775808.0 && d < 9223372036854775808.0; }

} // namespace

bool survivesFloatRoundTrip(int64_t v)
{
	const float f = (float)v;
	// The range test must come first: the largest int64_t rounds up to 2^63 as a float, and
	// casting that back is undefined. 16777216 survives, while 16777217 comes back as 16777216 and
	// does not.
	return fitsInt64(f) && (int64_t)f == v;
}

bool survivesDoubleRoundTrip(int64_t v)
{
	const double d = (double)v;
	// Doubles are exact up to 2^53, so 9007199254740992 survives and 9007199254740993 does not.
	return fitsInt64(d) && (int64_t)d == v;
}

bool foldChildIfConstant(ASTNodeRef& child, PassContext& context, std::vector<ASTNode*>& stack)
{
	if(child.isNull())
		return false;
	if(shouldFold(*child, context))
	{
		try
		{
			// child is assigned only after the whole literal has been built, so a throw leaves the
			// old subtree in place.
			const ASTNodeRef literal = foldExpression(*child, context, stack);
			child = literal;
			context.tree_changed = true;
			return true;
		}
		catch(EvaluationLimitExcep&)
		{
			// This handler must stay ahead of the general one, which would turn an exhausted
			// budget into a plain "not constant".
			throw;
		}
		catch(BaseException&)
		{
			return false; // Left for the type check or run time to report.
		}
	}
	TypeRef t;
	try
	{
		t = child->type();
	}
	catch(BaseException&)
	{
		return false; // A type error of the child is the type check's to report.
	}
	// Nothing was folded, but a child that is already a literal, such as the 3 in 3 + 4, must
	// still count as constant or its parent could not fold.
	return t.nonNull() && isLiteralFormOf(*child, *t) && child->can_constant_fold;
}

bool shouldFold(ASTNode& node, PassContext& context)
{
	// The flag is tested first because it is cheap; the type check below walks the whole subtree.
	if(!node.can_constant_fold)
		return false;
	if(!isWellTyped(node))
		return false;
	TypeRef t;
	try
	{
		t = node.type();
	}
	catch(BaseException&)
	{
		return false;
	}
	if(t.isNull() || literalNodeTypeOf(t->kind) < 0)
		return false;
	if(t->kind == Type::TupleTypeKind)
		return false; // Tuple values have no literal.
	// Folding a literal into an equal literal would set tree_changed on every walk, so a caller
	// repeating passes until nothing changes would not finish.
	return !isLiteralFormOf(node, *t);
}

bool isWellTyped(ASTNode& node)
{
	try
	{
		// The trial check has its own context and stack, so a throw halfway leaves the caller's
		// ancestor stack untouched.
		PassContext context(PassKind_TypeCheck);
		std::vector<ASTNode*> stack;
		node.traverse(context, stack);
		return true;
	}
	catch(BaseException&)
	{
		return false;
	}
}

ASTNodeRef foldExpression(ASTNode& node, PassContext& context, std::vector<ASTNode*>& stack)
{
	ValueRef v;
	try
	{
		InterpreterState state;
		v = node.exec(state);
	}
	catch(const std::bad_alloc&)
	{
		// Running out of memory is reported as an exhausted budget, so that foldChildIfConstant
		// passes it on instead of treating the node as not constant.
		throw EvaluationLimitExcep("Compile-time evaluation ran out of memory.", errorContext(node));
	}
	catch(const std::length_error&)
	{
		throw EvaluationLimitExcep("Compile-time evaluation ran out of memory.", errorContext(node));
	}
	const TypeRef t = node.type();
	if(t.isNull())
		throw ExceptionWithPosition("Internal error: Expression type was null during constant folding.", errorContext(node));
	const ASTNodeRef lit = makeLiteralFromValue(v, node.location, t, context, stack);
	// The value keeps the type of the expression it replaces, so that folding never makes a program type-check
	// that would not type-check unfolded.
	if(lit->node_type == IntLiteralType)
		static_cast<IntLiteral&>(*lit).promotable = false;
	return lit;
}

ASTNodeRef makeLiteralFromValue(const ValueRef& v, const SourceLocation& loc, const TypeRef& t, PassContext& context, std::vector<ASTNode*>& stack)
{
	if(v.isNull())
		throw BaseException("invalid type");
	ASTNodeRef lit;
	switch(v->value_kind)
	{
	case Value::IntValueKind:
		// Where value and type disagree, lit stays null and the test after the switch throws; the
		// other cases follow the same pattern.
		if(t->kind == Type::IntKind)
			lit = new IntLiteral(static_cast<const IntValue&>(*v).value, static_cast<const Int&>(*t).num_bits, static_cast<const IntValue&>(*v).is_signed, loc);
		break;
	case Value::FloatValueKind:
		if(t->kind == Type::FloatKind)
			lit = new FloatLiteral(static_cast<const FloatValue&>(*v).value, loc);
		break;
	case Value::DoubleValueKind:
		if(t->kind == Type::DoubleKind)
			lit = new DoubleLiteral(static_cast<const DoubleValue&>(*v).value, loc);
		break;
	case Value::BoolValueKind:
		if(t->kind == Type::BoolKind)
			lit = new BoolLiteral(static_cast<const BoolValue&>(*v).value, loc);
		break;
	case Value::VectorValueKind:
		if(t->kind == Type::VectorTypeKind)
		{
			std::vector<ASTNodeRef> elems;
			for(const ValueRef& e : static_cast<const VectorValue&>(*v).e)
				elems.push_back(makeLiteralFromValue(e, loc, static_cast<const VectorType&>(*t).elem_type, context, stack));
			// The elements are written out without a repeat count: a value of three sevens becomes
			// [7, 7, 7]v, even if the source said [7]v3.
			lit = new VectorLiteral(elems, loc, false, 0);
		}
		break;
	case Value::ArrayValueKind:
		if(t->kind == Type::ArrayKind)
		{
			std::vector<ASTNodeRef> elems;
			for(const ValueRef& e : static_cast<const ArrayValue&>(*v).e)
				elems.push_back(makeLiteralFromValue(e, loc, static_cast<const Array&>(*t).elem_type, context, stack));
			lit = new ArrayLiteral(elems, loc, false, 0);
		}
		break;
	case Value::StructureValueKind:
		if(t->kind == Type::StructureTypeKind)
		{
			const StructureType& struct_type = static_cast<const StructureType&>(*t);
			const StructureValue& struct_val = static_cast<const StructureValue&>(*v);
			// The loop below indexes component_types by field number, so the counts must match.
			if(struct_val.fields.size() != struct_type.component_types.size())
				throw BaseException("invalid type");
			FunctionExpression* call = new FunctionExpression(loc);
			// lit takes hold of the call before the recursive calls below, which can throw;
			// otherwise the node would leak.
			lit = call;
			call->static_function_name = struct_type.name;
			for(size_t i = 0; i < struct_val.fields.size(); ++i)
				call->argument_expressions.push_back(makeLiteralFromValue(struct_val.fields[i], loc, struct_type.component_types[i], context, stack));
			// The constructor call is created outside any Bind pass, so it gets a Bind walk here,
			// with the caller's function table, enclosing functions and ancestors.
			PassContext bind_context(PassKind_Bind, context.function_table);
			bind_context.func_def_stack = context.func_def_stack;
			call->traverse(bind_context, stack);
		}
		break;
	default:
		break;
	}
	if(lit.isNull())
		throw BaseException("invalid type");
	// Without this flag, foldChildIfConstant would not count the new literal as constant on a
	// later walk.
	lit->can_constant_fold = true;
	return lit;
}

bool promoteNodeToFloat(ASTNodeRef& node, PassContext& context)
{
	if(node->node_type != IntLiteralType)
		return false;
	const IntLiteral& lit = static_cast<const IntLiteral&>(*node);
	if(!lit.promotable)
		return false;
	// A value that would change stays an int literal: 16777217 beside a float is left for the type
	// check to judge.
	if(!survivesFloatRoundTrip(lit.value))
		return false;
	// lit refers into the node being replaced, so it must not be used after this assignment.
	node = new FloatLiteral((float)lit.value, lit.location);
	context.tree_changed = true;
	return true;
}

bool promoteNodeToDouble(ASTNodeRef& node, PassContext& context)
{
	if(node->node_type != IntLiteralType)
		return false;
	const IntLiteral& lit = static_cast<const IntLiteral&>(*node);
	if(!lit.promotable)
		return false;
	if(!survivesDoubleRoundTrip(lit.value))
		return false;
	node = new DoubleLiteral((double)lit.value, lit.location);
	context.tree_changed = true;
	return true;
}

void promoteIntLiteralToFloat(ASTNodeRef& a, ASTNodeRef& b, PassContext& context)
{
	// Both types are read before anything is replaced. At most one promotion can succeed, since
	// one operand must be a float and the other an int literal.
	const TypeRef ta = a->type();
	const TypeRef tb = b->type();
	if(ta.nonNull() && ta->kind == Type::FloatKind)
		promoteNodeToFloat(b, context);
	if(tb.nonNull() && tb->kind == Type::FloatKind)
		promoteNodeToFloat(a, context);
}

void promoteIntLiteralToDouble(ASTNodeRef& a, ASTNodeRef& b, PassContext& context)
{
	const TypeRef ta = a->type();
	const TypeRef tb = b->type();
	if(ta.nonNull() && ta->kind == Type::DoubleKind)
		promoteNodeToDouble(b, context);
	if(tb.nonNull() && tb->kind == Type::DoubleKind)
		promoteNodeToDouble(a, context);
}

void promoteIntLiteralTo64Bit(ASTNodeRef& a, ASTNodeRef& b, PassContext& context)
{
	const TypeRef type_a = a->type();
	const TypeRef type_b = b->type();
	const Int* ta = asIntType(type_a);
	const Int* tb = asIntType(type_b);
	if(ta == nullptr || tb == nullptr)
		return;
	// Only the width changes; value and signedness are kept. A 32-bit operand that is not a
	// literal is left alone, so no conversion is added to the program.
	if(ta->num_bits == 64 && tb->num_bits == 32 && b->node_type == IntLiteralType && static_cast<const IntLiteral&>(*b).promotable)
	{
		const IntLiteral& lit = static_cast<const IntLiteral&>(*b);
		b = new IntLiteral(lit.value, 64, lit.is_signed, lit.location);
		context.tree_changed = true;
	}
	else if(tb->num_bits == 64 && ta->num_bits == 32 && a->node_type == IntLiteralType && static_cast<const IntLiteral&>(*a).promotable)
	{
		const IntLiteral& lit = static_cast<const IntLiteral&>(*a);
		a = new IntLiteral(lit.value, 64, lit.is_signed, lit.location);
		context.tree_changed = true;
	}
}

void promoteIfBranchToFloat(ASTNodeRef& branch, PassContext& context)
{
	// Outside a function there is no return type to adapt to. Inside nested ones the innermost
	// counts: if it is declared to return float, a branch 1 becomes the float literal 1.
	if(context.func_def_stack.empty())
		return;
	const TypeRef ret = context.func_def_stack.back()->declared_return_type;
	if(ret.nonNull() && ret->kind == Type::FloatKind)
		promoteNodeToFloat(branch, context);
}

void promoteIfBranchToDouble(ASTNodeRef& branch, PassContext& context)
{
	if(context.func_def_stack.empty())
		return;
	// A function without a declared return type gives null here, and the branch keeps its int
	// type.
	const TypeRef ret = context.func_def_stack.back()->declared_return_type;
	if(ret.nonNull() && ret->kind == Type::DoubleKind)
		promoteNodeToDouble(branch, context);
}

bool isFloatAndIntPair(const ASTNode& a, const ASTNode& b)
{
	const TypeRef ta = a.type();
	const TypeRef tb = b.type();
	if(ta.isNull() || tb.isNull())
		return false;
	return (ta->kind == Type::FloatKind && tb->kind == Type::IntKind) || (ta->kind == Type::IntKind && tb->kind == Type::FloatKind);
}

bool isDoubleAndIntPair(const ASTNode& a, const ASTNode& b)
{
	const TypeRef ta = a.type();
	const TypeRef tb = b.type();
	if(ta.isNull() || tb.isNull())
		return false;
	// One side must be an int: a float beside a double gives false, as do two doubles.
	return (ta->kind == Type::DoubleKind && tb->kind == Type::IntKind) || (ta->kind == Type::IntKind && tb->kind == Type::DoubleKind);
}

} // namespace Virel
