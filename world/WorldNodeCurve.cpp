/*
 * Holds the knots of a curve and turns them into a spline table, either for evaluation on the CPU
 * or as float data with a function for the device. Reading and knot editing change the knots but
 * not the table, so updateAnimation has to run before evaluate sees the change. emitOpenCLCode
 * does not depend on that call: it builds a table of its own from the knots, with the same wrap
 * rule. The two free functions split a curve element into its child tables for readXML.
 */
#include "world/WorldNodeCurve.h"

#include "utils/Exception.h"
#include "utils/StringUtils.h"
#include "world/AnimationContext.h"
#include "world/OpenCLSourceBuilder.h"
#include "world/WorldNodeTable.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

#include <algorithm>

namespace Nebulith
{

namespace
{

// The member pointer selects which field to print, so the four tables written for a curve list
// their numbers in the same knot order.
std::string floatsText(const std::vector<CurveKnot>& knots, float CurveKnot::*field)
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

static void readCurveTensionTable(const TiXmlElement& elem, const std::string& expected_name, size_t num_knots,
	XMLReadContext& context, std::vector<float>& tensions_out)
{
	// The name is checked because tension tables are found by position alone; without the check,
	// any other table in that place would be taken for tensions.
	const std::string* name_attr = elem.Attribute(std::string("name"));
	if(!name_attr || *name_attr != expected_name)
		throw Lumerin::Exception("Expected table to be called '" + expected_name + "'.");
	WorldNodeTable table;
	table.readXML(elem, context);
	// readXML indexes the tensions by knot, so the table needs exactly one number per knot.
	if(table.values.size() != num_knots)
		throw Lumerin::Exception(expected_name + " size was not same as knots size.");
	tensions_out = table.values;
}

const TiXmlElement& readCurveKnotTimes(const TiXmlElement& elem, XMLReadContext& context, std::vector<float>& times_out)
{
	// The tables are taken by position; comments and text between them are skipped.
	const TiXmlElement* times_elem = elem.FirstChildElement();
	if(!times_elem)
		throw Lumerin::Exception("Curve had zero knots.");
	WorldNodeTable times;
	times.readXML(*times_elem, context);
	// A successful return guarantees at least one time; readXML relies on this when it calls
	// front() and back() on the knots.
	if(times.values.empty())
		throw Lumerin::Exception("Curve had zero knots.");
	times_out = times.values;
	return *times_elem;
}

bool readCurveTensions(const TiXmlElement& values_elem, size_t num_knots, XMLReadContext& context,
	std::vector<float>& back_out, std::vector<float>& forw_out)
{
	const TiXmlElement* back_elem = values_elem.NextSiblingElement();
	if(!back_elem)
		return false;
	readCurveTensionTable(*back_elem, "back_tension", num_knots, context, back_out);
	// Zeros with the full knot count, so the caller can index forw_out even when only the back
	// tensions are present.
	forw_out.assign(num_knots, 0.f);
	if(const TiXmlElement* forw_elem = back_elem->NextSiblingElement())
		readCurveTensionTable(*forw_elem, "forw_tension", num_knots, context, forw_out);
	return true;
}

WorldNodeCurve::WorldNodeCurve(const std::string& name_, bool time_curve_) : WorldNode(name_), time_curve(time_curve_) {}

WorldNodeCurve::~WorldNodeCurve() {}

void WorldNodeCurve::getSubtree(std::vector<WorldNode*>& nodes_out) { nodes_out.push_back(this); }

WorldNodeRef WorldNodeCurve::clone() const
{
	Reference<WorldNodeCurve> copy = new WorldNodeCurve(name, time_curve);
	copy->knots = knots;
	return copy;
}

void WorldNodeCurve::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);

	std::vector<float> times;
	const TiXmlElement& times_elem = readCurveKnotTimes(elem, context, times);
	// The values table is whichever element follows the times; its tag and name are not looked at.
	const TiXmlElement* values_elem = times_elem.NextSiblingElement();
	if(!values_elem)
		throw Lumerin::Exception("Curve element has no values table" + elementLocationText(elem));
	WorldNodeTable values;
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
		knots[i].value = values.values[i];
		// Without tension tables both vectors are empty, so the flag must be tested before
		// indexing them.
		knots[i].back_tension = has_tensions ? back[i] : 0.f;
		knots[i].forw_tension = has_tensions ? forw[i] : 0.f;
	}
	if(!has_tensions)
	{
		// Default tensions are 1 at the ends and 0 inside, as in resetToIdentity. This happens
		// before the sort, so the ends are the first and last knots in file order. With a single
		// knot, front and back are the same one.
		knots.front().back_tension = knots.front().forw_tension = 1.f;
		knots.back().back_tension = knots.back().forw_tension = 1.f;
	}

	sortKnots();
}

void WorldNodeCurve::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	writeIndent(stream, depth);
	stream << "<curve";
	if(!name.empty())
		stream << nameAttributeText();
	stream << ">\n";
	// The order matters, since readXML takes the tables by position, and it also compares the
	// names of the two tension tables.
	WorldNodeTable::writeTableElement(stream, depth + 1, "knots", floatsText(knots, &CurveKnot::time));
	WorldNodeTable::writeTableElement(stream, depth + 1, "values", floatsText(knots, &CurveKnot::value));
	WorldNodeTable::writeTableElement(stream, depth + 1, "back_tension", floatsText(knots, &CurveKnot::back_tension));
	WorldNodeTable::writeTableElement(stream, depth + 1, "forw_tension", floatsText(knots, &CurveKnot::forw_tension));
	writeIndent(stream, depth);
	stream << "</curve>\n";
}

std::string WorldNodeCurve::emitOpenCLCode(OpenCLSourceBuilder& builder)
{
	// The counter and the float array advance even when emit_text is off, so names and offsets do
	// not depend on whether text is produced.
	const uint64_t number = builder.function_counter++;
	const std::string func_name = typeName() + "_" + toString(number);

	bool wrap = effectiveWrap(builder.anim_context.wrap_anim);
	RealCurveSplineTable t;
	if(!buildRealCurveTable(t, knots, wrap, builder.anim_context.anim_length))
	{
		// No knots: a constant 0, as the CPU evaluates an empty table.
		t.times.assign(1, 0.f);
		t.entries.assign(1, RealCurveEntry{0.f, 0.f, 0.f});
	}
	// A one-entry table is a constant; without wrap the device evaluation returns it for every time.
	if(t.times.size() < 2)
		wrap = false;

	// The times come first, then one triple of value, in tangent and out tangent per entry. With
	// offset 10 and three entries, the times fill 10 to 12 and the triples 13 to 21, so the next
	// data starts at 22.
	const size_t offset = builder.static_float_values.size();
	builder.static_float_values.insert(builder.static_float_values.end(), t.times.begin(), t.times.end());
	for(const RealCurveEntry& e : t.entries)
	{
		builder.static_float_values.push_back(e.value);
		builder.static_float_values.push_back(e.in_tangent);
		builder.static_float_values.push_back(e.out_tangent);
	}

	if(builder.emit_text)
	{
		// The function takes its time from thread_data; the wrap flag, the entry count and the
		// offset are written into the text as constants.
		builder.source += "inline real " + func_name + "(" + getKernelParamDeclaration() +
						  ") { return (real)float_spline_eval(thread_data->t, " + boolToString(wrap) + ", " +
						  toString((uint64_t)t.times.size()) + ", &static_float_data[" + toString((uint64_t)offset) +
						  "]); }\n";
	}
	return func_name;
}

void WorldNodeCurve::trimAnimation(bool wrap, double length)
{
	if(!wrap || !time_curve || knots.empty())
		return;
	// The limit counts from the first knot, not from time 0. Knots at 2, 5 and 13 with length 10
	// give a limit of 12, so the last is erased; a knot exactly at 12 would stay.
	const double limit = (double)knots[0].time + length;
	// Walking backwards keeps the indices still to be visited valid after an erase.
	for(size_t i = knots.size(); i-- > 0;)
		if((double)knots[i].time > limit)
			knots.erase(knots.begin() + i);
}

void WorldNodeCurve::updateAnimation(const AnimationContext& context)
{
	// With no knots left nothing stale may be evaluated: the empty table evaluates to 0.
	if(knots.empty())
	{
		table = RealCurveSplineTable();
		return;
	}
	buildRealCurveTable(table, knots, effectiveWrap(context.wrap_anim), context.anim_length);
}

void WorldNodeCurve::resetToIdentity()
{
	knots.resize(5);
	for(int i = 0; i < 5; ++i)
	{
		// Multiples of 0.25 are exact in a float, so the times are exactly 0, 0.25, 0.5, 0.75 and
		// 1.
		const float x = (float)i * 0.25f;
		knots[i].time = x;
		knots[i].value = x;
		const float tension = (i == 0 || i == 4) ? 1.f : 0.f;
		knots[i].back_tension = tension;
		knots[i].forw_tension = tension;
	}
}

int WorldNodeCurve::findKnot(float time, float value) const
{
	// The comparison is exact, with no tolerance, so callers must pass the very floats that were
	// stored, as moveKnot does.
	for(size_t i = 0; i < knots.size(); ++i)
		if(knots[i].time == time && knots[i].value == value)
			return (int)i;
	return -1;
}

bool WorldNodeCurve::setKnot(float time, float value)
{
	for(CurveKnot& k : knots)
		if(k.time == time)
		{
			// The knot keeps its tensions, and as its time is unchanged no sort is needed.
			k.value = value;
			return false;
		}
	CurveKnot k;
	k.time = time;
	k.value = value;
	knots.push_back(k);
	sortKnots();
	return true;
}

void WorldNodeCurve::sortKnots()
{
	if(knots.size() < 2)
		return;
	// Stability keeps knots with equal times in their previous order.
	std::stable_sort(knots.begin(), knots.end(), [](const CurveKnot& a, const CurveKnot& b) { return knotTimeLess(a.time, b.time); });
}

int WorldNodeCurve::moveKnot(int index, float time, float value)
{
	if(index < 0 || index >= (int)knots.size())
		return index;
	knots[index].time = time;
	knots[index].value = value;
	sortKnots();
	// Sorting may have shifted the knot, so it is looked up again. With times 0, 1 and 2, moving
	// knot 0 to 1.5 gives 1, 1.5 and 2, and the result is 1.
	return findKnot(time, value);
}

} // namespace Nebulith
