/*
 * Carries the six comparison operators through the compiler passes and the interpreter. Bind
 * rewrites comparisons that need a function, such as those on structures, into a
 * FunctionExpression. For the rest, PromoteLiterals adapts int literals to the other operand,
 * TypeCheck demands equal operand types and ConstantFold works on the operands. exec relies on
 * that equality, since it picks the kind of comparison from the left operand's type alone.
 */
#include "lang/ast/ComparisonExpression.h"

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

ComparisonExpression::ComparisonExpression(const TokenRef& token_, const ASTNodeRef& left_, const ASTNodeRef& right_, const SourceLocation& loc)
	: ASTNode(ComparisonExpressionType, loc), token(token_), a(left_), b(right_) {}

// The result type does not depend on the operands, so it is known even while theirs are still
// null.
TypeRef ComparisonExpression::type() const { return new Bool(); }

void ComparisonExpression::replaceChild(ASTNode* old_child, ASTNodeRef new_child) { replaceOperand(a, b, old_child, new_child); }

ASTNodeRef ComparisonExpression::clone(CloneMap& clone_map)
{
	const ASTNodeRef right = b->clone(clone_map);
	const ASTNodeRef left = a->clone(clone_map);
	return recordClone(clone_map, this, new ComparisonExpression(token, left, right, location));
}

void ComparisonExpression::print(int depth, std::ostream& s) const
{
	printMargin(depth, s);
	s << "Comparison, token = '" << tokenName((int)token->type) << "'\n";
	a->print(depth + 1, s);
	b->print(depth + 1, s);
}

std::string ComparisonExpression::getOperatorText() const
{
	switch(token->type)
	{
	case LEFT_ANGLE_BRACKET_TOKEN: return " < ";
	case RIGHT_ANGLE_BRACKET_TOKEN: return " > ";
	case LESS_EQUAL_TOKEN: return " <= ";
	case GREATER_EQUAL_TOKEN: return " >= ";
	case DOUBLE_EQUALS_TOKEN: return " == ";
	case NOT_EQUALS_TOKEN: return " != ";
	default: throw BaseException("Internal error: invalid comparison token " + std::to_string(token->type) + ".");
	}
}

std::string ComparisonExpression::sourceString() const { return "(" + a->sourceString() + getOperatorText() + b->sourceString() + ")"; }

bool ComparisonExpression::isConstant() const { return a->isConstant() && b->isConstant(); }

// ---- passes and interpreter ----

std::string ComparisonExpression::getOverloadFuncName() const
{
	switch(token->type)
	{
	case LEFT_ANGLE_BRACKET_TOKEN: return "op_lt";
	case RIGHT_ANGLE_BRACKET_TOKEN: return "op_gt";
	case LESS_EQUAL_TOKEN: return "op_lte";
	case GREATER_EQUAL_TOKEN: return "op_gte";
	case DOUBLE_EQUALS_TOKEN: return "op_eq";
	case NOT_EQUALS_TOKEN: return "op_neq";
	default: throw ExceptionWithPosition("Unsupported token type for comparison", errorContext(*this));
	}
}

namespace
{

// IEEE comparisons: every comparison with a NaN is false except !=, which is true.
template <class T> bool compareValues(uint32_t token_type, T x, T y)
{
	switch(token_type)
	{
	case LEFT_ANGLE_BRACKET_TOKEN: return x < y;
	case RIGHT_ANGLE_BRACKET_TOKEN: return x > y;
	case LESS_EQUAL_TOKEN: return x <= y;
	case GREATER_EQUAL_TOKEN: return x >= y;
	case DOUBLE_EQUALS_TOKEN: return x == y;
	default: return x != y;
	}
}

} // namespace

ValueRef ComparisonExpression::exec(InterpreterState& state)
{
	const ValueRef va = a->exec(state);
	const ValueRef vb = b->exec(state);
	const TypeRef ta = a->type();
	const uint32_t op = token->type;
	// The six operator tokens have consecutive ids, so one range test covers them. It must come
	// before compareValues, whose default case would treat a foreign token as !=.
	if(op < LEFT_ANGLE_BRACKET_TOKEN || op > NOT_EQUALS_TOKEN)
		throw ExceptionWithPosition("Unsupported token type for comparison", errorContext(*this));
	if(ta.nonNull())
		switch(ta->kind)
		{
		case Type::FloatKind: return new BoolValue(compareValues(op, checkedCast<FloatValue>(va)->value, checkedCast<FloatValue>(vb)->value));
		case Type::DoubleKind: return new BoolValue(compareValues(op, checkedCast<DoubleValue>(va)->value, checkedCast<DoubleValue>(vb)->value));
		case Type::IntKind:
		{
			const int64_t x = checkedCast<IntValue>(va)->value;
			const int64_t y = checkedCast<IntValue>(vb)->value;
			// Values are held as int64_t whatever their signedness. For an unsigned type, a stored
			// -1 has to compare as 18446744073709551615, so "< 1" is false; the signed comparison
			// would give true.
			if(!static_cast<const Int&>(*ta).is_signed)
				return new BoolValue(compareValues(op, (uint64_t)x, (uint64_t)y));
			return new BoolValue(compareValues(op, x, y));
		}
		// Compared as ints, false is 0 and true is 1, so false < true holds.
		case Type::BoolKind: return new BoolValue(compareValues(op, (int)checkedCast<BoolValue>(va)->value, (int)checkedCast<BoolValue>(vb)->value));
		default: break;
		}
	throw ExceptionWithPosition("ComparisonExpression type invalid!", errorContext(*this));
}

void ComparisonExpression::traverse(PassContext& context, std::vector<ASTNode*>& stack)
{
	stack.push_back(this);
	// The operands are walked first, because each case below works on what the same pass has
	// already done to them, such as types resolved by Bind.
	a->traverse(context, stack);
	b->traverse(context, stack);
	switch(context.pass_kind)
	{
	case PassKind_Bind:
	{
		const TypeRef ta = a->type();
		const TypeRef tb = b->type();
		// An operand type is still unresolved, so the choice of function is put off; if it stays
		// null, TypeCheck reports it.
		if(ta.isNull() || tb.isNull())
			break;
		std::string func_name;
		const uint32_t op = token->type;
		if(ta->kind == Type::StructureTypeKind || tb->kind == Type::StructureTypeKind)
		{
			if(op == DOUBLE_EQUALS_TOKEN || op == NOT_EQUALS_TOKEN)
			{
				const std::string overload = op == DOUBLE_EQUALS_TOKEN ? "op_eq" : "op_neq";
				// An overload declared for exactly these operand types wins over the built-in
				// comparison: s == t calls op_eq if op_eq(S, S) is in the function table, else
				// __compare_equal. The ordering operators have no built-in to fall back on, so
				// they take their op_ name without a lookup.
				const bool has_overload = context.function_table != nullptr && context.function_table->findBySignature(FunctionSignature(overload, { ta, tb })).nonNull();
				func_name = has_overload ? overload : (op == DOUBLE_EQUALS_TOKEN ? "__compare_equal" : "__compare_not_equal");
			}
			else
				func_name = getOverloadFuncName();
		}
		else if(ta->requiresCompareEqualFunction() && (op == DOUBLE_EQUALS_TOKEN || op == NOT_EQUALS_TOKEN))
			func_name = op == DOUBLE_EQUALS_TOKEN ? "__compare_equal" : "__compare_not_equal";
		if(!func_name.empty())
		{
			const ASTNodeRef call = new FunctionExpression(location, func_name, a, b);
			// The call takes over the operands and this node's place in the parent. It is then
			// walked at once, so that it gets its own Bind step in this pass.
			replaceNodeInParent(context, stack, this, call);
			call->traverse(context, stack);
		}
		break;
	}
	// With a float x, x < 2 becomes a float comparison here. Once a literal has changed type, the
	// later promotions find no int literal on that side and leave it alone.
	case PassKind_PromoteLiterals:
		promoteIntLiteralToFloat(a, b, context);
		promoteIntLiteralToDouble(a, b, context);
		promoteIntLiteralTo64Bit(a, b, context);
		break;
	case PassKind_TypeCheck:
	{
		const TypeRef ta = a->type();
		const TypeRef tb = b->type();
		if(ta.isNull() || tb.isNull())
			throw ExceptionWithPosition("Unknown type", errorContext(*this));
		if(typesDiffer(*ta, *tb))
			throw ExceptionWithPosition("Comparison operand types must be the same.  Left operand type: " + ta->toString() + ", right operand type: " +
				tb->toString() + ".", errorContext(*this));
		switch(ta->kind)
		{
		// A type parameter is let through although its concrete type is not known here.
		case Type::TypeParameterKind:
		case Type::IntKind:
		case Type::FloatKind:
		case Type::DoubleKind:
		case Type::BoolKind:
		case Type::ArrayKind:
		case Type::StructureTypeKind:
			break;
		default:
			throw ExceptionWithPosition("Type '" + ta->toString() + "' does not define comparison operators.", errorContext(*this));
		}
		break;
	}
	case PassKind_ConstantFold:
	{
		// Both results are stored before they are combined: writing the calls directly around &&
		// would skip folding b whenever a is not constant. This node itself is folded by its
		// parent, which looks at can_constant_fold.
		const bool fa = foldChildIfConstant(a, context, stack);
		const bool fb = foldChildIfConstant(b, context, stack);
		can_constant_fold = fa && fb;
		break;
	}
	default: break;
	}
	// The cases leave by break, not return, so that this pop matches the push above. A throw skips
	// it, which is why an aborted walk's stack must not be reused as it is.
	stack.pop_back();
}

uint64_t ComparisonExpression::getTimeBound(GetTimeBoundParams& params) const { return a->getTimeBound(params) + b->getTimeBound(params) + 1; }
GetSpaceBoundResults ComparisonExpression::getSpaceBound(GetSpaceBoundParams& params) const
{
	GetSpaceBoundResults r = a->getSpaceBound(params);
	r += b->getSpaceBound(params);
	return r;
}
size_t ComparisonExpression::getCodeComplexity() const { return a->getCodeComplexity() + b->getCodeComplexity() + 1; }

} // namespace Virel
