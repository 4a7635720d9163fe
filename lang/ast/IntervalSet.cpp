/*
 * Works out which values an int expression can take at a point of the program, so that divisions
 * and index accesses can be proven valid. rangeOfIndexExpression() starts from the full range of
 * the type and walks outwards through the enclosing if expressions, applying each condition it
 * understands. Comparisons go through rangeFromComparison(), which turns them into intervals and
 * intersects these with the range so far. A condition that is not understood leaves the range as
 * it is, which is wider than needed but still correct. Unsigned 64-bit comparisons take a detour
 * through flipSignBit(), because the intervals are ordered as signed numbers.
 */
#include "lang/ast/IntervalSet.h"

#include "lang/ast/BooleanExpressions.h"
#include "lang/ast/ComparisonExpression.h"
#include "lang/ast/IfExpression.h"
#include "lang/ast/Variable.h"
#include "lang/frontend/Token.h"
#include "lang/vm/FunctionDefinition.h"
#include "lang/vm/FunctionExpression.h"
#include "lang/vm/InterpreterState.h"
#include <algorithm>
#include <limits>

namespace Virel
{

namespace
{

const int64_t MIN64 = std::numeric_limits<int64_t>::min();
const int64_t MAX64 = std::numeric_limits<int64_t>::max();

struct IntervalEvent
{
	int64_t value;
	bool is_start;
	int set_index; // 0 for the first set, 1 for the second.
};

bool eventLess(const IntervalEvent& x, const IntervalEvent& y)
{
	if(x.value != y.value)
		return x.value < y.value;
	if(x.is_start != y.is_start)
		return x.is_start; // Starts before ends, so touching intervals share their common value.
	return x.set_index < y.set_index;
}

void addEvents(const IntervalSet& s, int set_index, std::vector<IntervalEvent>& events)
{
	for(const Interval& interval : s.intervals)
	{
		// A reversed interval such as [0, -1] means no value. Its end would sort before its start
		// and confuse the sweep.
		if(interval.lo > interval.hi)
			continue;
		events.push_back(IntervalEvent{ interval.lo, true, set_index });
		events.push_back(IntervalEvent{ interval.hi, false, set_index });
	}
}

// Flips the sign bit of every value: maps unsigned order onto signed order and back (an involution).
IntervalSet flipSignBit(const IntervalSet& s)
{
	IntervalSet result;
	for(const Interval& interval : s.intervals)
	{
		// An interval that crosses from -1 to 0 is not contiguous in the other order and must be
		// split: [-1, 1] becomes [MAX64, MAX64] and [MIN64, MIN64 + 1].
		if(interval.lo < 0 && interval.hi >= 0)
		{
			result.intervals.push_back(Interval(interval.lo ^ MIN64, MAX64));
			result.intervals.push_back(Interval(MIN64, interval.hi ^ MIN64));
		}
		else
			result.intervals.push_back(Interval(interval.lo ^ MIN64, interval.hi ^ MIN64));
	}
	// The flip moves negative values above the others, so ascending order has to be restored.
	std::sort(result.intervals.begin(), result.intervals.end(), [](const Interval& x, const Interval& y) { return x.lo < y.lo; });
	return result;
}

// The node's type when it is an int; `holder` keeps it alive.
const Int* intTypeOf(const ASTNode& e, TypeRef& holder)
{
	holder = e.type();
	if(holder.isNull() || holder->kind != Type::IntKind)
		return nullptr;
	return static_cast<const Int*>(holder.getPointer());
}

} // namespace

bool IntervalSet::contains(int64_t v) const
{
	// An empty set contains no value, so a check that asks for a forbidden value passes at an
	// unreachable point.
	for(const Interval& interval : intervals)
		if(interval.contains(v))
			return true;
	return false;
}

IntervalSet intersectIntervals(const IntervalSet& a, const IntervalSet& b)
{
	std::vector<IntervalEvent> events;
	addEvents(a, 0, events);
	addEvents(b, 1, events);
	std::sort(events.begin(), events.end(), eventLess);

	IntervalSet result;
	// One flag per set is enough because the intervals within a set are disjoint.
	bool inside[2] = { false, false };
	int64_t current_start = 0;
	for(const IntervalEvent& event : events)
	{
		const int other = 1 - event.set_index;
		if(event.is_start)
		{
			inside[event.set_index] = true;
			// Events come in ascending order, so the later of the two starts is the low end of the
			// overlap. For [0, 9] and [5, 20] the start at 5 is recorded and the end at 9 closes
			// [5, 9]; [0, 5] and [5, 9] give [5, 5].
			if(inside[other])
				current_start = event.value;
		}
		else
		{
			if(inside[other])
				result.intervals.push_back(Interval(current_start, event.value));
			inside[event.set_index] = false;
		}
	}
	return result;
}

IntervalSet complementOfValue(int64_t v)
{
	IntervalSet s;
	// The two extreme values are handled apart because v - 1 or v + 1 would overflow. For v = 0
	// the result is [MIN64, -1] and [1, MAX64].
	if(v == MIN64)
		s.intervals.push_back(Interval(MIN64 + 1, MAX64));
	else if(v == MAX64)
		s.intervals.push_back(Interval(MIN64, MAX64 - 1));
	else
	{
		s.intervals.push_back(Interval(MIN64, v - 1));
		s.intervals.push_back(Interval(v + 1, MAX64));
	}
	return s;
}

bool isSameVariable(const ASTNode& a, const ASTNode& b)
{
	// Variables are matched by binding and not by name, so a shadowing variable is not mistaken
	// for the outer one. Other kinds of binding count as different, which merely loses a
	// narrowing.
	if(a.node_type != VariableType || b.node_type != VariableType)
		return false;
	const Variable& va = static_cast<const Variable&>(a);
	const Variable& vb = static_cast<const Variable&>(b);
	if(va.binding_type != vb.binding_type)
		return false;
	if(va.binding_type == ArgumentVariable)
		return va.bound_function == vb.bound_function && va.arg_index == vb.arg_index;
	if(va.binding_type == LetVariable)
		return va.bound_let_node == vb.bound_let_node && va.let_var_index == vb.let_var_index;
	return false;
}

IntervalSet rangeFromComparison(const ComparisonExpression& c, const ASTNode& e, const IntervalSet& s)
{
	// The variable has to be the left operand and the constant the right one; "10 > x" leaves s
	// unchanged.
	if(!isSameVariable(*c.a, e))
		return s;
	if(!c.b->isConstant())
		return s;
	TypeRef type_holder;
	const Int* int_type = intTypeOf(*c.b, type_holder);
	if(int_type == nullptr)
		return s;

	InterpreterState state;
	const ValueRef value = c.b->exec(state);
	if(value.isNull() || value->value_kind != Value::IntValueKind)
		throw BaseException("Type error.");
	int64_t v = static_cast<const IntValue&>(*value).value;

	// A uint64 compares as unsigned: work in the sign-flipped space where that order is the signed one.
	const bool unsigned64 = !int_type->is_signed && int_type->num_bits == 64;
	// A uint32 needs no flip, since its zero-extended values already sort correctly as signed
	// numbers. For a uint64 with x > 0, v becomes MIN64 and the lowest value is cut off in flipped
	// space; flipped back, the set is [MIN64, -1] and [1, MAX64], which no longer contains 0.
	const IntervalSet in = unsigned64 ? flipSignBit(s) : s;
	if(unsigned64)
		v ^= MIN64;

	IntervalSet out;
	switch(c.token->type)
	{
	// Intervals are closed, so a strict comparison moves the bound by one: x < 10 ends at 9.
	case LEFT_ANGLE_BRACKET_TOKEN: out = intersectIntervals(in, IntervalSet(Interval(MIN64, (int64_t)((uint64_t)v - 1)))); break;
	case RIGHT_ANGLE_BRACKET_TOKEN: out = intersectIntervals(in, IntervalSet(Interval((int64_t)((uint64_t)v + 1), MAX64))); break;
	case LESS_EQUAL_TOKEN: out = intersectIntervals(in, IntervalSet(Interval(MIN64, v))); break;
	case GREATER_EQUAL_TOKEN: out = intersectIntervals(in, IntervalSet(Interval(v, MAX64))); break;
	case DOUBLE_EQUALS_TOKEN: out = IntervalSet(Interval(v, v)); break;
	case NOT_EQUALS_TOKEN: out = intersectIntervals(in, complementOfValue(v)); break;
	default: out = in;
	}
	return unsigned64 ? flipSignBit(out) : out;
}

IntervalSet rangeOfIndexExpression(const std::vector<ASTNode*>& stack, const ASTNode& e)
{
	TypeRef type_holder;
	const Int* int_type = intTypeOf(e, type_holder);
	if(int_type == nullptr)
		throw BaseException("invalid num bits");
	IntervalSet set;
	if(int_type->num_bits == 32)
		set = int_type->is_signed ? IntervalSet(Interval(-2147483648LL, 2147483647LL)) : IntervalSet(Interval(0, 4294967295LL));
	else if(int_type->num_bits == 64)
		set = IntervalSet(Interval(MIN64, MAX64));
	else
		throw BaseException("invalid num bits");

	// The innermost if is applied first. The walk starts one below the top because each if needs
	// its child on the path at k + 1. The size is cast before subtracting, so a stack of fewer
	// than two nodes gives a negative k and no iteration.
	for(int k = (int)stack.size() - 2; k >= 0; --k)
	{
		if(stack[k]->node_type != IfExpressionType)
			continue;
		const IfExpression& if_expr = static_cast<const IfExpression&>(*stack[k]);
		// The condition is known to hold in the then-branch alone; a path through the condition or
		// the else-branch tells nothing here.
		if(if_expr.then_expr.getPointer() != stack[k + 1])
			continue;
		const ASTNode& cond = *if_expr.condition;
		if(cond.node_type == FunctionExpressionType)
		{
			const FunctionExpression& call = static_cast<const FunctionExpression&>(cond);
			if(call.static_target_function != nullptr && call.static_target_function->sig.name == "inBounds" && call.argument_expressions.size() == 2 &&
				isSameVariable(*call.argument_expressions[1], e) && !call.static_target_function->args.empty())
			{
				const TypeRef coll_type = call.static_target_function->args[0].type;
				// Stays -1 for a collection whose type has no fixed size, and the range is then
				// left alone. An array of 8 elements gives [0, 7].
				int64_t n = -1;
				if(coll_type->kind == Type::ArrayKind)
					n = (int64_t)static_cast<const Array&>(*coll_type).num_elems;
				else if(coll_type->kind == Type::VectorTypeKind)
					n = (int64_t)static_cast<const VectorType&>(*coll_type).num_elems;
				if(n >= 0)
					set = intersectIntervals(set, IntervalSet(Interval(0, n - 1))); // n = 0 gives the empty set.
			}
		}
		else if(cond.node_type == BinaryBooleanExprType)
		{
			const BinaryBooleanExpr& conj = static_cast<const BinaryBooleanExpr&>(cond);
			// Both sides of an AND hold in the then-branch, while an OR guarantees neither. For an
			// int32 x, "x > 0 && x < 10" narrows first to [1, 2147483647] and then to [1, 9]. Only
			// comparisons directly under the AND are used.
			if(conj.op == BOOLEAN_AND)
			{
				if(conj.a->node_type == ComparisonExpressionType)
					set = rangeFromComparison(static_cast<const ComparisonExpression&>(*conj.a), e, set);
				if(conj.b->node_type == ComparisonExpressionType)
					set = rangeFromComparison(static_cast<const ComparisonExpression&>(*conj.b), e, set);
			}
		}
		else if(cond.node_type == ComparisonExpressionType)
			set = rangeFromComparison(static_cast<const ComparisonExpression&>(cond), e, set);
	}
	return set;
}

} // namespace Virel
