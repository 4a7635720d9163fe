/*
 * Loads, saves and copies the image, filter and tone settings, together with an overall curve and
 * a 4 by 4 grid of curves that starts as an identity matrix: identity curves on the diagonal, zero
 * curves elsewhere. Saving leaves out curves that still pass for these defaults and loading relies
 * on the constructor to supply them, so the defaults and the two curve tests have to agree. Only
 * the curves take part in subtree walks and animation. They and layer_weights exist from
 * construction on, while the other settings are null until readXML or a creator sets them.
 */
#include "world/WorldNodeImaging.h"

#include "utils/Exception.h"
#include "utils/StringUtils.h"
#include "world/WorldNames.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

namespace Nebulith
{

namespace
{

// In a 4 by 4 grid numbered from 0, the diagonal lies at steps of 5: 0, 5, 10 and 15.
bool isDiagonal(int k) { return k % 5 == 0; }

// The curve's name is its index as text, which readXML turns back into a number to find the place
// in the grid.
WorldNodeCurveRef makeDefaultMatrixCurve(int k)
{
	WorldNodeCurveRef curve = new WorldNodeCurve(toString((int32_t)k));
	if(isDiagonal(k))
		curve->resetToIdentity();
	else
	{
		// Two knots, the second moved to time 1, with the values left at the knot's own default.
		curve->knots.resize(2);
		curve->knots[1].time = 1.f;
	}
	// Built at once, so the table matches the knots even before the first updateAnimation.
	buildRealCurveTable(curve->table, curve->knots, /*wrap=*/false, 0.f);
	return curve;
}

WorldNodeCurveRef makeIdentityCurve(const std::string& name)
{
	WorldNodeCurveRef curve = new WorldNodeCurve(name);
	curve->resetToIdentity();
	return curve;
}

const TiXmlElement& requireChild(const TiXmlElement& elem, const std::string& tag, const std::string& child_name)
{
	const TiXmlElement* child = findChildElement(&elem, tag, child_name);
	if(!child)
		throw Lumerin::Exception(missingElementMessage(tag + " element '" + child_name + "'", elem));
	return *child;
}

// A parameter whose element is required.
template <class Node, class Value>
Reference<Node> readRequired(const TiXmlElement& elem, const std::string& tag, const std::string& param_name,
	Value initial, XMLReadContext& context)
{
	// The initial value only satisfies the constructor: when the element is absent, requireChild
	// throws and the node is dropped.
	Reference<Node> node = new Node(param_name, initial);
	node->readXML(requireChild(elem, tag, param_name), context);
	return node;
}

// A parameter that takes the given value when its element is absent.
template <class Node, class Value>
Reference<Node> readOptional(const TiXmlElement& elem, const std::string& tag, const std::string& param_name,
	Value default_value, XMLReadContext& context)
{
	// The node is made whether or not the element exists, so callers get a non-null result.
	Reference<Node> node = new Node(param_name, default_value);
	if(const TiXmlElement* e = findChildElement(&elem, tag, param_name))
		node->readXML(*e, context);
	return node;
}

// Unlike readOptional, this returns null for an absent element, so the absence is remembered and
// writeXML adds nothing in its place.
WorldNodeRealRef readIfPresent(const TiXmlElement& elem, const std::string& param_name, XMLReadContext& context)
{
	const TiXmlElement* e = findChildElement(&elem, "real", param_name);
	if(!e)
		return WorldNodeRealRef();
	WorldNodeRealRef node = new WorldNodeReal(param_name, 0.0);
	node->readXML(*e, context);
	return node;
}

template <class T>
Reference<T> cloneIfPresent(const Reference<T>& node)
{
	return node.nonNull() ? node->clone().template downcast<T>() : Reference<T>();
}

void writeIfPresent(const WorldNode* node, std::ostream& stream, uint32_t depth, XMLWriteContext* context)
{
	if(node)
		node->writeXML(stream, depth, context);
}

void writeLiteralLine(std::ostream& stream, uint32_t depth, const char* line)
{
	writeIndent(stream, depth);
	stream << line << "\n";
}

} // namespace

// Passes only for exactly five knots that each have time equal to value, with tension 1 at the two
// outer ends; inner tensions are not looked at. A straight line through two knots fails on the
// count and is therefore saved in full.
bool passesIdentityCurveTest(const WorldNodeCurve& curve)
{
	const std::vector<CurveKnot>& k = curve.knots;
	if(k.size() != 5)
		return false;
	// Written as a negated equality so that a NaN time or value fails the test.
	for(const CurveKnot& knot : k)
		if(!(knot.time == knot.value))
			return false;
	return k.front().forw_tension == 1.f && k.back().back_tension == 1.f;
}

// Only the values count; times and tensions are ignored. A curve without knots passes, and a NaN
// value fails.
bool passesZeroCurveTest(const WorldNodeCurve& curve)
{
	for(const CurveKnot& knot : curve.knots)
		if(!(knot.value == 0.f))
			return false;
	return true;
}

WorldNodeImaging::WorldNodeImaging(const std::string& name_)
	: WorldNode(name_), overall_curve(makeIdentityCurve("overall")), layer_weights(new WorldNodeTable("layer_weights", { 1.f, 1.f, 1.f, 1.f }))
{
	for(int k = 0; k < NUM_MATRIX_CURVES; ++k)
		matrix_curves[k] = makeDefaultMatrixCurve(k);
}

WorldNodeImaging::~WorldNodeImaging() {}

// The plain settings are left out, so a walk such as the trimming in WorldNodeIFS::setWrapAnim
// reaches only the curves of this node.
void WorldNodeImaging::getSubtree(std::vector<WorldNode*>& nodes_out)
{
	nodes_out.push_back(this);
	overall_curve->getSubtree(nodes_out);
	for(const WorldNodeCurveRef& curve : matrix_curves)
		curve->getSubtree(nodes_out);
}

// The constructor's default curves and weights are replaced by copies of this node's own. Those
// are cloned without a null test, so they must never be set to null.
WorldNodeRef WorldNodeImaging::clone() const
{
	Reference<WorldNodeImaging> copy = new WorldNodeImaging(name);
	copy->image_width = cloneIfPresent(image_width);
	copy->image_height = cloneIfPresent(image_height);
	copy->image_aa_level = cloneIfPresent(image_aa_level);
	copy->image_layers = cloneIfPresent(image_layers);
	copy->image_quality = cloneIfPresent(image_quality);
	copy->antialiasing_mode = cloneIfPresent(antialiasing_mode);
	copy->mitchell_netravali_blur = cloneIfPresent(mitchell_netravali_blur);
	copy->mitchell_netravali_ring = cloneIfPresent(mitchell_netravali_ring);
	copy->mitchell_netravali_width = cloneIfPresent(mitchell_netravali_width);
	copy->brightness = cloneIfPresent(brightness);
	copy->background_colour = cloneIfPresent(background_colour);
	copy->apply_bg_before_curves = cloneIfPresent(apply_bg_before_curves);
	copy->flam3_gamma = cloneIfPresent(flam3_gamma);
	copy->flam3_vibrancy = cloneIfPresent(flam3_vibrancy);
	copy->flam3_use_highlight_power = cloneIfPresent(flam3_use_highlight_power);
	copy->flam3_highlight_power = cloneIfPresent(flam3_highlight_power);
	copy->flam3_gamma_linear_threshold = cloneIfPresent(flam3_gamma_linear_threshold);
	copy->overall_curve = overall_curve->clone().downcast<WorldNodeCurve>();
	for(int k = 0; k < NUM_MATRIX_CURVES; ++k)
		copy->matrix_curves[k] = matrix_curves[k]->clone().downcast<WorldNodeCurve>();
	copy->layer_weights = layer_weights->clone().downcast<WorldNodeTable>();
	return copy;
}

// Curves missing from the element keep what the node already holds, so the defaults apply only to
// a freshly constructed node, which is what WorldNodeIFS::readXML passes. The settings and
// layer_weights are replaced on each read.
void WorldNodeImaging::readXML(const TiXmlElement& elem, XMLReadContext& context)
{
	readNameAttribute(elem, name);

	image_width = readRequired<WorldNodeInt>(elem, "int", "image_width", 0, context);
	image_height = readRequired<WorldNodeInt>(elem, "int", "image_height", 0, context);
	// Older files may carry image_supersample instead; the aa level is 2 for them as for any file without it.
	image_aa_level = readOptional<WorldNodeInt>(elem, "int", "image_aa_level", 2, context);
	image_quality = readOptional<WorldNodeInt>(elem, "int", "image_quality", 0, context);
	image_layers = readOptional<WorldNodeInt>(elem, "int", "image_layers", 1, context);
	antialiasing_mode = readOptional<WorldNodeString>(elem, "string", "antialiasing_mode", std::string("strong"), context);
	mitchell_netravali_blur = readIfPresent(elem, "mitchell_netravali_blur", context);
	mitchell_netravali_ring = readIfPresent(elem, "mitchell_netravali_ring", context);
	mitchell_netravali_width = readIfPresent(elem, "mitchell_netravali_width", context);
	brightness = readRequired<WorldNodeReal>(elem, "real", "brightness", 0.0, context);
	// Built by hand because readRequired passes a single initial value and this constructor takes
	// four numbers.
	background_colour = new WorldNodeVec4("background_colour", 0, 0, 0, 0);
	background_colour->readXML(requireChild(elem, "vec4", "background_colour"), context);
	apply_bg_before_curves = readOptional<WorldNodeBool>(elem, "bool", "apply_bg_before_curves", false, context);
	flam3_gamma = readRequired<WorldNodeReal>(elem, "real", "flam3_gamma", 0.0, context);
	flam3_vibrancy = readRequired<WorldNodeReal>(elem, "real", "flam3_vibrancy", 0.0, context);
	flam3_use_highlight_power = readRequired<WorldNodeBool>(elem, "bool", "flam3_use_highlight_power", false, context);
	flam3_highlight_power = readRequired<WorldNodeReal>(elem, "real", "flam3_highlight_power", 0.0, context);
	flam3_gamma_linear_threshold = readRequired<WorldNodeReal>(elem, "real", "flam3_gamma_linear_threshold", 0.0, context);

	if(const TiXmlElement* curves = elem.FirstChildElement("curves"))
	{
		// Child elements are read as curves whatever their tag and sorted by name, so their order
		// is free. When a name occurs twice, the later curve wins.
		for(const TiXmlElement* e = curves->FirstChildElement(); e; e = e->NextSiblingElement())
		{
			WorldNodeCurveRef curve = new WorldNodeCurve();
			curve->readXML(*e, context);
			// This name has to be handled before the number conversion, which would reject it.
			if(curve->name == "overall")
			{
				overall_curve = curve;
				continue;
			}
			int k;
			try
			{
				// The conversion error is rethrown as Lumerin::Exception, so callers have one type
				// to catch for a bad file.
				k = stringToInt(curve->name);
			}
			catch(const StringUtilsExcep& ex)
			{
				throw Lumerin::Exception(ex.what());
			}
			// Guards the array index: "5" replaces a diagonal curve, while "16" and "-1" throw.
			if(k < 0 || k >= NUM_MATRIX_CURVES)
				throw Lumerin::Exception("Invalid imaging curve name '" + curve->name + "' (expected 'overall' or 0 to 15)" +
										 elementLocationText(*e) + ".");
			matrix_curves[k] = curve;
		}
	}

	// A new table is made in both cases, so weights from an earlier read do not linger.
	if(const TiXmlElement* e = findChildElement(&elem, "table", "layer_weights"))
	{
		layer_weights = new WorldNodeTable("layer_weights");
		layer_weights->readXML(*e, context);
	}
	else
		layer_weights = new WorldNodeTable("layer_weights", { 1.f, 1.f, 1.f, 1.f });
}

void WorldNodeImaging::writeXML(std::ostream& stream, uint32_t depth, XMLWriteContext* context) const
{
	writeIndent(stream, depth);
	stream << "<imaging" << (name.empty() ? std::string() : nameAttributeText()) << ">\n";
	const uint32_t d1 = depth + 1;
	writeIfPresent(image_width.getPointer(), stream, d1, context);
	writeIfPresent(image_height.getPointer(), stream, d1, context);
	writeIfPresent(image_aa_level.getPointer(), stream, d1, context);
	// The literal lines here and below stand in for null settings and repeat the defaults given to
	// readOptional in readXML: 1 layer, quality 0 and "strong". A default changed in one place
	// must be changed in the other.
	if(image_layers.nonNull())
		image_layers->writeXML(stream, d1, context);
	else
		writeLiteralLine(stream, d1, "<int name=\"image_layers\">1</int>");
	if(image_quality.nonNull())
		image_quality->writeXML(stream, d1, context);
	else
		writeLiteralLine(stream, d1, "<int name=\"image_quality\">0</int>");
	if(antialiasing_mode.nonNull())
		antialiasing_mode->writeXML(stream, d1, context);
	else
		writeLiteralLine(stream, d1, "<string name=\"antialiasing_mode\">strong</string>");
	writeIfPresent(mitchell_netravali_blur.getPointer(), stream, d1, context);
	writeIfPresent(mitchell_netravali_ring.getPointer(), stream, d1, context);
	writeIfPresent(mitchell_netravali_width.getPointer(), stream, d1, context);
	writeIfPresent(brightness.getPointer(), stream, d1, context);
	writeIfPresent(background_colour.getPointer(), stream, d1, context);
	writeIfPresent(apply_bg_before_curves.getPointer(), stream, d1, context);
	writeIfPresent(flam3_gamma.getPointer(), stream, d1, context);
	writeIfPresent(flam3_vibrancy.getPointer(), stream, d1, context);
	writeIfPresent(flam3_use_highlight_power.getPointer(), stream, d1, context);
	writeIfPresent(flam3_highlight_power.getPointer(), stream, d1, context);
	writeIfPresent(flam3_gamma_linear_threshold.getPointer(), stream, d1, context);

	bool write_curve[NUM_MATRIX_CURVES];
	const bool write_overall = !passesIdentityCurveTest(*overall_curve);
	bool any_curve = write_overall;
	for(int k = 0; k < NUM_MATRIX_CURVES; ++k)
	{
		// Each curve is tested against the default of its own place. An identity curve is left out
		// at index 5 but written at index 1, where the default is zero; an all-zero curve is the
		// reverse.
		write_curve[k] = isDiagonal(k) ? !passesIdentityCurveTest(*matrix_curves[k]) : !passesZeroCurveTest(*matrix_curves[k]);
		any_curve = any_curve || write_curve[k];
	}
	// Without this test, a node with only default curves would get an empty curves element.
	if(any_curve)
	{
		writeLiteralLine(stream, d1, "<curves>");
		if(write_overall)
			overall_curve->writeXML(stream, d1 + 1, context);
		for(int k = 0; k < NUM_MATRIX_CURVES; ++k)
			if(write_curve[k])
				matrix_curves[k]->writeXML(stream, d1 + 1, context);
		writeLiteralLine(stream, d1, "</curves>");
	}

	layer_weights->writeXML(stream, d1, context);
	writeIndent(stream, depth);
	stream << "</imaging>\n";
}

// Visits the same curves as getSubtree. The context goes to each one unchanged, and the plain
// settings hold nothing that follows the time.
void WorldNodeImaging::updateAnimation(const AnimationContext& context)
{
	overall_curve->updateAnimation(context);
	for(const WorldNodeCurveRef& curve : matrix_curves)
		curve->updateAnimation(context);
}

} // namespace Nebulith
