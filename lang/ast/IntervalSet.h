#pragma once

#include <cstdint>
#include <vector>

namespace Virel
{

class ASTNode;
class ComparisonExpression;

/// A closed range of signed 64-bit values.
struct Interval
{
	Interval(int64_t lo_, int64_t hi_) : lo(lo_), hi(hi_) {}
	bool contains(int64_t v) const { return lo <= v && v <= hi; }
	bool operator==(const Interval& other) const { return lo == other.lo && hi == other.hi; }

	int64_t lo;
	int64_t hi;
};

/// Disjoint closed intervals in ascending order: the values an int expression can take at one point of the
/// program. Empty means that no value reaches the point (the enclosing conditions contradict each other).
/// Values of unsigned ints are their 64-bit patterns read as signed numbers (a uint32 lies in 0 to 2^32 - 1).
struct IntervalSet
{
	IntervalSet() {}
	explicit IntervalSet(const Interval& interval) : intervals(1, interval) {}

	bool empty() const { return intervals.empty(); }
	/// Only for a non-empty set.
	int64_t lowest() const { return intervals.front().lo; }
	int64_t highest() const { return intervals.back().hi; }
	bool contains(int64_t v) const;
	bool operator==(const IntervalSet& other) const { return intervals == other.intervals; }

	std::vector<Interval> intervals;
};

/// The values in both sets, by an end-point sweep. Intervals whose low end exceeds their high end stand for no
/// value and are dropped first.
IntervalSet intersectIntervals(const IntervalSet& a, const IntervalSet& b);

/// Every 64-bit value except v.
IntervalSet complementOfValue(int64_t v);

/// The values that the int expression e can take at the node on top of the stack (a call or a division that
/// pushed itself): its type's full range, narrowed by the conditions of the if expressions whose then-branch
/// holds that node. Throws BaseException "invalid num bits" for an int type that is neither 32 nor 64 bits wide.
IntervalSet rangeOfIndexExpression(const std::vector<ASTNode*>& stack, const ASTNode& e);

/// s narrowed by the comparison c, known to hold, when c compares the same variable as e with a constant.
/// Unsigned operands are ordered as unsigned numbers.
IntervalSet rangeFromComparison(const ComparisonExpression& c, const ASTNode& e, const IntervalSet& s);

/// Both are Variables with the same argument binding (definition and index) or the same let binding (clause
/// and variable index).
bool isSameVariable(const ASTNode& a, const ASTNode& b);

} // namespace Virel
