#include "world/CurveSplineTable.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

// Every operation here is single precision in a fixed order (the build uses -ffp-contract=off), so that the
// results are the same on every machine and match the device program's evaluation of the same table.

namespace Nebulith
{

namespace
{

// The knots in ascending time order, keeping only the first knot (in list order) of each time.
template <class Knot>
void distinctSortedKnots(const std::vector<Knot>& knots, std::vector<Knot>& sorted_out)
{
	std::vector<std::pair<float, size_t>> order(knots.size());
	for(size_t i = 0; i < knots.size(); ++i)
		order[i] = std::make_pair(knots[i].time, i);
	std::stable_sort(order.begin(), order.end(), [](const std::pair<float, size_t>& a, const std::pair<float, size_t>& b) {
		return knotTimeLess(a.first, b.first);
	});

	sorted_out.clear();
	size_t j = 0;
	while(j < order.size())
	{
		const float t = order[j].first;
		sorted_out.push_back(knots[order[j].second]);
		++j;
		while(j < order.size() && !(order[j].first > t))
			++j;
	}
}

// Appends the closing copy of the first knot one period on, when wrapping a curve of two knots or more (also when
// they share one time, which leaves one distinct knot and its copy). Knots at or past the seam are dropped first:
// the seam's value is the first knot's, and a knot on the seam would make a segment of zero length.
template <class Knot>
void closeOverPeriod(std::vector<Knot>& sorted, size_t num_knots, bool wrap, float period)
{
	if(wrap && num_knots >= 2)
	{
		const float seam = sorted[0].time + period;
		while(period > 0.f && sorted.size() > 1 && !(sorted.back().time < seam))
			sorted.pop_back();
		Knot closing = sorted[0];
		closing.time = sorted[0].time + period;
		sorted.push_back(closing);
	}
}

// Index of the segment start for t: the upper bound of t in times, minus one, clamped to [0, m - 2] so that
// a period of zero or less, a NaN, or rounding onto the last time never indexes outside the table. m >= 2.
size_t segmentStart(const std::vector<float>& times, float t)
{
	size_t first = 0;
	size_t count = times.size();
	while(count > 0)
	{
		const size_t step = count / 2;
		const size_t middle = first + step;
		if(t >= times[middle])
		{
			first = middle + 1;
			count -= step + 1;
		}
		else
			count = step;
	}
	const size_t last_start = times.size() - 2;
	if(first < 1)
		return 0;
	return std::min(first - 1, last_start);
}

// Folds t into the table's span [t0, tL) as the evaluation rules say; returns false when t is to be answered
// by the end value without wrapping (end_index_out says which end).
bool foldTime(const std::vector<float>& times, bool wrap, float& t, size_t& end_index_out)
{
	const float t0 = times.front();
	const float tl = times.back();
	if(!(t > t0))
	{
		if(!wrap)
		{
			end_index_out = 0;
			return false;
		}
		t = floatPosMod(t - t0, tl - t0) + t0;
	}
	if(t >= tl)
	{
		if(!wrap)
		{
			end_index_out = times.size() - 1;
			return false;
		}
		t = floatPosMod(t - t0, tl - t0) + t0;
	}
	return true;
}

struct HermiteWeights
{
	float h00, h01, h10, h11;
};

HermiteWeights hermiteWeights(float t, float ta, float tb)
{
	const float h = tb - ta;
	const float u = (t - ta) / h;
	const float u2 = u * u;
	const float u3 = u2 * u;
	HermiteWeights w;
	w.h00 = (u3 + u3) - u2 * 3.f + 1.f;
	w.h01 = 3.f * u2 - 2.f * u3;
	w.h10 = (u3 - 2.f * u2 + u) * h;
	w.h11 = (u3 - u2) * h;
	return w;
}

} // namespace

float floatPosMod(float x, float y)
{
	if(x >= 0)
		return std::fmod(x, y);
	const float r = y - std::fmod(-x, y);
	if(r == y || std::isnan(r))
		return 0.f;
	return r;
}

bool knotTimeLess(float a, float b)
{
	if(std::isnan(a))
		return false;
	if(std::isnan(b))
		return true;
	return a < b;
}

bool buildRealCurveTable(RealCurveSplineTable& table, const std::vector<CurveKnot>& knots, bool wrap, float period)
{
	if(knots.empty())
		return false;

	std::vector<CurveKnot> sorted;
	distinctSortedKnots(knots, sorted);
	closeOverPeriod(sorted, knots.size(), wrap, period);

	const size_t m = sorted.size();
	table.times.resize(m);
	table.entries.resize(m);
	for(size_t k = 0; k < m; ++k)
		table.times[k] = sorted[k].time;

	if(m == 1)
	{
		table.entries[0].value = sorted[0].value;
		table.entries[0].in_tangent = 0.f;
		table.entries[0].out_tangent = 0.f;
		return true;
	}

	auto slope = [&](size_t a, size_t b) { return (sorted[b].value - sorted[a].value) / (sorted[b].time - sorted[a].time); };

	for(size_t k = 0; k < m; ++k)
	{
		float prev, next;
		if(k == 0)
		{
			next = slope(0, 1);
			prev = wrap ? slope(m - 2, m - 1) : 0.f;
		}
		else if(k == m - 1)
		{
			prev = slope(m - 2, m - 1);
			next = wrap ? slope(0, 1) : 0.f;
		}
		else
		{
			prev = slope(k - 1, k);
			next = slope(k, k + 1);
		}
		const float b = sorted[k].back_tension;
		const float f = sorted[k].forw_tension;
		RealCurveEntry& e = table.entries[k];
		e.value = sorted[k].value;
		e.in_tangent = ((1.f - b) * (prev + next)) * 0.5f + b * prev;
		e.out_tangent = ((1.f - f) * (prev + next)) * 0.5f + f * next;
	}
	return true;
}

bool buildVec2CurveTable(Vec2CurveSplineTable& table, const std::vector<Vec2CurveKnot>& knots, bool wrap, float period)
{
	if(knots.empty())
		return false;

	std::vector<Vec2CurveKnot> sorted;
	distinctSortedKnots(knots, sorted);
	closeOverPeriod(sorted, knots.size(), wrap, period);

	const size_t m = sorted.size();
	table.times.resize(m);
	table.entries.resize(m);
	for(size_t k = 0; k < m; ++k)
		table.times[k] = sorted[k].time;

	if(m == 1)
	{
		Vec2CurveEntry& e = table.entries[0];
		e.x = sorted[0].x;
		e.y = sorted[0].y;
		e.in_tangent_x = e.in_tangent_y = e.out_tangent_x = e.out_tangent_y = 0.f;
		return true;
	}

	auto slope = [&](size_t a, size_t b) {
		const float r = 1.f / (sorted[b].time - sorted[a].time);
		return Vec2f{r * (sorted[b].x - sorted[a].x), r * (sorted[b].y - sorted[a].y)};
	};

	for(size_t k = 0; k < m; ++k)
	{
		Vec2f prev, next;
		if(k == 0)
		{
			next = slope(0, 1);
			prev = wrap ? slope(m - 2, m - 1) : Vec2f{0.f, 0.f};
		}
		else if(k == m - 1)
		{
			prev = slope(m - 2, m - 1);
			next = wrap ? slope(0, 1) : Vec2f{0.f, 0.f};
		}
		else
		{
			prev = slope(k - 1, k);
			next = slope(k, k + 1);
		}
		const float b = sorted[k].back_tension;
		const float f = sorted[k].forw_tension;
		Vec2CurveEntry& e = table.entries[k];
		e.x = sorted[k].x;
		e.y = sorted[k].y;
		e.in_tangent_x = (prev.x + next.x) * ((1.f - b) * 0.5f) + prev.x * b;
		e.in_tangent_y = (prev.y + next.y) * ((1.f - b) * 0.5f) + prev.y * b;
		e.out_tangent_x = (prev.x + next.x) * ((1.f - f) * 0.5f) + next.x * f;
		e.out_tangent_y = (prev.y + next.y) * ((1.f - f) * 0.5f) + next.y * f;
	}
	return true;
}

float evalRealCurve(const RealCurveSplineTable& table, float t, bool wrap)
{
	const size_t m = table.times.size();
	if(m == 0 || table.entries.size() != m)
		return 0.f;
	if(m == 1)
		return table.entries[0].value;

	size_t end_index;
	if(!foldTime(table.times, wrap, t, end_index))
		return table.entries[end_index].value;

	const size_t a = segmentStart(table.times, t);
	const size_t b = a + 1;
	const HermiteWeights w = hermiteWeights(t, table.times[a], table.times[b]);
	const RealCurveEntry& ea = table.entries[a];
	const RealCurveEntry& eb = table.entries[b];
	return w.h10 * ea.out_tangent + w.h00 * ea.value + w.h01 * eb.value + w.h11 * eb.in_tangent;
}

Vec2f evalVec2Curve(const Vec2CurveSplineTable& table, float t, bool wrap)
{
	const size_t m = table.times.size();
	if(m == 0 || table.entries.size() != m)
		return Vec2f{0.f, 0.f};
	if(m == 1)
		return Vec2f{table.entries[0].x, table.entries[0].y};

	size_t end_index;
	if(!foldTime(table.times, wrap, t, end_index))
		return Vec2f{table.entries[end_index].x, table.entries[end_index].y};

	const size_t a = segmentStart(table.times, t);
	const size_t b = a + 1;
	const HermiteWeights w = hermiteWeights(t, table.times[a], table.times[b]);
	const Vec2CurveEntry& ea = table.entries[a];
	const Vec2CurveEntry& eb = table.entries[b];
	Vec2f result;
	result.x = w.h11 * eb.in_tangent_x + ((w.h00 * ea.x + w.h10 * ea.out_tangent_x) + w.h01 * eb.x);
	result.y = w.h11 * eb.in_tangent_y + ((w.h00 * ea.y + w.h10 * ea.out_tangent_y) + w.h01 * eb.y);
	return result;
}

} // namespace Nebulith
