/*
 * Holds the view of a world: position, rotation, sensor width and an optional viewing transform.
 * readXML also accepts older forms of these elements and converts them to the current nodes,
 * except for a legacy scale, which it keeps as a number for the owning IFS to turn into a sensor
 * width. Until then sensor_width may be null, so most methods test for it. emitOpenCLCode does
 * not, and needs a complete camera.
 */
#include "world/WorldNodeCamera.h"

#include "utils/Exception.h"
#include "utils/StringUtils.h"
#include "world/OpenCLSourceBuilder.h"
#include "world/WorldNames.h"
#include "world/WorldNodeVec4.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

namespace Nebulith
{

namespace
{

const TiXmlElement& requireChild(const TiXmlElement& elem, const std::string& tag, const std::string& child_name)
{
	// Returning a reference means that callers never handle a missing child; the exception names
	// the tag and the child that was expected.
	const TiXmlElement* child = findChildElement(&elem, tag, child_name);
	if(!child)
		throw Lumerin::Exception(missingElementMessage(tag + " element '" + child_name + "'", elem));
	return *child;
}

} // namespace

// The parameter handles start out null and are filled by readXML or by the code that creates the
// camera. A negative legacy_scale marks that no old scale was read.
WorldNodeCamera::WorldNodeCamera(const std::string& name_) : WorldNode(name_), legacy_scale(-1.0) {}

WorldNodeCamera::~WorldNodeCamera() {}

void WorldNodeCamera::getSubtree(std::vector<WorldNode*>& nodes_out)
{
	// The camera comes first and its parts follow in a fixed order, which the positions returned
	// by subtreeIndexOf depend on.
	nodes_out.push_back(this);
	// A camera read alone from an older file has no sensor_width until its IFS sets it.
	for(WorldNode* p : { (WorldNode*)pos.getPointer(), (WorldNode*)rotate.getPointer(), (WorldNode*)sensor_width.getPointer() })
		if(p)
			p->getSubtree(nodes_out);
	if(viewing_transform.nonNull())
		viewing_transform->getSubtree(nodes_out);
}

WorldNodeRef WorldNodeCamera::clone() const
{
	Reference<WorldNodeCamera> copy = new WorldNodeCamera(name);
	if(pos.nonNull())
		copy->pos = pos->clone().downcast<WorldNodeVec2>();
	if(rotate.nonNull())
		copy->rotate = rotate->clone().downcast<WorldNodeReal>();
	if(sensor_width.nonNull())
		copy->sensor_width = sensor_width->clone().downcast<WorldNodeReal>();
	if(viewing_transform.nonNull())
		copy->viewing_transform = viewing_transform->clone().downcast<WorldNodeFlam3Transform>();
	return copy;
}

void WorldNodeCamera::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);

	// Older files store the position with four components, of which the first two are kept: (1, 2,
	// 3, 4) becomes (1, 2). The old form is tried first, so it wins if both are present.
	if(const TiXmlElement* pos4 = findChildElement(&elem, "vec4", "pos"))
	{
		WorldNodeVec4 legacy_pos("pos", 0, 0, 0, 0);
		legacy_pos.readXML(*pos4, context);
		pos = new WorldNodeVec2("pos", legacy_pos.values[0], legacy_pos.values[1]);
	}
	else
	{
		pos = new WorldNodeVec2("pos");
		pos->readXML(requireChild(elem, "vec2", "pos"), context);
	}

	// An older two-component rotation keeps its x value as the angle.
	if(const TiXmlElement* rotate2 = findChildElement(&elem, "vec2", "rotate"))
	{
		WorldNodeVec2 legacy_rotate("rotate");
		legacy_rotate.readXML(*rotate2, context);
		rotate = new WorldNodeReal("rotate", legacy_rotate.x);
	}
	else
	{
		rotate = new WorldNodeReal("rotate", 0.0);
		rotate->readXML(requireChild(elem, "real", "rotate"), context);
	}

	// With a scale present no sensor_width element is required, and one that exists is ignored.
	if(const TiXmlElement* scale = findChildElement(&elem, "real", "scale"))
	{
		WorldNodeReal legacy("scale", 0.0);
		legacy.readXML(*scale, context);
		// -1 means "no legacy scale", and a zero scale has no sensor width.
		if(!(legacy.value > 0.0))
			throw Lumerin::Exception("Invalid camera scale " + toString(legacy.value) + elementLocationText(*scale) + ".");
		legacy_scale = legacy.value;
	}
	else
	{
		sensor_width = new WorldNodeReal("sensor_width", 0.0);
		sensor_width->readXML(requireChild(elem, "real", "sensor_width"), context);
	}

	// The transform is optional. FirstChild matches any kind of node by its value, so ToElement
	// confirms that it is an element.
	const TiXmlNode* transform_node = elem.FirstChild("flam3_transform");
	if(transform_node && transform_node->ToElement())
	{
		viewing_transform = new WorldNodeFlam3Transform();
		viewing_transform->readXML(*transform_node->ToElement(), context);
	}
}

void WorldNodeCamera::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	writeIndent(stream, depth);
	stream << "<camera" << nameAttributeText() << ">\n";
	// A null sensor_width is left out instead of being written as a made-up value.
	for(const WorldNode* p : { (const WorldNode*)pos.getPointer(), (const WorldNode*)rotate.getPointer(), (const WorldNode*)sensor_width.getPointer() })
		if(p)
			p->writeXML(stream, depth + 1, context);
	if(viewing_transform.nonNull())
		viewing_transform->writeXML(stream, depth + 1, context);
	writeIndent(stream, depth);
	stream << "</camera>\n";
}

std::string WorldNodeCamera::emitOpenCLCode(OpenCLSourceBuilder& builder)
{
	// All three handles must be set by now. They are emitted before getCameraVectors is begun, so
	// that functions they append do not land inside its body.
	const std::string p = pos->emitOpenCLCode(builder);
	const std::string r = rotate->emitOpenCLCode(builder);
	const std::string s = sensor_width->emitOpenCLCode(builder);
	const std::string decl = getKernelParamDeclaration();

	builder.appendLine("void getCameraVectors(" + decl + ")");
	builder.appendLine("{");
	builder.appendLine("\tconst vec2r cam_pos = " + p + ";");
	// The rotation is stored in degrees, whereas cos and sin take radians.
	builder.appendLine("\tconst real  cam_rot = " + r + " * (real)(3.1415926535897932384626433832795 / 180.0);");
	builder.appendLine("\tconst real  cam_sensor_width = " + s + ";");
	builder.appendLine("");
	builder.appendLine("\tconst real cos_theta = cos(cam_rot);");
	builder.appendLine("\tconst real sin_theta = sin(cam_rot);");
	builder.appendLine("\tconst vec2r x_basis = (vec2r)( cos_theta, sin_theta);");
	builder.appendLine("\tconst vec2r y_basis = (vec2r)(-sin_theta, cos_theta);");
	// The sensor width fixes the horizontal extent and the height follows from the image shape. At
	// 1000 x 500 pixels and width 4, y_len is 4 * 0.5 = 2.
	builder.appendLine("\tconst real inv_aspect_ratio = (real)kernel_args->histo_yres / (real)kernel_args->histo_xres;");
	builder.appendLine("\tconst real x_len = cam_sensor_width;");
	builder.appendLine("\tconst real y_len = cam_sensor_width * inv_aspect_ratio;");
	builder.appendLine("");
	// Half a width to the left and half a height up from the centre. Continuing the example with
	// position (0, 0) and no rotation, this is (-2, 1).
	builder.appendLine("\tthread_data->cam_topleft = cam_pos - x_basis * (x_len * (real)0.5) + y_basis * (y_len * (real)0.5);");
	// These vectors scale world units to pixels, here 1000 / 4 = 250 per unit. The y factor is
	// negative because rows count downwards from the top. The centre lies at (2, -1) from the
	// corner, and its dot products with the two vectors give pixel (500, 250).
	builder.appendLine("\tthread_data->cam_x_basis = x_basis * ( kernel_args->histo_xres / x_len);");
	builder.appendLine("\tthread_data->cam_y_basis = y_basis * (-kernel_args->histo_yres / y_len);");
	builder.appendLine("}");
	builder.appendLine("");

	// Both branches define applyCameraTransform with the same signature, so kernel code can call
	// it whether or not a transform exists.
	if(viewing_transform.nonNull())
	{
		// Emitted before the wrapper is opened, since the transform appends functions of its own
		// that the wrapper calls by name.
		const std::string v = viewing_transform->emitOpenCLCode(builder);
		builder.appendLine("vec2r applyCameraTransform(vec2r p_in, " + decl + ")");
		builder.appendLine("{");
		builder.appendLine("\treturn " + v + "(p_in, " + getKernelArgList() + ");");
		builder.appendLine("}");
	}
	else
		builder.appendLine("vec2r applyCameraTransform(vec2r p_in, " + decl + ") { return p_in; }");
	builder.appendLine("");
	return "applyCameraTransform";
}

void WorldNodeCamera::updateAnimation(const AnimationContext& context)
{
	// The null tests let a camera with only a legacy scale be updated before its sensor width is
	// set.
	for(WorldNode* p : { (WorldNode*)pos.getPointer(), (WorldNode*)rotate.getPointer(), (WorldNode*)sensor_width.getPointer() })
		if(p)
			p->updateAnimation(context);
	if(viewing_transform.nonNull())
		viewing_transform->updateAnimation(context);
}

} // namespace Nebulith
