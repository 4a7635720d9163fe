/*
 * Models a point transform made of a pre affine, three lists of variations and an optional post
 * affine, and generates the device function that applies them. The pre affine and the lists exist
 * from construction on and are used without null checks, while an empty post_affine means that the
 * step is left out. In the generated function a point passes through the pre affine, the pre
 * variations in turn, the sum of the main variations, the post variations in turn and the post
 * affine. Code for the children is emitted first, because the function calls them by the names
 * they return.
 */
#include "world/WorldNodeFlam3Transform.h"

#include "utils/Exception.h"
#include "utils/StringUtils.h"
#include "world/OpenCLSourceBuilder.h"
#include "world/WorldNames.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

namespace Nebulith
{

namespace
{

// The variations of one list element: from its first `flam3_variation` child (older files: `transform`) on,
// every sibling element whatever its tag.
void readVariations(const TiXmlElement& list_elem, WorldNodeList& list, XMLReadContext& context)
{
	// The older tag is tried only when there is no `flam3_variation` child at all.
	const TiXmlElement* first = list_elem.FirstChildElement("flam3_variation");
	if(!first)
		first = list_elem.FirstChildElement("transform");
	for(const TiXmlElement* e = first; e; e = e->NextSiblingElement())
	{
		Reference<WorldNodeFlam3Variation> variation = new WorldNodeFlam3Variation();
		variation->readXML(*e, context);
		list.addChild(variation);
	}
}

void writeListIfNotEmpty(const WorldNodeList& list, std::ostream& stream, uint32_t depth, XMLWriteContext* context)
{
	// An empty list is left out of the file; readXML copes with the gap because it matches lists
	// by name.
	if(list.numChildren() > 0)
		list.writeXML(stream, depth, context);
}

} // namespace

// post_affine is not set here and stays empty, so a new transform has no post affine.
WorldNodeFlam3Transform::WorldNodeFlam3Transform()
	: pre_affine(new WorldNodeAffine2()),
	  pre_transforms(new WorldNodeList("pre_transforms")),
	  transforms(new WorldNodeList("transforms")),
	  post_transforms(new WorldNodeList("post_transforms"))
{
}

// A constructor that delegates cannot have other member initialisers, so the name and the named
// affine are assigned in the body.
WorldNodeFlam3Transform::WorldNodeFlam3Transform(const std::string& name_) : WorldNodeFlam3Transform()
{
	name = name_;
	pre_affine = new WorldNodeAffine2("Pre affine");
}

WorldNodeFlam3Transform::~WorldNodeFlam3Transform() {}

void WorldNodeFlam3Transform::getSubtree(std::vector<WorldNode*>& nodes_out)
{
	nodes_out.push_back(this);
	pre_affine->getSubtree(nodes_out);
	if(post_affine.nonNull())
		post_affine->getSubtree(nodes_out);
	pre_transforms->getSubtree(nodes_out);
	transforms->getSubtree(nodes_out);
	post_transforms->getSubtree(nodes_out);
}

WorldNodeRef WorldNodeFlam3Transform::clone() const
{
	// The children made by the default constructor serve only as placeholders, except that
	// post_affine stays empty when this transform has none.
	Reference<WorldNodeFlam3Transform> copy = new WorldNodeFlam3Transform();
	copy->name = name;
	copy->pre_affine = pre_affine->clone().downcast<WorldNodeAffine2>();
	if(post_affine.nonNull())
		copy->post_affine = post_affine->clone().downcast<WorldNodeAffine2>();
	copy->pre_transforms = pre_transforms->clone().downcast<WorldNodeList>();
	copy->transforms = transforms->clone().downcast<WorldNodeList>();
	copy->post_transforms = post_transforms->clone().downcast<WorldNodeList>();
	return copy;
}

void WorldNodeFlam3Transform::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);

	const TiXmlElement* pre_elem = elem.FirstChildElement("affine2");
	if(!pre_elem)
		throw Lumerin::Exception(missingElementMessage("affine2 element (pre affine)", elem));
	pre_affine = new WorldNodeAffine2();
	pre_affine->readXML(*pre_elem, context);

	// Only the element directly after the pre affine can be the post affine; an `affine2` further
	// on is not considered.
	const TiXmlElement* next = pre_elem->NextSiblingElement();
	if(next && std::string(next->Value()) == "affine2")
	{
		post_affine = new WorldNodeAffine2();
		post_affine->readXML(*next, context);
	}

	// The lists come from consecutive sibling elements, in the order pre_transforms, transforms, post_transforms.
	const TiXmlElement* list_elem = elem.FirstChildElement("node");
	const std::pair<const char*, WorldNodeList*> lists[] = {
		{ "pre_transforms", pre_transforms.getPointer() },
		{ "transforms", transforms.getPointer() },
		{ "post_transforms", post_transforms.getPointer() },
	};
	// The element advances only when its name matches, so a list left out of the file is skipped
	// without losing the next one. If the file starts with transforms, the first pass matches
	// nothing and the second reads it. The lists must keep this order: once post_transforms has
	// been read, the loop ends and later elements are ignored.
	for(const auto& entry : lists)
	{
		if(!list_elem)
			break;
		const char* list_name = list_elem->Attribute("name");
		// An element may have no name attribute, and a std::string must not be built from a null
		// pointer.
		if(list_name && std::string(list_name) == entry.first)
		{
			readVariations(*list_elem, *entry.second, context);
			list_elem = list_elem->NextSiblingElement();
		}
	}
}

void WorldNodeFlam3Transform::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	writeIndent(stream, depth);
	stream << "<flam3_transform" << (name.empty() ? std::string() : nameAttributeText()) << ">\n";
	pre_affine->writeXML(stream, depth + 1, context);
	if(post_affine.nonNull())
		post_affine->writeXML(stream, depth + 1, context);
	writeListIfNotEmpty(*pre_transforms, stream, depth + 1, context);
	writeListIfNotEmpty(*transforms, stream, depth + 1, context);
	writeListIfNotEmpty(*post_transforms, stream, depth + 1, context);
	writeIndent(stream, depth);
	stream << "</flam3_transform>\n";
}

std::string WorldNodeFlam3Transform::emitOpenCLCode(OpenCLSourceBuilder& builder)
{
	// The children are emitted before the text check, so they can take their numbers and add their
	// data even when no text is wanted. It also places their functions ahead of this one in the
	// source, where OpenCL C needs them to be declared.
	const std::string pre_name = pre_affine->emitOpenCLCode(builder);
	const std::string post_name = post_affine.nonNull() ? post_affine->emitOpenCLCode(builder) : std::string();

	auto emitList = [&builder](const WorldNodeList& list) {
		std::vector<std::string> names;
		for(const WorldNodeRef& v : list.children)
			names.push_back(v->emitOpenCLCode(builder));
		return names;
	};
	const std::vector<std::string> pre_names = emitList(*pre_transforms);
	const std::vector<std::string> main_names = emitList(*transforms);
	const std::vector<std::string> post_names = emitList(*post_transforms);

	// The number is taken after the children have been emitted, and the name is returned even
	// without text so that a caller can still refer to it.
	const std::string f = typeName() + "_" + toString(builder.function_counter++);
	if(!builder.emit_text)
		return f;

	const std::string args = getKernelArgList();
	builder.appendLine("vec2r " + f + "(const vec2r p_in, " + getKernelParamDeclaration() + ")");
	builder.appendLine("{");
	// The steps work with y negated, and the return statement negates it back. If they leave the
	// point unchanged, (1, 2) becomes (1, -2) inside and comes out as (1, 2).
	builder.appendLine("\tconst vec2r p_yflip = (vec2r)(p_in.x, -p_in.y);");
	builder.appendLine("\tconst vec2r p_affine = " + pre_name + "(p_yflip, " + args + ");");
	builder.appendLine("\tvec2r p_result = p_affine;");
	// Pre variations are chained: with A and B the result is B(A(p)).
	for(const std::string& x : pre_names)
		builder.appendLine("\tp_result = " + x + "(p_result, " + args + ");");
	// A sum over no variations is zero; the post variations and the post affine still run on that
	// zero point.
	if(main_names.empty())
		builder.appendLine("\tp_result = 0;");
	else
	{
		// The main variations all get this same saved point and their results are added. Results
		// of (1, 0) and (2, 3) give (3, 3), so unlike the chained lists their order does not
		// affect the meaning.
		builder.appendLine("\tconst vec2r sum_xforms_input = p_result;");
		for(size_t i = 0; i < main_names.size(); ++i)
			builder.appendLine(std::string(i == 0 ? "\tp_result = " : "\tp_result += ") + main_names[i] + "(sum_xforms_input, " + args + ");");
	}
	for(const std::string& x : post_names)
		builder.appendLine("\tp_result = " + x + "(p_result, " + args + ");");
	// post_name is an empty string without a post affine, so the call may be written only when
	// there is one.
	if(post_affine.nonNull())
		builder.appendLine("\tp_result = " + post_name + "(p_result, " + args + ");");
	builder.appendLine("\treturn (vec2r)(p_result.x, -p_result.y);");
	builder.appendLine("}");
	return f;
}

void WorldNodeFlam3Transform::updateAnimation(const AnimationContext& context)
{
	// The context goes to the lists as well as the affines, so that animated parameters inside the
	// variations can follow it.
	pre_affine->updateAnimation(context);
	if(post_affine.nonNull())
		post_affine->updateAnimation(context);
	pre_transforms->updateAnimation(context);
	transforms->updateAnimation(context);
	post_transforms->updateAnimation(context);
}

} // namespace Nebulith
