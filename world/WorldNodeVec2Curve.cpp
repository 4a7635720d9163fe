/*
 * Edits, stores and evaluates a list of timed two-component knots. The knots are the source data;
 * updateAnimation turns them into the spline table that evaluate reads, so edits stay invisible to
 * evaluation until it runs again. emitOpenCLCode builds its own table from the same knots and puts
 * it, with a small function, into the kernel source. In XML the knots are split into parallel
 * tables for times, values and tensions, which readXML joins by position and then sorts.
 */
#include "world/WorldNodeVec2Curve.h"

#include "utils/Exception.h"
#include "utils/StringUtils.h"
#include "world/AnimationContext.h"
#include "world/OpenCLSourceBuilder.h"
#include "world/WorldNodeCurve.h"
#include "world/WorldNodeTable.h"
#include "world/WorldNodeVec2Table.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

#include <algorithm>

namespace Nebulith
{

namespace
{

std::string floatsText(const std::vector<Vec2CurveKnot>& knots, float Vec2CurveKnot::*field)
{
	std::string s;
	for(size_t i = 0; i < knots.size(); ++i)
	{
		if(i > 0)
			s += ' ';
		s += toString(knots[i].*field);
	}
	return s;
}

} // namespace

WorldNodeVec2Curve::WorldNodeVec2Curve(const std::string& name_) : WorldNode(name_) {}

WorldNodeVec2Curve::~WorldNodeVec2Curve() {}

void WorldNodeVec2Curve::getSubtree(std::vector<WorldNode*>& nodes_out) { nodes_out.push_back(this); }

WorldNodeRef WorldNodeVec2Curve::clone() const
{
	Reference<WorldNodeVec2Curve> copy = new WorldNodeVec2Curve(name);
	copy->knots = knots;
	return copy;
}

void WorldNodeVec2Curve::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);

	std::vector<float> times;
	const TiXmlElement& times_elem = readCurveKnotTimes(elem, context, times);
	// The values table is found by position, as the element right after the knot times, not by its
	// name; writeXML keeps that order.
	const TiXmlElement* values_elem = times_elem.NextSiblingElement();
	if(!values_elem)
		throw Lumerin::Exception("Curve element has no values table" + elementLocationText(elem));
	WorldNodeVec2Table values;
	values.readXML(*values_elem, context);

	const size_t n = times.size();
	knots.resize(n);
	for(size_t i = 0; i < n; ++i)
		knots[i].time = times[i];
	if(values.values.size() != n)
		throw Lumerin::Exception("values size was not same as knots size.");

	std::vector<float> back, forw;
	const bool has_tensions = readCurveTensions(*values_elem, n, context, back, forw);
	for(size_t i = 0; i < n; ++i)
	{
		knots[i].x = values.values[i].x;
		knots[i].y = values.values[i].y;
		knots[i].back_tension = has_tensions ? back[i] : 0.f;
		knots[i].forw_tension = has_tensions ? forw[i] : 0.f;
	}
	// Without stored tensions, the two inward-facing end tensions become 1 and the rest stay 0:
	// for three knots, back is 0, 0, 1 and forw is 1, 0, 0. This precedes the sort, so the ends
	// are those of the file order.
	if(!has_tensions)
	{
		knots.front().forw_tension = 1.f;
		knots.back().back_tension = 1.f;
	}

	sortKnots();
}

void WorldNodeVec2Curve::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	writeIndent(stream, depth);
	stream << "<vec2_curve";
	if(!name.empty())
		stream << nameAttributeText();
	stream << ">\n";
	WorldNodeTable::writeTableElement(stream, depth + 1, "knots", floatsText(knots, &Vec2CurveKnot::time));
	std::string xy;
	for(size_t i = 0; i < knots.size(); ++i)
	{
		if(i > 0)
			xy += ' ';
		xy += toString(knots[i].x);
		xy += ' ';
		xy += toString(knots[i].y);
	}
	WorldNodeTable::writeTableElement(stream, depth + 1, "values", xy);
	WorldNodeTable::writeTableElement(stream, depth + 1, "back_tension", floatsText(knots, &Vec2CurveKnot::back_tension));
	WorldNodeTable::writeTableElement(stream, depth + 1, "forw_tension", floatsText(knots, &Vec2CurveKnot::forw_tension));
	writeIndent(stream, depth);
	stream << "</vec2_curve>\n";
}

std::string WorldNodeVec2Curve::emitOpenCLCode(OpenCLSourceBuilder& builder)
{
	const uint64_t number = builder.function_counter++;
	const std::string func_name = typeName() + "_" + toString(number);

	bool wrap = builder.anim_context.wrap_anim;
	Vec2CurveSplineTable t;
	if(!buildVec2CurveTable(t, knots, wrap, builder.anim_context.anim_length))
	{
		// No knots: a constant (0, 0), as the CPU evaluates an empty table.
		t.times.assign(1, 0.f);
		t.entries.assign(1, Vec2CurveEntry{0.f, 0.f, 0.f, 0.f, 0.f, 0.f});
	}
	// A one-entry table is a constant; without wrap the device evaluation returns it for every time.
	if(t.times.size() < 2)
		wrap = false;

	// The layout is all times first, then six floats per entry. With offset 20, three times and
	// three entries, the times fill slots 20 to 22 and the entries 23 to 40; the call passes just
	// the count and the address of the first time.
	const size_t offset = builder.static_float_values.size();
	builder.static_float_values.insert(builder.static_float_values.end(), t.times.begin(), t.times.end());
	for(const Vec2CurveEntry& e : t.entries)
	{
		const float floats[6] = {e.x, e.y, e.in_tangent_x, e.in_tangent_y, e.out_tangent_x, e.out_tangent_y};
		builder.static_float_values.insert(builder.static_float_values.end(), floats, floats + 6);
	}

	const std::string call = "float2_spline_eval(thread_data->t, " + boolToString(wrap) + ", " +
							 toString((uint64_t)t.times.size()) + ", &static_float_data[" + toString((uint64_t)offset) + "]);";
	const std::string head = "inline vec2r " + func_name + "(" + getKernelParamDeclaration() + ") ";
	// The call string already ends with a semicolon, so neither form adds one. In double mode the
	// float2 result is converted component by component, since OpenCL has no implicit conversion
	// between vector types.
	if(builder.use_double)
		builder.appendLine(head + "{ float2 v = " + call + "  return (vec2r)((real)v.x, (real)v.y); }");
	else
		builder.appendLine(head + "{ return " + call + " }");
	return func_name;
}

void WorldNodeVec2Curve::trimAnimation(bool wrap, double length)
{
	// A vec2 curve is trimmed whatever the wrap flag: its knots beyond one period are never reached.
	if(knots.empty())
		return;
	// With the first knot at 2 and a length of 10 the limit is 12: a knot at 12 stays, one at 12.5
	// goes. Walking backwards keeps the indices still to visit valid after an erase.
	const double limit = (double)knots[0].time + length;
	for(size_t i = knots.size(); i-- > 0;)
		if((double)knots[i].time > limit)
			knots.erase(knots.begin() + i);
}

void WorldNodeVec2Curve::updateAnimation(const AnimationContext& context)
{
	if(knots.empty())
	{
		// Resetting the table drops values left from knots that have since been removed.
		table = Vec2CurveSplineTable();
		return;
	}
	buildVec2CurveTable(table, knots, context.wrap_anim, context.anim_length);
}

void WorldNodeVec2Curve::setKnots(const std::vector<float>& times, const std::vector<Vec2f>& values)
{
	knots.resize(times.size());
	for(size_t i = 0; i < times.size(); ++i)
	{
		knots[i].time = times[i];
		if(i < values.size())
		{
			knots[i].x = values[i].x;
			knots[i].y = values[i].y;
		}
	}
	if(!knots.empty())
	{
		knots.front().back_tension = knots.front().forw_tension = 1.f;
		knots.back().back_tension = knots.back().forw_tension = 1.f;
	}
}

int WorldNodeVec2Curve::findKnot(float time, Vec2f value) const
{
	for(size_t i = 0; i < knots.size(); ++i)
		if(knots[i].time == time && knots[i].x == value.x && knots[i].y == value.y)
			return (int)i;
	return -1;
}

bool WorldNodeVec2Curve::setKnot(float time, Vec2f value)
{
	// An exact time match changes the value alone and keeps the tensions, so no sort is needed.
	for(Vec2CurveKnot& k : knots)
		if(k.time == time)
		{
			k.x = value.x;
			k.y = value.y;
			return false;
		}
	Vec2CurveKnot k;
	k.time = time;
	k.x = value.x;
	k.y = value.y;
	knots.push_back(k);
	sortKnots();
	return true;
}

bool WorldNodeVec2Curve::removeKnot(int index)
{
	if(index < 0 || index >= (int)knots.size())
		return false;
	knots.erase(knots.begin() + index);
	return true;
}

void WorldNodeVec2Curve::sortKnots()
{
	// The stable sort keeps knots of equal time in their existing order.
	std::stable_sort(knots.begin(), knots.end(), [](const Vec2CurveKnot& a, const Vec2CurveKnot& b) { return knotTimeLess(a.time, b.time); });
}

int WorldNodeVec2Curve::moveKnot(int index, bool x_component, float time, float value)
{
	if(index < 0 || index >= (int)knots.size())
		return -1;
	Vec2CurveKnot& k = knots[index];
	k.time = time;
	if(x_component)
		k.x = value;
	else
		k.y = value;
	// Copied before sorting, since k refers to a slot that may then hold another knot. Moving the
	// first of the knots at 0, 1, 2 to 1.5 gives 1, 1.5, 2 and returns 1.
	const Vec2f xy{k.x, k.y};
	sortKnots();
	return findKnot(time, xy);
}

} // namespace Nebulith
