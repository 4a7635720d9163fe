#include "lang/ast/IntervalSet.h"

#include "lang/ast/BooleanExpressions.h"
#include "lang/ast/ComparisonExpression.h"
#include "lang/ast/IfExpression.h"
#include "lang/ast/ScalarLiterals.h"
#include "lang/ast/Variable.h"
#include "lang/frontend/Token.h"
#include "lang/vm/FunctionDefinition.h"
#include <gtest/gtest.h>
#include <limits>

using namespace Virel;

namespace
{

const int64_t MIN64 = std::numeric_limits<int64_t>::min();
const int64_t MAX64 = std::numeric_limits<int64_t>::max();

IntervalSet makeSet(std::initializer_list<Interval> intervals)
{
	IntervalSet s;
	s.intervals.assign(intervals.begin(), intervals.end());
	return s;
}

struct IntersectCase
{
	const char* what;
	IntervalSet a;
	IntervalSet b;
	IntervalSet expected;
};

} // namespace

TEST(IntervalSetTest, IntersectIntervals)
{
	const IntersectCase cases[] = {
		{ "touching at one value", makeSet({ { 0, 5 } }), makeSet({ { 5, 9 } }), makeSet({ { 5, 5 } }) },
		{ "disjoint", makeSet({ { 0, 3 } }), makeSet({ { 4, 9 } }), makeSet({}) },
		{ "two pieces cut by one", makeSet({ { 0, 2 }, { 6, 8 } }), makeSet({ { 1, 7 } }), makeSet({ { 1, 2 }, { 6, 7 } }) },
		{ "contained", makeSet({ { MIN64, MAX64 } }), makeSet({ { -3, 4 } }), makeSet({ { -3, 4 } }) },
		{ "same set", makeSet({ { 1, 1 }, { 3, 3 } }), makeSet({ { 1, 1 }, { 3, 3 } }), makeSet({ { 1, 1 }, { 3, 3 } }) },
		{ "with the empty set", makeSet({ { 0, 10 } }), makeSet({}), makeSet({}) },
		{ "complement of 0 with a range around it", complementOfValue(0), makeSet({ { -2, 2 } }), makeSet({ { -2, -1 }, { 1, 2 } }) },
		{ "extremes", makeSet({ { MIN64, MIN64 } }), makeSet({ { MIN64, 0 } }), makeSet({ { MIN64, MIN64 } }) },
		{ "reversed interval stands for nothing", makeSet({ { 0, -1 } }), makeSet({ { MIN64, MAX64 } }), makeSet({}) },
	};
	for(const IntersectCase& c : cases)
	{
		EXPECT_EQ(intersectIntervals(c.a, c.b), c.expected) << c.what;
		EXPECT_EQ(intersectIntervals(c.b, c.a), c.expected) << c.what << " (swapped)";
	}
}

TEST(IntervalSetTest, ComplementOfValue)
{
	EXPECT_EQ(complementOfValue(MIN64), makeSet({ { MIN64 + 1, MAX64 } }));
	EXPECT_EQ(complementOfValue(MAX64), makeSet({ { MIN64, MAX64 - 1 } }));
	EXPECT_EQ(complementOfValue(0), makeSet({ { MIN64, -1 }, { 1, MAX64 } }));
	EXPECT_EQ(complementOfValue(-7), makeSet({ { MIN64, -8 }, { -6, MAX64 } }));
}

TEST(IntervalSetTest, LowestHighestContains)
{
	const IntervalSet s = makeSet({ { -4, -2 }, { 3, 9 } });
	EXPECT_EQ(s.lowest(), -4);
	EXPECT_EQ(s.highest(), 9);
	EXPECT_TRUE(s.contains(-3));
	EXPECT_FALSE(s.contains(0));
	EXPECT_TRUE(s.contains(9));
	EXPECT_FALSE(s.contains(10));
}

// Range proofs over hand-built trees: conditions of enclosing ifs narrow an argument i of f.

namespace
{

struct RangeFixture
{
	RangeFixture(uint32_t bits)
	{
		def = new FunctionDefinition(invalidBufferPosition(), 0, "f", { FunctionDefinition::FunctionArg(new Int(bits, true), "i"), FunctionDefinition::FunctionArg(new Int(bits, true), "j") },
			ASTNodeRef(), TypeRef(), BuiltInFuncRef());
		this->bits = bits;
	}
	ASTNodeRef arg(int index) const
	{
		Variable* v = new Variable(index == 0 ? "i" : "j", invalidBufferPosition());
		v->binding_type = ArgumentVariable;
		v->bound_function = def.getPointer();
		v->arg_index = index;
		return v;
	}
	ASTNodeRef cmp(uint32_t token, int64_t c, bool constant_on_left = false, int var = 0) const
	{
		const ASTNodeRef constant = new IntLiteral(c, bits, true, invalidBufferPosition());
		return constant_on_left ? new ComparisonExpression(new Token(token, 0, 0), constant, arg(var), invalidBufferPosition())
			: new ComparisonExpression(new Token(token, 0, 0), arg(var), constant, invalidBufferPosition());
	}
	// The range of i at `point`, inside the then-branches (or else-branches) of ifs on the conditions, innermost first.
	IntervalSet rangeAt(const std::vector<ASTNodeRef>& conditions, bool in_else = false) const
	{
		std::vector<ASTNodeRef> keep;
		ASTNodeRef inner = new IntLiteral(0, bits, true, invalidBufferPosition()); // The checked node.
		std::vector<ASTNode*> stack{ inner.getPointer() };
		ASTNodeRef child = inner;
		for(const ASTNodeRef& c : conditions)
		{
			const ASTNodeRef other = new IntLiteral(1, bits, true, invalidBufferPosition());
			const ASTNodeRef node = in_else ? new IfExpression(c, other, child, invalidBufferPosition()) : new IfExpression(c, child, other, invalidBufferPosition());
			stack.insert(stack.begin(), node.getPointer());
			keep.push_back(node);
			child = node;
		}
		return rangeOfIndexExpression(stack, *arg(0));
	}
	FunctionDefinitionRef def;
	uint32_t bits;
};

const int64_t MIN32 = -2147483648LL;
const int64_t MAX32 = 2147483647LL;

} // namespace

TEST(IntervalSetTest, RangesNarrowedByEnclosingConditions)
{
	const RangeFixture f32(32);
	EXPECT_EQ(f32.rangeAt({}), makeSet({ { MIN32, MAX32 } }));
	const ASTNodeRef both = new BinaryBooleanExpr(BOOLEAN_AND, f32.cmp(GREATER_EQUAL_TOKEN, 0), f32.cmp(LEFT_ANGLE_BRACKET_TOKEN, 10), invalidBufferPosition());
	EXPECT_EQ(f32.rangeAt({ both }), makeSet({ { 0, 9 } }));
	// Outer i == 5 applied after inner i > 10 replaces it; the other way round nothing is left.
	EXPECT_EQ(f32.rangeAt({ f32.cmp(RIGHT_ANGLE_BRACKET_TOKEN, 10), f32.cmp(DOUBLE_EQUALS_TOKEN, 5) }), makeSet({ { 5, 5 } }));
	EXPECT_EQ(f32.rangeAt({ f32.cmp(DOUBLE_EQUALS_TOKEN, 5), f32.cmp(RIGHT_ANGLE_BRACKET_TOKEN, 10) }), makeSet({}));
	const ASTNodeRef contradiction = new BinaryBooleanExpr(BOOLEAN_AND, f32.cmp(LEFT_ANGLE_BRACKET_TOKEN, 0), f32.cmp(RIGHT_ANGLE_BRACKET_TOKEN, 0), invalidBufferPosition());
	EXPECT_EQ(f32.rangeAt({ contradiction }), makeSet({}));
	// Narrowing nothing: the constant on the left, another variable, the else-branch, an OR.
	EXPECT_EQ(f32.rangeAt({ f32.cmp(LESS_EQUAL_TOKEN, 0, /*constant_on_left=*/true) }), makeSet({ { MIN32, MAX32 } }));
	EXPECT_EQ(f32.rangeAt({ f32.cmp(LESS_EQUAL_TOKEN, 0, false, /*var=*/1) }), makeSet({ { MIN32, MAX32 } }));
	EXPECT_EQ(f32.rangeAt({ f32.cmp(LESS_EQUAL_TOKEN, 0) }, /*in_else=*/true), makeSet({ { MIN32, MAX32 } }));
	const ASTNodeRef either = new BinaryBooleanExpr(BOOLEAN_OR, f32.cmp(GREATER_EQUAL_TOKEN, 0), f32.cmp(LEFT_ANGLE_BRACKET_TOKEN, 10), invalidBufferPosition());
	EXPECT_EQ(f32.rangeAt({ either }), makeSet({ { MIN32, MAX32 } }));

	const RangeFixture f64(64);
	EXPECT_EQ(f64.rangeAt({ f64.cmp(NOT_EQUALS_TOKEN, 0) }), makeSet({ { MIN64, -1 }, { 1, MAX64 } }));

	const RangeFixture f16(16);
	try
	{
		f16.rangeAt({});
		FAIL();
	}
	catch(BaseException& e)
	{
		EXPECT_EQ(e.what(), "invalid num bits");
	}
}
