#include "lang/ast/IntervalSet.h"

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
