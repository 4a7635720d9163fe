/*
 * Holds a pair of doubles that is either constant or driven by an optional curve. Once val_curve
 * is set it takes precedence in writing, code emission and evaluation, and x and y are left as
 * they were. Trimming and table building are passed on to the curve. valueAtTime reads the curve's
 * prebuilt table, so updateAnimation must run after the knots change and before the value is read.
 */
#include "world/WorldNodeVec2.h"

#include "utils/Exception.h"
#include "utils/StringUtils.h"
#include "utils/TextCursor.h"
#include "world/OpenCLSourceBuilder.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

namespace Nebulith
{

WorldNodeVec2::WorldNodeVec2(const std::string& name_, double x_, double y_) : WorldNode(name_), x(x_), y(y_) {}

WorldNodeVec2::~WorldNodeVec2() {}

void WorldNodeVec2::getSubtree(std::vector<WorldNode*>& nodes_out) { nodes_out.push_back(this); }

WorldNodeRef WorldNodeVec2::clone() const
{
	Reference<WorldNodeVec2> copy = new WorldNodeVec2(name, x, y);
	// The curve is cloned rather than shared, so editing knots in one node does not alter the
	// other.
	if(val_curve.nonNull())
		copy->val_curve = val_curve->clone().downcast<WorldNodeVec2Curve>();
	return copy;
}

void WorldNodeVec2::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);

	if(const TiXmlElement* curve_elem = findChildElement(&elem, "vec2_curve", "val_curve"))
	{
		val_curve = new WorldNodeVec2Curve();
		val_curve->readXML(*curve_elem, context);
		return;
	}

	std::string raw;
	if(!getElementText(elem, raw))
		throw Lumerin::Exception("Failed to parse vec2 from elem." + elementLocationText(elem));
	const std::string text = stripWhitespace(raw);
	const std::string message = "Failed to parse vec2 from '" + text + "'." + elementLocationText(elem);

	TextCursor cursor(text);
	double new_x, new_y;
	cursor.skipWhitespace();
	if(!parseWorldNumber(cursor, new_x))
		throw Lumerin::Exception(message);
	cursor.skipWhitespace();
	if(!parseWorldNumber(cursor, new_y))
		throw Lumerin::Exception(message);
	cursor.skipWhitespace();
	x = new_x;
	y = new_y;
	// Text left after the second number, as in "1 2 3", is an error.
	if(!cursor.atEnd())
		throw Lumerin::Exception(message);
}

void WorldNodeVec2::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	writeIndent(stream, depth);
	stream << "<vec2" << nameAttributeText() << ">";
	if(val_curve.isNull())
	{
		stream << toString(x) << " " << toString(y) << "</vec2>\n";
		return;
	}
	stream << "\n";
	val_curve->writeXML(stream, depth + 1, context);
	writeIndent(stream, depth);
	stream << "</vec2>\n";
}

std::string WorldNodeVec2::emitOpenCLCode(OpenCLSourceBuilder& builder)
{
	if(val_curve.nonNull())
		return val_curve->emitOpenCLCode(builder) + "(" + getKernelArgList() + ")";
	// The index is taken before the pushes: with 10 floats stored, x lands in slot 10, y in slot
	// 11, and the expression names those two.
	const uint64_t i = builder.static_float_values.size();
	builder.static_float_values.push_back((float)x);
	builder.static_float_values.push_back((float)y);
	return "(vec2r)((real)static_float_data[" + toString(i) + "], (real)static_float_data[" + toString(i + 1) + "])";
}

void WorldNodeVec2::trimAnimation(bool wrap, double length)
{
	if(val_curve.nonNull())
		val_curve->trimAnimation(wrap, length);
}

void WorldNodeVec2::updateAnimation(const AnimationContext& context)
{
	if(val_curve.nonNull())
		val_curve->updateAnimation(context);
}

bool WorldNodeVec2::setValueAtTime(double vx, double vy, float t)
{
	if(val_curve.nonNull())
		return val_curve->setKnot(t, Vec2f{(float)vx, (float)vy});
	// Time 0 without a curve just changes the constant. At t = 3, a node at (1, 2) set to (5, 6)
	// gets the knots (1, 2) at 0 and (5, 6) at 3.
	if(t < 0 || t > 0)
	{
		Reference<WorldNodeVec2Curve> curve = new WorldNodeVec2Curve("val_curve");
		curve->setKnots({0.f, t}, {Vec2f{(float)x, (float)y}, Vec2f{(float)vx, (float)vy}});
		// The new curve's table is still empty, so valueAtTime yields (0, 0) until updateAnimation
		// runs.
		val_curve = curve;
		return true;
	}
	x = vx;
	y = vy;
	return false;
}

void WorldNodeVec2::valueAtTime(float t, bool wrap_anim, double& x_out, double& y_out) const
{
	if(val_curve.nonNull())
	{
		const Vec2f v = val_curve->evaluate(t, wrap_anim);
		x_out = v.x;
		y_out = v.y;
		return;
	}
	x_out = x;
	y_out = y;
}

} // namespace Nebulith
