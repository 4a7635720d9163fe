/*
 * Gives a real parameter either a constant or a curve over time. Writing, kernel code and lookup
 * by time each branch on whether val_curve is set, and the curve wins when it is. setValueAtTime
 * can turn a constant into a curve; no method here turns it back.
 */
#include "world/WorldNodeReal.h"

#include "utils/StringUtils.h"
#include "world/OpenCLSourceBuilder.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

#include <limits>

namespace Nebulith
{

WorldNodeReal::WorldNodeReal() : WorldNodeReal(std::string(), 0.0) {}

WorldNodeReal::WorldNodeReal(const std::string& name_, double value_)
	: WorldNode(name_),
	  value(value_),
	  minval(-std::numeric_limits<double>::infinity()),
	  maxval(std::numeric_limits<double>::infinity()),
	  demoval(0.0)
{
}

WorldNodeReal::~WorldNodeReal() {}

void WorldNodeReal::getSubtree(std::vector<WorldNode*>& nodes_out) { nodes_out.push_back(this); }

WorldNodeRef WorldNodeReal::clone() const
{
	Reference<WorldNodeReal> copy = new WorldNodeReal(name, value);
	copy->minval = minval;
	copy->maxval = maxval;
	copy->demoval = demoval;
	copy->notes = notes;
	// The curve is cloned as well, so that the copy gets its own curve node.
	if(val_curve.nonNull())
		copy->val_curve = val_curve->clone().downcast<WorldNodeCurve>();
	return copy;
}

void WorldNodeReal::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);

	if(const std::string* s = elem.Attribute(std::string("minval")))
		minval = parseWorldDouble(*s);
	if(const std::string* s = elem.Attribute(std::string("maxval")))
		maxval = parseWorldDouble(*s);

	if(const TiXmlElement* curve_elem = findChildElement(&elem, "curve", "val_curve"))
	{
		val_curve = new WorldNodeCurve(std::string(), /*time_curve=*/true);
		val_curve->readXML(*curve_elem, context);
	}
	else
	{
		std::string text;
		// An element without text counts as 0 here, not as an error.
		value = getElementText(elem, text) ? parseWorldDouble(text) : 0.0;
	}

	// When a curve was read, `value` was not, so the fallback takes what it held before: 0 for a
	// default-built node.
	if(const std::string* s = elem.Attribute(std::string("demoval")))
		demoval = parseWorldDouble(*s);
	else
		demoval = value;

	if(const std::string* s = elem.Attribute(std::string("notes")))
		notes = *s;
}

void WorldNodeReal::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	writeIndent(stream, depth);
	stream << "<real" << nameAttributeText() << ">";
	if(val_curve.isNull())
	{
		stream << toString(value) << "</real>\n";
		return;
	}
	stream << "\n";
	val_curve->writeXML(stream, depth + 1, context);
	writeIndent(stream, depth);
	stream << "</real>\n";
}

std::string WorldNodeReal::emitOpenCLCode(OpenCLSourceBuilder& builder)
{
	if(val_curve.nonNull())
		return val_curve->emitOpenCLCode(builder) + "(" + getKernelArgList() + ")";
	// The size before the push is the new slot's index: with three values already stored, the
	// result is static_float_data[3]. Each call for a constant adds a slot, even when an equal
	// value is already there.
	const size_t index = builder.static_float_values.size();
	builder.static_float_values.push_back((float)value);
	return "static_float_data[" + toString((uint64_t)index) + "]";
}

void WorldNodeReal::trimAnimation(bool wrap, double length)
{
	if(val_curve.nonNull())
		val_curve->trimAnimation(wrap, length);
}

void WorldNodeReal::updateAnimation(const AnimationContext& context)
{
	if(val_curve.nonNull())
		val_curve->updateAnimation(context);
}

bool WorldNodeReal::setValueAtTime(double v, double t)
{
	if(val_curve.nonNull())
		return val_curve->setKnot((float)t, (float)v);
	// At time 0 a constant is simply replaced. Another time needs two knots, so that the old value
	// still holds at 0: with value 1, setting 5 at t = 2 gives the knots (0, 1) and (2, 5).
	if(t < 0 || t > 0)
	{
		// The name matters, because readXML looks for a curve element called val_curve.
		Reference<WorldNodeCurve> curve = new WorldNodeCurve("val_curve", /*time_curve=*/true);
		CurveKnot k0, k1;
		k0.time = 0.f;
		k0.value = (float)value;
		k1.time = (float)t;
		k1.value = (float)v;
		k0.back_tension = k0.forw_tension = k1.back_tension = k1.forw_tension = 1.f;
		curve->knots.push_back(k0);
		curve->knots.push_back(k1);
		// `value` keeps the old constant, but from here on valueAtTime and the writer use the
		// curve.
		val_curve = curve;
		return true;
	}
	value = v;
	return false;
}

double WorldNodeReal::valueAtTime(float t, bool wrap_anim) const
{
	if(val_curve.nonNull())
		return val_curve->evaluate(t, wrap_anim);
	return value;
}

} // namespace Nebulith
