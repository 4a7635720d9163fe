#include "world/Flam3Import.h"

#include "utils/ConsolePrint.h"
#include "utils/Exception.h"
#include "utils/StringUtils.h"
#include "world/AnimationContext.h"
#include "world/Flam3Scan.h"
#include "world/WorldNodeBool.h"
#include "world/WorldNodeFlam3Shader.h"
#include "world/WorldNodeIFS.h"
#include "world/WorldNodeInt.h"
#include "world/WorldNodeIterator.h"
#include "world/WorldNodeTable.h"
#include "world/WorldNodeVec4.h"
#include "world/WorldNodeWeightsSelector.h"
#include "world/WorldXML.h"

#include <tinyxml.h>

#include <cctype>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace Nebulith
{

namespace
{

const double DEGREES_PER_RADIAN = 57.29577951308232;

const std::string* attribute(const TiXmlElement& elem, const char* attr_name)
{
	return elem.Attribute(std::string(attr_name));
}

// The attribute read with "%lf", or the default when it is absent or does not begin with a number.
double doubleAttribute(const TiXmlElement& elem, const char* attr_name, double default_value)
{
	double v = default_value;
	if(const std::string* s = attribute(elem, attr_name))
		scanFlam3Double(*s, v);
	return v;
}

// coefs a b c d e f: x axis (a, b), y axis (c, d), offset (e, f).
void setAffineFromCoefs(WorldNodeAffine2& affine, const double c[6])
{
	affine.x_axis_angle->value = std::atan2(c[1], c[0]) * DEGREES_PER_RADIAN;
	affine.x_axis_length->value = std::sqrt(c[0] * c[0] + c[1] * c[1]);
	affine.y_axis_angle->value = std::atan2(c[3], c[2]) * DEGREES_PER_RADIAN;
	affine.y_axis_length->value = std::sqrt(c[2] * c[2] + c[3] * c[3]);
	affine.offset->x = c[4];
	affine.offset->y = c[5];
}

WorldNodeFlam3VariationRef makeVariation(size_t n, const std::string& def_name)
{
	WorldNodeFlam3VariationRef v = new WorldNodeFlam3Variation("Transform " + uint64ToString(n));
	v->variation_name = new WorldNodeString("variation_name", def_name);
	return v;
}

// The first child element with this tag and every following sibling element, whatever its tag.
template <class F>
void forEachElementFrom(const TiXmlElement& parent, const char* first_tag, F f)
{
	for(const TiXmlElement* e = parent.FirstChildElement(first_tag); e; e = e->NextSiblingElement())
		f(*e);
}

struct FlameSettings
{
	int32_t width = 1024;
	int32_t height = 640;
	int32_t aa_level = 2;
};

FlameSettings readFlameSettings(const TiXmlElement& flame)
{
	FlameSettings s;
	if(const std::string* size = attribute(flame, "size"))
	{
		int32_t wh[2] = {s.width, s.height};
		scanFlam3Ints(*size, wh, 2);
		s.width = wh[0];
		s.height = wh[1];
	}
	// Above 7.68 megapixels one sample per pixel; the file may ask for more, up to 4, never for fewer.
	const int32_t default_level = (int64_t)s.width * (int64_t)s.height <= 7680000 ? 2 : 1;
	s.aa_level = default_level;
	for(const char* attr_name : {"oversample", "supersample"})
		if(const std::string* text = attribute(flame, attr_name))
		{
			int32_t v = default_level;
			scanFlam3Ints(*text, &v, 1);
			s.aa_level = std::max(default_level, std::min(v, 4));
		}
	return s;
}

WorldNodeCameraRef makeCamera(const TiXmlElement& flame, const FlameSettings& s, Flam3FlameReport& report)
{
	const double rotate = doubleAttribute(flame, "rotate", 0.0);
	const double scale = doubleAttribute(flame, "scale", 10.0);
	const double zoom = doubleAttribute(flame, "zoom", 0.0);
	double center[2] = {0.0, 0.0};
	if(const std::string* text = attribute(flame, "center"))
		scanFlam3Doubles(*text, center, 2);

	WorldNodeCameraRef camera = new WorldNodeCamera("flam3 camera");
	camera->pos = new WorldNodeVec2("pos", center[0], -center[1]);
	camera->rotate = new WorldNodeReal("rotate", rotate);
	// flam3 shows width / (scale 2^zoom) world units across the image, whatever its supersampling.
	camera->sensor_width = new WorldNodeReal("sensor_width", (double)s.width / (scale * std::pow(2.0, zoom)));

	for(const char* attr_name : {"cam_zpos", "cam_perspective", "cam_pitch", "cam_yaw", "cam_dof"})
		if(attribute(flame, attr_name) && doubleAttribute(flame, attr_name, 0.0) != 0.0)
		{
			report.warnings.push_back("Warning: Parameters contain unsupported 3D camera settings.");
			break;
		}
	return camera;
}

WorldNodeImagingRef makeImaging(const TiXmlElement& flame, const FlameSettings& s)
{
	float background[3] = {0.f, 0.f, 0.f};
	if(const std::string* text = attribute(flame, "background"))
		scanFlam3Floats(*text, background, 3);

	WorldNodeImagingRef im = new WorldNodeImaging("img");
	im->image_width = new WorldNodeInt("image_width", s.width);
	im->image_height = new WorldNodeInt("image_height", s.height);
	im->image_aa_level = new WorldNodeInt("image_aa_level", s.aa_level);
	im->image_layers = new WorldNodeInt("image_layers", 1);
	im->image_quality = new WorldNodeInt("image_quality", 0);
	im->antialiasing_mode = new WorldNodeString("antialiasing_mode", "strong");
	im->brightness = new WorldNodeReal("brightness", doubleAttribute(flame, "brightness", 4.0));
	im->background_colour = new WorldNodeVec4("background_colour", background[0], background[1], background[2], 1.0);
	im->apply_bg_before_curves = new WorldNodeBool("apply_bg_before_curves", false);
	im->flam3_gamma = new WorldNodeReal("flam3_gamma", doubleAttribute(flame, "gamma", 4.0));
	im->flam3_vibrancy = new WorldNodeReal("flam3_vibrancy", doubleAttribute(flame, "vibrancy", 1.0));
	im->flam3_use_highlight_power = new WorldNodeBool("flam3_use_highlight_power", false);
	im->flam3_highlight_power = new WorldNodeReal("flam3_highlight_power", doubleAttribute(flame, "highlight_power", 0.01));
	im->flam3_gamma_linear_threshold =
		new WorldNodeReal("flam3_gamma_linear_threshold", doubleAttribute(flame, "gamma_threshold", 0.0) * 0.25);
	im->layer_weights = new WorldNodeTable("layer_weights", std::vector<float>(4, 1.f));
	return im;
}

WorldNodeColouringRef makePaletteColouring()
{
	WorldNodeColouringRef colouring = new WorldNodeColouring("flam3 palette");
	colouring->table = new WorldNodeTable("flam3_palette", std::vector<float>(768, 0.f));
	return colouring;
}

WorldNodeColouringRef readHexPalette(const TiXmlElement& elem, bool colors_form)
{
	WorldNodeColouringRef colouring = makePaletteColouring();
	std::string text;
	if(colors_form)
	{
		if(const std::string* data = attribute(elem, "data"))
			text = *data;
	}
	else
		getElementText(elem, text);
	readFlam3HexPalette(text, colors_form, colouring->table->values);
	return colouring;
}

// Entries that no color element gave are filled as flam3 fills them: each run of missing entries is
// interpolated linearly between the given entries on either side, the palette read as a ring, so that the entries
// before the first given one and after the last lie between the last and the first.
void fillMissingColours(double (&rgb)[256][3], const bool (&given)[256])
{
	int first = -1, last = -1;
	for(int i = 0; i < 256; ++i)
		if(given[i])
		{
			if(first < 0)
				first = i;
			last = i;
		}
	if(first < 0)
		return;
	int i = 0;
	while(i < 256)
	{
		if(given[i])
		{
			++i;
			continue;
		}
		const int start = i;
		while(i < 256 && !given[i])
			++i;
		// Neighbours by position on the unrolled ring, and the entries they stand for.
		const int left = start == 0 ? last - 256 : start - 1;
		const int right = i == 256 ? first + 256 : i;
		const int left_entry = start == 0 ? last : start - 1;
		const int right_entry = i == 256 ? first : i;
		for(int j = start; j < i; ++j)
		{
			const double f = (double)(j - left) / (double)(right - left);
			for(int c = 0; c < 3; ++c)
				rgb[j][c] = rgb[left_entry][c] * (1.0 - f) + rgb[right_entry][c] * f;
		}
	}
}

WorldNodeColouringRef readColorElements(const TiXmlElement& flame)
{
	WorldNodeColouringRef colouring = makePaletteColouring();
	double rgb[256][3] = {};
	bool given[256] = {};
	for(const TiXmlElement* e = flame.FirstChildElement("color"); e; e = e->NextSiblingElement("color"))
	{
		int32_t index = 0;
		if(const std::string* text = attribute(*e, "index"))
			scanFlam3Ints(*text, &index, 1);
		if(index < 0 || index > 255)
			continue;
		// flam3 writes the channels as reals ("177.165 255 128"), so they are read as reals.
		double channels[3] = {0, 0, 0};
		if(const std::string* text = attribute(*e, "rgb"))
			scanFlam3Doubles(*text, channels, 3);
		for(int c = 0; c < 3; ++c)
			rgb[index][c] = channels[c];
		given[index] = true;
	}
	fillMissingColours(rgb, given);
	std::vector<float>& values = colouring->table->values;
	const float inv_255 = 1.f / 255.f;
	for(int i = 0; i < 256; ++i)
		for(int c = 0; c < 3; ++c)
			values[i * 3 + c] = (float)rgb[i][c] * inv_255;
	return colouring;
}

// The names (without a pre_ or post_ prefix) of the attributes that carry a parameter of some definition of the
// registry, gathered when an xform first holds an attribute the registry does not know.
class RegistryParameterNames
{
public:
	explicit RegistryParameterNames(const TransformRegistry& registry_) : registry(registry_) {}
	bool contains(const std::string& name);

private:
	const TransformRegistry& registry;
	bool gathered = false;
	std::unordered_set<std::string> names;
};

void importXform(const TiXmlElement& xform, const TransformRegistry& registry,
	const std::set<std::string>& known_attribute_names, RegistryParameterNames& registry_parameter_names,
	Flam3FlameReport& report, std::vector<double>& per_iterator_weights, WorldNodeFlam3Transform& transform);

WorldNodeIteratorRef makeIterator(const TiXmlElement& xform, size_t k, const std::vector<double>& xform_weights,
	const TransformRegistry& registry, const std::set<std::string>& known, RegistryParameterNames& parameter_names,
	Flam3FlameReport& report)
{
	const std::string number = uint64ToString(k);
	WorldNodeIteratorRef it = new WorldNodeIterator("Iterator " + number);

	WorldNodeFlam3TransformRef transform = new WorldNodeFlam3Transform();
	transform->setName("flam3_xform " + number);
	std::vector<double> per_iterator_weights(xform_weights.size(), 1.0);
	importXform(xform, registry, known, parameter_names, report, per_iterator_weights, *transform);
	it->transform = transform;

	double blend_speed = 0.5;
	if(attribute(xform, "symmetry"))
		blend_speed = (1.0 - doubleAttribute(xform, "symmetry", 0.0)) * 0.5;
	if(attribute(xform, "color_speed"))
		blend_speed = doubleAttribute(xform, "color_speed", blend_speed);
	double opacity = doubleAttribute(xform, "opacity", 1.0);
	const std::string* plotmode = attribute(xform, "plotmode");
	if(plotmode && *plotmode == "off")
		opacity = 0.0;
	WorldNodeFlam3ShaderRef shader = new WorldNodeFlam3Shader("flam3 shader");
	shader->palette_index = new WorldNodeReal("palette_index", doubleAttribute(xform, "color", FLAM3_DEFAULT_XFORM_COLOR));
	shader->blend_speed = new WorldNodeReal("blend_speed", blend_speed);
	shader->opacity = new WorldNodeReal("opacity", opacity);
	it->shader = shader;

	WorldNodeWeightsSelectorRef selector = new WorldNodeWeightsSelector("Iterator selection weights");
	selector->base_weight = new WorldNodeReal("Base weight", xform_weights[k - 1]);
	WorldNodeListRef weights = new WorldNodeList("per_iterator_weights");
	for(size_t j = 0; j < per_iterator_weights.size(); ++j)
		weights->addChild(new WorldNodeReal("Iterator " + uint64ToString(j + 1) + " weight", per_iterator_weights[j]));
	selector->per_iterator_weights = weights;
	it->weights_selector = selector;
	return it;
}

WorldNodeIFSRef importFlame(const TiXmlElement& flame, const TransformRegistry& registry,
	const std::set<std::string>& known, RegistryParameterNames& parameter_names, Flam3FlameReport& report)
{
	WorldNodeIFSRef ifs = new WorldNodeIFS();
	const std::string* flame_name = attribute(flame, "name");
	ifs->setName(flame_name ? *flame_name : "Unnamed flame");

	std::vector<double> xform_weights;
	for(const TiXmlElement* e = flame.FirstChildElement("xform"); e; e = e->NextSiblingElement("xform"))
		xform_weights.push_back(doubleAttribute(*e, "weight", FLAM3_DEFAULT_XFORM_WEIGHT));

	const FlameSettings settings = readFlameSettings(flame);
	ifs->camera = makeCamera(flame, settings, report);
	ifs->imaging = makeImaging(flame, settings);

	size_t k = 0;
	forEachElementFrom(flame, "xform", [&](const TiXmlElement& e) {
		const std::string tag = e.ValueStr();
		if(tag == "xform")
			ifs->iterators->addChild(makeIterator(e, ++k, xform_weights, registry, known, parameter_names, report));
		else if(tag == "finalxform")
		{
			WorldNodeFlam3TransformRef viewing = new WorldNodeFlam3Transform("Viewing transform");
			std::vector<double> dropped_weights(xform_weights.size(), 1.0);
			importXform(e, registry, known, parameter_names, report, dropped_weights, *viewing);
			ifs->camera->viewing_transform = viewing;
			if(attribute(e, "color") && doubleAttribute(e, "color", 0.0) != 0.0)
				report.warnings.push_back("Warning: Flam3 final transform has a (non-standard) colour index.");
		}
		else if(tag == "palette" || tag == "colors")
			ifs->colouring = readHexPalette(e, tag == "colors");
	});
	if(report.variations_left_out > FLAM3_MAX_VARIATION_WARNINGS)
		report.warnings.push_back("Warning: " + uint64ToString(report.variations_left_out - FLAM3_MAX_VARIATION_WARNINGS) +
			" more variations of the flame's xforms are not in the transform library and were left out.");
	if(flame.FirstChildElement("color"))
		ifs->colouring = readColorElements(flame);
	if(ifs->colouring.isNull())
		throw Lumerin::Exception("Failed to fine palette element.");

	ifs->updateAnimation(ifs->makeAnimationContext(0.f));
	return ifs;
}

// The attribute names a definition's parameter may be read from, in order of preference: flam3 3 writes the
// Moebius coefficients Re_A .. Im_D as mobius_re_a .. mobius_im_d.
std::vector<std::string> parameterAttributeNames(const std::string& type_name, const std::string& param_name)
{
	// "log_" keeps the parameter name clear of the function log; the file says "log".
	if(param_name == "log_")
		return {"log"};
	if(type_name == "mobius" && param_name.size() == 4 && (hasPrefix(param_name, "Re_") || hasPrefix(param_name, "Im_")))
	{
		std::string flam3_name = "mobius_" + param_name;
		for(char& ch : flam3_name)
			ch = (char)std::tolower((unsigned char)ch);
		return {flam3_name, param_name};
	}
	return {param_name};
}

// The index in coefs ("c00 c01 c10 c11 c20 c21") of a parameter named <definition>_cIJ, which stands for the
// xform's own pre-affine coefficient cIJ (waves, popcorn, rings and fan read them); -1 for other parameters.
int coefficientIndex(const std::string& type_name, const std::string& param_name)
{
	const std::string prefix = type_name + "_c";
	if(param_name.size() != prefix.size() + 2 || !hasPrefix(param_name, prefix))
		return -1;
	const char i = param_name[prefix.size()], j = param_name[prefix.size() + 1];
	if(i < '0' || i > '2' || j < '0' || j > '1')
		return -1;
	return (i - '0') * 2 + (j - '0');
}

// An xform attribute read as a variation: "pre_" and then "post_" taken off the front give the type name.
struct VariationAttribute
{
	bool is_pre, is_post;
	std::string type_name;

	explicit VariationAttribute(const std::string& attr_name)
	{
		is_pre = hasPrefix(attr_name, "pre_");
		const std::string after_pre = removePrefix(attr_name, "pre_");
		is_post = hasPrefix(after_pre, "post_");
		type_name = removePrefix(after_pre, "post_");
	}

	std::string prefix() const { return std::string(is_pre ? "pre_" : "") + (is_post ? "post_" : ""); }
};

// The attribute names that the variations of the xform read their real parameters from, with each variation's
// prefix: the attributes that importFlam3Xform reads besides the variations themselves.
std::set<std::string> parameterAttributesOfVariations(const TiXmlElement& xform, const TransformRegistry& registry)
{
	std::set<std::string> names;
	for(const TiXmlAttribute* a = xform.FirstAttribute(); a; a = a->Next())
	{
		if(a->NameTStr() == "pre_blur")
			continue;
		const VariationAttribute va(a->NameTStr());
		const WorldNodeTransformDef* def = registry.find(va.type_name);
		if(!def)
			continue;
		for(const WorldNodeRef& p : def->input_params->children)
			if(p->getType() == WORLD_NODE_REAL_TYPE && coefficientIndex(va.type_name, p->name) < 0)
				for(const std::string& attr : parameterAttributeNames(va.type_name, p->name))
					names.insert(va.prefix() + attr);
	}
	return names;
}

bool RegistryParameterNames::contains(const std::string& name)
{
	if(!gathered)
	{
		for(const auto& entry : registry.definitions_by_name)
			for(const WorldNodeRef& p : entry.second->input_params->children)
				for(const std::string& attr : parameterAttributeNames(entry.first, p->name))
					names.insert(attr);
		gathered = true;
	}
	return names.count(name) != 0;
}

// The attribute names of one xform, for asking whether a name reads as <another attribute>_<parameter>, such as
// the parameters of a variation that the library does not hold. Each question costs time in proportion to the
// name's length: the prefixes of the name that end before an underscore are looked up by a hash of their bytes
// kept as the name is walked.
class XformAttributePrefixes
{
public:
	explicit XformAttributePrefixes(const TiXmlElement& xform)
	{
		for(const TiXmlAttribute* a = xform.FirstAttribute(); a; a = a->Next())
			names_by_hash.emplace(hashOf(a->NameTStr().data(), a->NameTStr().size()), &a->NameTStr());
	}

	// Whether some attribute A of the xform makes the name A + "_" + at least one more byte.
	bool isParameterOfAnotherAttribute(const std::string& name) const
	{
		uint64_t h = HASH_START;
		for(size_t i = 0; i + 1 < name.size(); ++i)
		{
			if(name[i] == '_')
			{
				const auto range = names_by_hash.equal_range(h);
				for(auto it = range.first; it != range.second; ++it)
					if(it->second->size() == i && name.compare(0, i, *it->second) == 0)
						return true;
			}
			h = step(h, name[i]);
		}
		return false;
	}

private:
	// A polynomial hash modulo the Mersenne prime 2^61 - 1, extended one byte at a time.
	static constexpr uint64_t MODULUS = ((uint64_t)1 << 61) - 1;
	static constexpr uint64_t BASE = 1000003;
	static constexpr uint64_t HASH_START = 1;

	static uint64_t step(uint64_t h, char c)
	{
		const unsigned __int128 product = (unsigned __int128)h * BASE + (unsigned char)c + 1;
		const uint64_t folded = (uint64_t)(product & MODULUS) + (uint64_t)(product >> 61);
		return folded >= MODULUS ? folded - MODULUS : folded;
	}

	static uint64_t hashOf(const char* s, size_t n)
	{
		uint64_t h = HASH_START;
		for(size_t i = 0; i < n; ++i)
			h = step(h, s[i]);
		return h;
	}

	std::unordered_multimap<uint64_t, const std::string*> names_by_hash;
};

// The flame elements of the document in document order, at any depth below elements of other tags, as the flam3
// tools find them: under "flames", "pick" (flam3-genome) or "sequence" (flam3-genome sequence=), or a bare root.
// A flame's own children are not searched.
std::vector<const TiXmlElement*> flameElements(const TiXmlDocument& doc)
{
	std::vector<const TiXmlElement*> flames;
	std::vector<const TiXmlElement*> pending; // Next siblings still to visit, innermost last.
	const TiXmlElement* e = doc.FirstChildElement();
	while(e || !pending.empty())
	{
		if(!e)
		{
			e = pending.back();
			pending.pop_back();
			continue;
		}
		if(e->ValueStr() == "flame")
		{
			flames.push_back(e);
			e = e->NextSiblingElement();
			continue;
		}
		if(const TiXmlElement* next = e->NextSiblingElement())
			pending.push_back(next);
		e = e->FirstChildElement();
	}
	return flames;
}

// Refuses, before any of them is built, flames that would take more memory than their text can justify: each
// flame's IFS costs kilobytes and its selection weights the square of its xforms, at a few bytes of text each.
void checkDocumentSize(const std::vector<const TiXmlElement*>& flames)
{
	if(flames.size() > FLAM3_MAX_FLAMES)
		throw Lumerin::Exception("Error: The file holds more than " + uint64ToString(FLAM3_MAX_FLAMES) +
			" flames, the most that can be imported" + elementLocationText(*flames[FLAM3_MAX_FLAMES]) + ".");
	size_t weights = 0;
	for(const TiXmlElement* flame : flames)
	{
		size_t xforms = 0;
		for(const TiXmlElement* e = flame->FirstChildElement("xform"); e; e = e->NextSiblingElement("xform"))
			++xforms;
		if(xforms > WorldNodeIFS::MAX_ITERATORS)
			throw Lumerin::Exception("Error: The flame has " + uint64ToString(xforms) + " xforms; at most " +
				uint64ToString(WorldNodeIFS::MAX_ITERATORS) + " can be imported.");
		weights += xforms * xforms;
		if(weights > FLAM3_MAX_SELECTION_WEIGHTS)
			throw Lumerin::Exception("Error: The flames hold more than " + uint64ToString(FLAM3_MAX_SELECTION_WEIGHTS) +
				" iterator selection weights (each flame the square of its xform count), the most that can be imported" +
				elementLocationText(*flame) + ".");
	}
}

} // namespace

std::set<std::string> flam3KnownXformAttributes()
{
	return {"weight", "chaos", "color", "coefs", "post", "symmetry", "color_speed", "opacity", "plotmode", "flatten",
		"name", "nabled", "animate"};
}

bool importFlam3(Flam3ImportResult& result, const TiXmlDocument& doc, const TransformRegistry& registry,
	const std::set<std::string>& known_attribute_names)
{
	const TiXmlElement* first = doc.FirstChildElement();
	if(!first)
	{
		consolePrint("Error: Invalid XML file (document doesn't contain a single element).");
		return false;
	}
	const std::vector<const TiXmlElement*> flames = flameElements(doc);
	checkDocumentSize(flames);
	result.root = new WorldNodeRoot();
	const size_t first_report = result.reports.size();
	result.reports.resize(first_report + flames.size());
	RegistryParameterNames parameter_names(registry);
	for(size_t k = 0; k < flames.size(); ++k)
		result.root->addIFS(
			importFlame(*flames[k], registry, known_attribute_names, parameter_names, result.reports[first_report + k]));
	return true;
}

bool importFlam3Xform(const TiXmlElement& xform, const TransformRegistry& registry,
	const std::set<std::string>& known_attribute_names, Flam3FlameReport& report,
	std::vector<double>& per_iterator_weights, WorldNodeFlam3Transform& transform)
{
	RegistryParameterNames parameter_names(registry);
	importXform(xform, registry, known_attribute_names, parameter_names, report, per_iterator_weights, transform);
	return true;
}

namespace
{

void importXform(const TiXmlElement& xform, const TransformRegistry& registry,
	const std::set<std::string>& known_attribute_names, RegistryParameterNames& registry_parameter_names,
	Flam3FlameReport& report, std::vector<double>& per_iterator_weights, WorldNodeFlam3Transform& transform)
{
	// TinyXML finds an attribute by walking the element's list: with thousands of attributes, one lookup per
	// variation parameter would cost their product, so beyond a few dozen they are indexed.
	size_t num_attributes = 0;
	for(const TiXmlAttribute* a = xform.FirstAttribute(); a; a = a->Next())
		++num_attributes;
	std::unordered_map<std::string, const std::string*> values_by_name;
	if(num_attributes > 64)
		for(const TiXmlAttribute* a = xform.FirstAttribute(); a; a = a->Next())
			values_by_name.emplace(a->NameTStr(), &a->ValueStr());
	const auto value = [&](const std::string& attr_name) -> const std::string* {
		if(values_by_name.empty())
			return xform.Attribute(attr_name);
		const auto found = values_by_name.find(attr_name);
		return found == values_by_name.end() ? nullptr : found->second;
	};
	std::unique_ptr<XformAttributePrefixes> prefixes; // Made for the first attribute that names no variation.

	WorldNodeAffine2Ref pre_affine = new WorldNodeAffine2("Pre affine");
	double c[6];
	bool have_coefs = false;
	if(const std::string* coefs = value("coefs"))
	{
		have_coefs = scanFlam3Doubles(*coefs, c, 6) == 6;
		if(have_coefs)
			setAffineFromCoefs(*pre_affine, c);
		else
			report.warnings.push_back("Warning: Failed to parse 'coefs' attribute");
	}
	else
		report.warnings.push_back("Warning: Failed to find 'coefs' attribute");
	transform.pre_affine = pre_affine;

	const std::set<std::string> parameter_attributes = parameterAttributesOfVariations(xform, registry);
	size_t n = 0;
	for(const TiXmlAttribute* a = xform.FirstAttribute(); a; a = a->Next())
	{
		const std::string attr_name = a->NameTStr();
		if(attr_name == "pre_blur")
		{
			double blur = 0.0;
			scanFlam3Double(a->ValueStr(), blur);
			WorldNodeFlam3VariationRef v = makeVariation(n, "pre_blur");
			v->params.push_back(new WorldNodeReal("pre_blur", blur));
			transform.pre_transforms->addChild(v);
			continue;
		}
		const VariationAttribute va(attr_name);
		const bool is_pre = va.is_pre, is_post = va.is_post;
		const std::string& type_name = va.type_name;

		const WorldNodeTransformDef* def = registry.find(type_name);
		if(!def)
		{
			const bool known = known_attribute_names.count(attr_name) || known_attribute_names.count(type_name) ||
				parameter_attributes.count(attr_name);
			if(!known)
				report.unrecognised_attributes.insert(attr_name);
			// A variation the library does not hold would otherwise vanish from the xform unnoticed.
			if(!known && !prefixes)
				prefixes.reset(new XformAttributePrefixes(xform));
			if(!known && !registry_parameter_names.contains(type_name) && !prefixes->isParameterOfAnotherAttribute(attr_name))
			{
				// The report's line of unrecognised attributes names every one; past a few, one line counts them.
				if(++report.variations_left_out <= FLAM3_MAX_VARIATION_WARNINGS)
					report.warnings.push_back("Warning: Variation '" + attr_name + "' of xform '" + transform.name +
						"' is not in the transform library and was left out.");
			}
			++n;
			continue;
		}

		const std::string prefix = va.prefix();
		WorldNodeFlam3VariationRef v = makeVariation(n, type_name);
		for(const WorldNodeRef& p : def->input_params->children)
		{
			if(p->getType() != WORLD_NODE_REAL_TYPE)
				continue;
			WorldNodeRealRef param = p->clone().downcast<WorldNodeReal>();
			const int coefficient = coefficientIndex(type_name, param->name);
			if(coefficient >= 0)
			{
				// Not an attribute: the xform's own affine coefficient, as flam3 reads it.
				if(have_coefs)
					param->value = c[coefficient];
				v->params.push_back(param);
				continue;
			}
			const std::vector<std::string> attr_names = parameterAttributeNames(type_name, param->name);
			bool found = false;
			for(const std::string& attr_name : attr_names)
				if(const std::string* text = value(prefix + attr_name))
				{
					scanFlam3Double(*text, param->value);
					found = true;
					break;
				}
			if(!found)
				consolePrint("Warning: Parameter value not found in .flame file, using default value for parameter '" +
					prefix + attr_names[0] + "'.");
			v->params.push_back(param);
		}
		if(is_pre)
			transform.pre_transforms->addChild(v);
		else if(!is_post)
			transform.transforms->addChild(v);
		else
			transform.post_transforms->addChild(v);
	}

	if(const std::string* post = value("post"))
	{
		// The identity's coefficients stand in for any the text does not give.
		double c[6] = {1, 0, 0, 1, 0, 0};
		scanFlam3Doubles(*post, c, 6);
		WorldNodeAffine2Ref post_affine = new WorldNodeAffine2("Post affine");
		setAffineFromCoefs(*post_affine, c);
		transform.post_affine = post_affine;
	}

	if(const std::string* chaos = value("chaos"))
		scanFlam3DoubleWords(*chaos, per_iterator_weights);
}

} // namespace

} // namespace Nebulith
