/*
 * Keeps an affine map as five parameter nodes and carries them between XML and OpenCL source.
 * Reading goes through readAffineReal and readAffineOffset, which check each child before building
 * its node. Emission splits the work in two: an init function turns the polar axes into six
 * numbers in dynamic_float_data, and an eval function applies them to a point, so init must have
 * run before eval is called. Cloning, trimming and animation updates are passed on to the five
 * parameters.
 */
#include "world/WorldNodeAffine2.h"

#include "utils/Exception.h"
#include "utils/StringUtils.h"
#include "world/OpenCLSourceBuilder.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

namespace Nebulith
{

namespace
{

// Checks the tag and the first attribute of a positional affine2 child.
void checkAffineChild(const TiXmlElement* elem, const std::string& tag, const std::string& expected_name)
{
	// A null element means that the affine2 element has too few children. Catching it here lets
	// readXML step from sibling to sibling without tests of its own.
	if(!elem)
		throw Lumerin::Exception("Failed to find expected '" + tag + "' element");
	if(tag != elem->Value())
		throw Lumerin::Exception("Expected '" + tag + "' element");
	const TiXmlAttribute* attr = elem->FirstAttribute();
	// The name must come first, not merely be present: an element with another attribute before
	// its name is refused.
	if(!attr || std::string(attr->Name()) != "name")
		throw Lumerin::Exception("Expected '" + tag + "' element to have attribute 'name'");
	if(expected_name != attr->Value())
		throw Lumerin::Exception("Expected '" + tag + "' element to have attribute 'name' with value '" + expected_name + "'");
}

} // namespace

WorldNodeRealRef readAffineReal(const TiXmlElement* elem, const std::string& expected_name, XMLReadContext& context)
{
	checkAffineChild(elem, "real", expected_name);
	WorldNodeRealRef real = new WorldNodeReal();
	real->readXML(*elem, context);
	return real;
}

WorldNodeVec2Ref readAffineOffset(const TiXmlElement* elem, XMLReadContext& context)
{
	checkAffineChild(elem, "vec2", "offset");
	WorldNodeVec2Ref vec = new WorldNodeVec2();
	vec->readXML(*elem, context);
	return vec;
}

// Angles 0 and 90 with lengths 1 give the axes (1, 0) and (0, 1), which with a zero offset leave
// each point where it is.
WorldNodeAffine2::WorldNodeAffine2(const std::string& name_)
	: WorldNode(name_),
	  x_axis_angle(new WorldNodeReal("x_axis_angle", 0.0)),
	  x_axis_length(new WorldNodeReal("x_axis_length", 1.0)),
	  y_axis_angle(new WorldNodeReal("y_axis_angle", 90.0)),
	  y_axis_length(new WorldNodeReal("y_axis_length", 1.0)),
	  offset(new WorldNodeVec2("offset", 0.0, 0.0))
{
}

WorldNodeAffine2::~WorldNodeAffine2() {}

// The five parameters are not listed, so subtreeIndexOf finds none of them and a walk over the
// subtree must reach them through the fields.
void WorldNodeAffine2::getSubtree(std::vector<WorldNode*>& nodes_out) { nodes_out.push_back(this); }

WorldNodeRef WorldNodeAffine2::clone() const
{
	// The constructor fills the copy with default parameters, which the clones then replace, so
	// that original and copy can be edited independently.
	Reference<WorldNodeAffine2> copy = new WorldNodeAffine2(name);
	copy->x_axis_angle = x_axis_angle->clone().downcast<WorldNodeReal>();
	copy->x_axis_length = x_axis_length->clone().downcast<WorldNodeReal>();
	copy->y_axis_angle = y_axis_angle->clone().downcast<WorldNodeReal>();
	copy->y_axis_length = y_axis_length->clone().downcast<WorldNodeReal>();
	copy->offset = offset->clone().downcast<WorldNodeVec2>();
	return copy;
}

void WorldNodeAffine2::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);

	// By position; comments and text between the elements are skipped.
	const TiXmlElement* child = elem.FirstChildElement();
	// Fields are replaced one at a time, so a throw at a later child leaves the node with some new
	// and some old parameters.
	x_axis_angle = readAffineReal(child, "x_axis_angle", context);
	// The child cannot be null here, because readAffineReal throws on null before returning.
	child = child->NextSiblingElement();
	x_axis_length = readAffineReal(child, "x_axis_length", context);
	child = child->NextSiblingElement();
	y_axis_angle = readAffineReal(child, "y_axis_angle", context);
	child = child->NextSiblingElement();
	y_axis_length = readAffineReal(child, "y_axis_length", context);
	child = child->NextSiblingElement();
	offset = readAffineOffset(child, context);
}

void WorldNodeAffine2::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	writeIndent(stream, depth);
	stream << "<affine2";
	if(!name.empty())
		stream << nameAttributeText();
	stream << ">\n";
	// This order is part of the format: readXML takes the children by position and refuses any
	// other sequence.
	x_axis_angle->writeXML(stream, depth + 1, context);
	x_axis_length->writeXML(stream, depth + 1, context);
	y_axis_angle->writeXML(stream, depth + 1, context);
	y_axis_length->writeXML(stream, depth + 1, context);
	offset->writeXML(stream, depth + 1, context);
	writeIndent(stream, depth);
	stream << "</affine2>\n";
}

std::string WorldNodeAffine2::emitOpenCLCode(OpenCLSourceBuilder& builder)
{
	// The parameters are emitted first, so any function they append stands above the init function
	// that uses it, as OpenCL C requires. Their order also fixes which slots and numbers they
	// take.
	const std::string xa = x_axis_angle->emitOpenCLCode(builder);
	const std::string xl = x_axis_length->emitOpenCLCode(builder);
	const std::string ya = y_axis_angle->emitOpenCLCode(builder);
	const std::string yl = y_axis_length->emitOpenCLCode(builder);
	const std::string off = offset->emitOpenCLCode(builder);

	// One number serves both functions, so names such as affine2_init_7 and affine2_eval_7 belong
	// together and stay unique within the builder.
	const uint64_t n = builder.function_counter++;
	// The six slots are reserved in one block after the parameters have taken theirs. With the
	// counter at 12, this node uses 12 to 17 and the next free slot is 18.
	const uint64_t s = builder.dynamic_float_counter;
	builder.dynamic_float_counter += 6;

	const std::string params = getKernelParamDeclaration();
	const std::string type_name = typeName();
	auto slot = [s](uint64_t i) { return "dynamic_float_data[" + toString(s + i) + "]"; };

	const std::string init_name = type_name + "_init_" + toString(n);
	builder.appendLine("void " + init_name + "(" + params + ")");
	builder.appendLine("{");
	builder.appendLine("\tconst real x_axis_angle  = " + xa + ";");
	builder.appendLine("\tconst real x_axis_length = " + xl + ";");
	builder.appendLine("\tconst real y_axis_angle  = " + ya + ";");
	builder.appendLine("\tconst real y_axis_length = " + yl + ";");
	builder.appendLine("\tconst vec2r offset = " + off + ";");
	// Without the suffix the literal would be a double, which a single-precision build must not
	// depend on.
	builder.appendLine(std::string("\tconst real d2r = 0.01745329251994329576923690768489") + (builder.use_double ? "" : "f") + ";");
	builder.appendLine("\tconst vec2r x_axis = (vec2r)(cos(x_axis_angle * d2r), sin(x_axis_angle * d2r)) * x_axis_length;");
	builder.appendLine("\tconst vec2r y_axis = (vec2r)(cos(y_axis_angle * d2r), sin(y_axis_angle * d2r)) * y_axis_length;");
	// The slots hold the matrix row by row, so the x components of both axes come first. Axes (0,
	// 2) and (1, 0) are stored as 0, 1, 2, 0.
	builder.appendLine("\t" + slot(0) + " = x_axis.x;");
	builder.appendLine("\t" + slot(1) + " = y_axis.x;");
	builder.appendLine("\t" + slot(2) + " = x_axis.y;");
	builder.appendLine("\t" + slot(3) + " = y_axis.y;");
	builder.appendLine("\t" + slot(4) + " = offset.x;");
	builder.appendLine("\t" + slot(5) + " = offset.y;");
	builder.appendLine("}");
	builder.appendLine("");
	// This list is how the init function becomes known to the builder, as only the eval name is
	// returned.
	builder.init_function_names.push_back(init_name);

	const std::string eval_name = type_name + "_eval_" + toString(n);
	builder.appendLine("vec2r " + eval_name + "(const vec2r p_in, " + params + ")");
	builder.appendLine("{");
	// In the eval function these two names hold matrix rows, not the axes of the init function, so
	// the slot order must match the one written there. With rows (0, 1) and (2, 0), the point (3,
	// 4) gives (4, 6), which equals 3 * (0, 2) + 4 * (1, 0), before the offset is added.
	builder.appendLine("\tconst vec2r x_axis = (vec2r)(" + slot(0) + ", " + slot(1) + ");");
	builder.appendLine("\tconst vec2r y_axis = (vec2r)(" + slot(2) + ", " + slot(3) + ");");
	builder.appendLine("\tconst vec2r offset = (vec2r)(" + slot(4) + ", " + slot(5) + ");");
	builder.appendLine("\treturn (vec2r)(dot(x_axis, p_in), dot(y_axis, p_in)) + offset;");
	builder.appendLine("}");
	builder.appendLine("");
	return eval_name;
}

// The node has no curves of its own; each parameter decides what it can drop. A new parameter must
// be added here as well as in clone and updateAnimation.
void WorldNodeAffine2::trimAnimation(bool wrap, double length)
{
	x_axis_angle->trimAnimation(wrap, length);
	x_axis_length->trimAnimation(wrap, length);
	y_axis_angle->trimAnimation(wrap, length);
	y_axis_length->trimAnimation(wrap, length);
	offset->trimAnimation(wrap, length);
}

void WorldNodeAffine2::updateAnimation(const AnimationContext& context)
{
	x_axis_angle->updateAnimation(context);
	x_axis_length->updateAnimation(context);
	y_axis_angle->updateAnimation(context);
	y_axis_length->updateAnimation(context);
	offset->updateAnimation(context);
}

} // namespace Nebulith
