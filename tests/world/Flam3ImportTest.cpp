/*
 * Checks how flam3 XML becomes a world tree: one IFS node and one report per flame, with xforms as
 * iterators, a final xform as the camera's viewing transform and the palette as a table of 768
 * floats. Most tests pass fixture or inline text through importText and then read single nodes
 * with the small accessors; tests of refusals call importFlam3 themselves, so that they can look
 * at what a throw leaves behind. The genome tests walk the XML a second time and hold the tree
 * against it, and one of them also saves and reloads the world. The tests share one transform
 * library, which is loaded on first use and only read.
 */
#include "world/Flam3Import.h"

#include "utils/FileUtils.h"
#include "utils/StringUtils.h"
#include "world/WorldDocument.h"
#include "world/WorldNodeIFS.h"
#include "world/WorldXML.h"

#include "../utils/CommaLocale.h"
#include "WorldTestUtils.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Nebulith;

namespace
{

// The registry is parsed once, at the first call, and the static reference holds it until the
// process ends. Nodes that tests take from it, such as the definition returned by find("curl"),
// therefore stay valid without being owned.
const TransformRegistry& library()
{
	static TransformRegistryRef registry =
		new TransformRegistry(std::string(NEBULITH_SOURCE_DIR) + "/data/standard_transforms.xml");
	return *registry;
}

std::string fixturePath(const std::string& file_name)
{
	return std::string(NEBULITH_TEST_DATA_DIR) + "/flam3/" + file_name;
}

std::string readFixture(const std::string& file_name)
{
	return FileUtils::readEntireFileTextMode(fixturePath(file_name));
}

// For text that is expected to import: a false return is recorded as a failure, but the result is
// still handed back. An exception from importFlam3 passes straight through and takes the result
// with it, so tests of refusals do not use this helper.
Flam3ImportResult importText(const std::string& text)
{
	TiXmlDocument doc;
	parseXMLText(doc, text, "flame");
	Flam3ImportResult result;
	EXPECT_TRUE(importFlam3(result, doc, library(), flam3KnownXformAttributes()));
	return result;
}

// The text of a one-flame file around the given xform elements, with a palette.
std::string flameText(const std::string& flame_attributes, const std::string& children)
{
	// The color element has to come after the children. Elements before the first xform are not
	// visited, so a palette placed in front would not be found and the import would stop.
	return "<flame " + flame_attributes + ">" + children + "<color index=\"0\" rgb=\"1 2 3\"/></flame>";
}

// The reference points into the tree held by the result, so the caller must keep the result in a
// named variable while it uses the node. With no IFS, at() throws after the size check has been
// recorded, instead of reading past the end.
WorldNodeIFS& onlyIFS(const Flam3ImportResult& r)
{
	EXPECT_EQ(r.root->ifs_list.size(), 1u);
	return *r.root->ifs_list.at(0);
}

// Iterators follow the order of the xform elements, so index 0 is the flame's first xform. An
// index past the end throws from at().
WorldNodeIterator& iteratorAt(const WorldNodeIFS& ifs, size_t i)
{
	return *ifs.iterators->children.at(i).downcast<WorldNodeIterator>();
}

WorldNodeFlam3Variation& variationAt(const WorldNodeList& list, size_t i)
{
	return *list.children.at(i).downcast<WorldNodeFlam3Variation>();
}

// Index 0 is the variation's weight; the parameters follow in the order of the library definition.
// For curl that gives curl, curl_c1, curl_c2.
double paramValue(const WorldNodeFlam3Variation& v, size_t i)
{
	return v.params.at(i).downcast<WorldNodeReal>()->value;
}

// Takes the polar form in which the tree keeps an affine map, with angles in degrees. For example
// coefs "0 2 -3 0 1 2" has the x axis (0, 2), so angle 90 and length 2, the y axis (-3, 0), so 180
// and 3, and the offset (1, 2). Angles and lengths are computed and get a tolerance; offsets are
// compared exactly.
void expectAffine(const WorldNodeAffine2& a, double x_angle, double x_len, double y_angle, double y_len, double ox,
	double oy)
{
	EXPECT_NEAR(a.x_axis_angle->value, x_angle, 1e-12);
	EXPECT_NEAR(a.x_axis_length->value, x_len, 1e-12);
	EXPECT_NEAR(a.y_axis_angle->value, y_angle, 1e-12);
	EXPECT_NEAR(a.y_axis_length->value, y_len, 1e-12);
	EXPECT_EQ(a.offset->x, ox);
	EXPECT_EQ(a.offset->y, oy);
}

// Goes through the whole tree of a small flame, including the node names the import makes up and
// the optional nodes that must stay null. A change to a default or to a generated name shows up
// here first.
TEST(Flam3ImportTest, OneFlameWithOneXform)
{
	const Flam3ImportResult r = importText(readFixture("one_xform.flame"));
	ASSERT_EQ(r.reports.size(), 1u);
	EXPECT_TRUE(r.reports[0].warnings.empty());
	EXPECT_TRUE(r.reports[0].unrecognised_attributes.empty());
	const WorldNodeIFS& ifs = onlyIFS(r);
	EXPECT_EQ(ifs.name, "one xform");
	EXPECT_TRUE(ifs.anim_length.isNull() && ifs.wrap_anim.isNull());

	ASSERT_EQ(ifs.iterators->numChildren(), 1u);
	const WorldNodeIterator& it = iteratorAt(ifs, 0);
	EXPECT_EQ(it.name, "Iterator 1");
	const WorldNodeFlam3Transform& t = *it.transform;
	EXPECT_EQ(t.name, "flam3_xform 1");
	EXPECT_EQ(t.pre_affine->name, "Pre affine");
	expectAffine(*t.pre_affine, 0, 1, 90, 1, 0, 0);
	// An xform without a post map leaves this null instead of holding an identity.
	EXPECT_TRUE(t.post_affine.isNull());
	EXPECT_EQ(t.pre_transforms->numChildren(), 0u);
	EXPECT_EQ(t.post_transforms->numChildren(), 0u);
	ASSERT_EQ(t.transforms->numChildren(), 1u);
	const WorldNodeFlam3Variation& v = variationAt(*t.transforms, 0);
	EXPECT_EQ(v.variationName(), "linear");
	EXPECT_EQ(v.name, "Transform 2"); // "weight" and "color" came before it.
	ASSERT_EQ(v.params.size(), 1u);
	EXPECT_EQ(v.params[0]->name, "linear");
	EXPECT_EQ(paramValue(v, 0), 1.0);

	EXPECT_EQ(it.shader->name, "flam3 shader");
	EXPECT_EQ(it.shader->palette_index->value, 0.25);
	EXPECT_EQ(it.shader->blend_speed->value, 0.5);
	EXPECT_EQ(it.shader->opacity->value, 1.0);
	const WorldNodeWeightsSelector& sel = *it.weights_selector;
	EXPECT_EQ(sel.name, "Iterator selection weights");
	EXPECT_EQ(sel.base_weight->name, "Base weight");
	EXPECT_EQ(sel.base_weight->value, 0.5);
	ASSERT_EQ(sel.per_iterator_weights->numChildren(), 1u);
	EXPECT_EQ(sel.per_iterator_weights->children[0]->name, "Iterator 1 weight");
	EXPECT_EQ(sel.per_iterator_weights->children[0].downcast<WorldNodeReal>()->value, 1.0);

	const WorldNodeCamera& cam = *ifs.camera;
	EXPECT_EQ(cam.name, "flam3 camera");
	EXPECT_EQ(cam.pos->x, 0.5);
	EXPECT_EQ(cam.pos->y, 0.25);
	EXPECT_EQ(cam.rotate->value, 15.0);
	// The width is 1024 pixels, so 10.24 means that scale x 2^zoom comes to 100 here.
	EXPECT_EQ(cam.sensor_width->value, 10.24);
	EXPECT_TRUE(cam.viewing_transform.isNull());

	const WorldNodeImaging& im = *ifs.imaging;
	EXPECT_EQ(im.name, "img");
	EXPECT_EQ(im.image_width->value, 1024);
	EXPECT_EQ(im.image_height->value, 640);
	EXPECT_EQ(im.image_aa_level->value, 2);
	EXPECT_EQ(im.image_layers->value, 1);
	EXPECT_EQ(im.image_quality->value, 0);
	EXPECT_EQ(im.antialiasing_mode->value, "strong");
	EXPECT_EQ(im.brightness->value, 5.0);
	// The four floats are copied into a vector so that one comparison covers them all. The
	// expected numbers are exact in binary, so widening them to double loses nothing. The fourth
	// value is alpha.
	EXPECT_EQ(std::vector<double>(im.background_colour->values, im.background_colour->values + 4),
		(std::vector<double>{0.25, 0.5, 1.0, 1.0}));
	EXPECT_FALSE(im.apply_bg_before_curves->value);
	EXPECT_EQ(im.flam3_gamma->value, 3.0);
	EXPECT_EQ(im.flam3_vibrancy->value, 0.5);
	EXPECT_FALSE(im.flam3_use_highlight_power->value);
	EXPECT_EQ(im.flam3_highlight_power->value, 0.2);
	EXPECT_EQ(im.flam3_gamma_linear_threshold->value, 0.04 * 0.25);
	EXPECT_EQ(im.layer_weights->values, (std::vector<float>{1, 1, 1, 1}));
	EXPECT_TRUE(im.mitchell_netravali_blur.isNull());

	const WorldNodeColouring& col = *ifs.colouring;
	EXPECT_EQ(col.name, "flam3 palette");
	EXPECT_TRUE(col.hue.isNull());
	ASSERT_EQ(col.table->name, "flam3_palette");
	ASSERT_EQ(col.table->values.size(), 768u);
	// The palette checks compare floats exactly, so the expected value is formed by multiplying
	// with the reciprocal. Dividing by 255.f can round differently in the last bit.
	const float k = 1.f / 255.f;
	EXPECT_EQ(col.table->values[0], 255.f * k);
	EXPECT_EQ(col.table->values[1], 0.f);
	EXPECT_EQ(col.table->values[2], 51.f * k);
	EXPECT_FLOAT_EQ(col.table->values[3], 254.f * k); // between the two given colours, as flam3 fills it
	// Entry i starts at 3 * i, so 766 = 3 * 255 + 1 is the green of the last entry and 767 its
	// blue.
	EXPECT_EQ(col.table->values[766], 255.f * k);
	EXPECT_EQ(col.table->values[767], 102.f * k);
}

// Covers what the flames of one document must not share: name, size, iterators and palette each
// come from the flame itself, and a flame without a name gets a fixed one.
TEST(Flam3ImportTest, FlamesRootGivesOneIFSAndReportPerFlameInOrder)
{
	const Flam3ImportResult r = importText(readFixture("two_flames.flame"));
	ASSERT_EQ(r.root->ifs_list.size(), 2u);
	ASSERT_EQ(r.reports.size(), 2u);
	EXPECT_EQ(r.root->ifs_list[0]->name, "first");
	EXPECT_EQ(r.root->ifs_list[1]->name, "Unnamed flame");
	EXPECT_EQ(r.root->ifs_list[0]->parent, r.root.getPointer());
	EXPECT_EQ(r.root->ifs_list[0]->imaging->image_width->value, 640);
	EXPECT_EQ(r.root->ifs_list[0]->imaging->image_height->value, 480);
	EXPECT_EQ(r.root->ifs_list[1]->imaging->image_width->value, 1024);

	const WorldNodeIFS& first = *r.root->ifs_list[0];
	ASSERT_EQ(first.iterators->numChildren(), 2u);
	EXPECT_EQ(iteratorAt(first, 1).name, "Iterator 2");
	EXPECT_EQ(iteratorAt(first, 1).weights_selector->base_weight->value, 2.0);
	// Each iterator carries one selection weight per iterator of its flame, itself included. Two
	// xforms thus make 2 x 2 weights, and it is this square that the weight budget tested further
	// down limits.
	EXPECT_EQ(iteratorAt(first, 1).weights_selector->per_iterator_weights->numChildren(), 2u);
	EXPECT_EQ(iteratorAt(first, 1).weights_selector->per_iterator_weights->children[1]->name, "Iterator 2 weight");
	expectAffine(*iteratorAt(first, 1).transform->pre_affine, 90, 1, 180, 1, 0, 0);
	// "pre_linear" and "post_linear" go to the chains, their weights read from the prefixed attributes.
	const WorldNodeFlam3Transform& t = *iteratorAt(first, 1).transform;
	ASSERT_EQ(t.pre_transforms->numChildren(), 1u);
	ASSERT_EQ(t.transforms->numChildren(), 1u);
	ASSERT_EQ(t.post_transforms->numChildren(), 1u);
	EXPECT_EQ(variationAt(*t.pre_transforms, 0).variationName(), "linear");
	EXPECT_EQ(paramValue(variationAt(*t.pre_transforms, 0), 0), 0.5);
	EXPECT_EQ(paramValue(variationAt(*t.transforms, 0), 0), 1.0);
	EXPECT_EQ(variationAt(*t.post_transforms, 0).variationName(), "linear");
	EXPECT_EQ(paramValue(variationAt(*t.post_transforms, 0), 0), 0.25);
	// Index 3 is the red of entry 1, taken from the second flame to show that it has its own
	// table.
	EXPECT_EQ(r.root->ifs_list[1]->colouring->table->values[3], 1.f * (1.f / 255.f));
}

// flam3-genome sequence= writes its flames under a "sequence" root; the flam3 tools read flame elements below
// any other element, and not inside a flame.
TEST(Flam3ImportTest, FlameElementsAreFoundBelowAnyRoot)
{
	const std::string a = flameText("name=\"a\"", "<xform weight=\"1\" linear=\"1\" coefs=\"1 0 0 1 0 0\"/>");
	const std::string b = flameText("name=\"b\"", "<xform weight=\"1\" linear=\"1\" coefs=\"1 0 0 1 0 0\"/>");
	const std::string with_inner = "<flame name=\"outer\"><xform weight=\"1\" linear=\"1\" coefs=\"1 0 0 1 0 0\"/>"
		"<edit><flame name=\"inner\"/></edit><color index=\"0\" rgb=\"1 2 3\"/></flame>";
	struct Case
	{
		std::string text;
		std::vector<std::string> names;
	};
	// The cases include flames at different depths, two flames side by side without a common root,
	// and a flame inside another one. The inner flame has no palette, so visiting it as a flame of
	// its own would stop the import. In the last case the document has an element but no flame:
	// that is a successful import with an empty list, unlike a document with no element at all.
	const Case cases[] = {
		{"<sequence version=\"FLAM3-LNX-3.1.1\">" + a + b + "</sequence>", {"a", "b"}},
		{"<pick>" + a + "</pick>", {"a"}},
		{"<!-- x --><Flames>" + a + "<comment/>" + b + "</Flames>", {"a", "b"}},
		{a, {"a"}},
		{a + b, {"a", "b"}},
		{"<anything><group><edit/>" + a + "</group>" + b + "</anything>", {"a", "b"}},
		{"<sequence>" + with_inner + "</sequence>", {"outer"}},
		{"<sequence><edit/></sequence>", {}},
	};
	for(const Case& c : cases)
	{
		const Flam3ImportResult r = importText(c.text);
		std::vector<std::string> names;
		for(const WorldNodeIFSRef& ifs : r.root->ifs_list)
			names.push_back(ifs->name);
		EXPECT_EQ(names, c.names) << c.text;
		EXPECT_EQ(r.reports.size(), c.names.size()) << c.text;
	}
}

TEST(Flam3ImportTest, SequenceWrittenByFlam3GenomeGivesAnIFSPerFrame)
{
	// The import prints a line for each parameter it fills with a default, and the capture keeps
	// that out of the test log. Only one capture can be open at a time, so each one must be closed
	// before the next begins.
	testing::internal::CaptureStdout();
	const Flam3ImportResult r = importText(readFixture("sequence_two_flames.flame"));
	testing::internal::GetCapturedStdout();
	ASSERT_EQ(r.root->ifs_list.size(), 2u);
	EXPECT_EQ(r.reports.size(), 2u);
	for(size_t k = 0; k < 2; ++k)
	{
		const WorldNodeIFS& ifs = *r.root->ifs_list[k];
		EXPECT_EQ(ifs.name, k == 0 ? "0.000000" : "1.000000");
		EXPECT_EQ(ifs.iterators->numChildren(), 5u);
		EXPECT_EQ(ifs.imaging->image_width->value, 100);
		EXPECT_TRUE(r.reports[k].unrecognised_attributes.empty()) << r.reports[k].warningText();
	}
}

// A final xform must not turn into an iterator, or it would take part in the random selection. It
// goes to the camera, with its pre and post maps and variations built as for an ordinary xform.
TEST(Flam3ImportTest, FinalXformBecomesTheViewingTransform)
{
	const Flam3ImportResult r = importText(readFixture("finalxform_colour.flame"));
	ASSERT_EQ(r.reports.size(), 1u);
	// The vectors are compared whole, so the order of the warnings and the absence of others are
	// checked as well.
	EXPECT_EQ(r.reports[0].warnings, (std::vector<std::string>{
		"Warning: Parameters contain unsupported 3D camera settings.",
		"Warning: Flam3 final transform has a (non-standard) colour index."}));
	const WorldNodeIFS& ifs = onlyIFS(r);
	EXPECT_EQ(ifs.iterators->numChildren(), 1u);
	ASSERT_TRUE(ifs.camera->viewing_transform.nonNull());
	const WorldNodeFlam3Transform& vt = *ifs.camera->viewing_transform;
	EXPECT_EQ(vt.name, "Viewing transform");
	expectAffine(*vt.pre_affine, 0, 2, 90, 2, 0.5, -0.5);
	ASSERT_TRUE(vt.post_affine.nonNull());
	EXPECT_EQ(vt.post_affine->name, "Post affine");
	expectAffine(*vt.post_affine, 0, 1, 90, 1, 0, 0.25);
	ASSERT_EQ(vt.transforms->numChildren(), 1u);
	EXPECT_EQ(paramValue(variationAt(*vt.transforms, 0), 0), 0.75);
	// 800 / (50 x 2^1).
	EXPECT_EQ(ifs.camera->sensor_width->value, 8.0);
	// One transform from the single iterator and one from the camera's viewing transform.
	EXPECT_EQ(ifs.getTransforms().size(), 2u);
}

// The three channels run differently, upwards, downwards and in steps of 7 modulo 256, so swapped
// channels or shifted entries cannot pass. Entry 40, for example, is 40, 215 and 280 - 256 = 24.
TEST(Flam3ImportTest, HexPaletteFillsAllColours)
{
	const Flam3ImportResult r = importText(readFixture("hex_palette.flame"));
	const std::vector<float>& values = onlyIFS(r).colouring->table->values;
	ASSERT_EQ(values.size(), 768u);
	const float k = 1.f / 255.f;
	for(int i = 0; i < 256; ++i)
	{
		EXPECT_EQ(values[3 * i], (float)i * k) << i;
		EXPECT_EQ(values[3 * i + 1], (float)(255 - i) * k) << i;
		EXPECT_EQ(values[3 * i + 2], (float)((i * 7) % 256) * k) << i;
	}
}

TEST(Flam3ImportTest, ColorsElementAndShortHexTexts)
{
	// The colors form: "00RRGGBB" per colour. A short text fills what it reaches; the rest stays 0.
	const std::string xform = "<xform weight=\"1\" color=\"0\" linear=\"1\" coefs=\"1 0 0 1 0 0\"/>";
	// Eight digits make a colour and the first two are skipped: "00FF0000" gives entry 0 full red,
	// "00000080" gives entry 1 a blue of 128, which is v[5]. The text left after that is too short
	// for a third colour, so entry 2 stays 0.
	const Flam3ImportResult a = importText("<flame>" + xform + "<colors count=\"256\" data=\"00FF000000000080 00\"/></flame>");
	const std::vector<float>& v = onlyIFS(a).colouring->table->values;
	EXPECT_EQ(v[0], 1.f);
	EXPECT_EQ(v[5], 128.f * (1.f / 255.f));
	EXPECT_EQ(v[6], 0.f);

	// Two digits are less than one colour of six, so nothing is stored, not even a red value. The
	// element still counts as the flame's palette.
	const Flam3ImportResult b = importText("<flame>" + xform + "<palette count=\"256\">AB</palette></flame>");
	EXPECT_EQ(onlyIFS(b).colouring->table->values, std::vector<float>(768, 0.f));
	// Empty elements count as a palette too: the result is an all-black table, not the error for a
	// missing palette.
	const Flam3ImportResult c = importText("<flame>" + xform + "<palette/><colors/></flame>");
	EXPECT_EQ(onlyIFS(c).colouring->table->values, std::vector<float>(768, 0.f));
}

// Entries that no color element gives are filled as flam3 fills them: the file holds palettes with a few given
// colours (at the ends, inside, one alone, repeated and out of order, fractional, random) and the second file is
// what flam3-genome (Debian's flam3-utils 3.1.1, clone_all=) printed for it, every entry given.
TEST(Flam3ImportTest, SparseColorPalettesAreFilledAsFlam3GenomeFillsThem)
{
	const Flam3ImportResult sparse = importText(readFixture("sparse_palettes.flame"));
	const Flam3ImportResult filled = importText(readFixture("sparse_palettes_filled_by_flam3_genome.flame"));
	ASSERT_EQ(sparse.root->ifs_list.size(), 6u);
	ASSERT_EQ(filled.root->ifs_list.size(), sparse.root->ifs_list.size());
	// The names are asserted equal before the tables are compared, so each palette is held against
	// its own counterpart. The tolerance follows from the printed digits: 0.0005 / 255 is about
	// 2e-6, just under the 3e-6 allowed.
	for(size_t f = 0; f < sparse.root->ifs_list.size(); ++f)
	{
		const std::string& name = sparse.root->ifs_list[f]->name;
		ASSERT_EQ(filled.root->ifs_list[f]->name, name);
		const std::vector<float>& ours = sparse.root->ifs_list[f]->colouring->table->values;
		const std::vector<float>& theirs = filled.root->ifs_list[f]->colouring->table->values;
		ASSERT_EQ(ours.size(), 768u);
		ASSERT_EQ(theirs.size(), 768u);
		// flam3-genome prints six significant digits (246.068: up to 0.0005 of 255 off).
		for(size_t i = 0; i < 768; ++i)
			EXPECT_NEAR(ours[i], theirs[i], 3e-6f) << name << ", entry " << i / 3 << ", channel " << i % 3;
	}
}

TEST(Flam3ImportTest, ColorElementsWinOverAHexPalette)
{
	const std::string xform = "<xform weight=\"1\" color=\"0\" linear=\"1\" coefs=\"1 0 0 1 0 0\"/>";
	// The color elements come out of index order, and one of them has no index. Index 300 lies
	// past the last entry, 255, and a write there would fall outside the 768 floats, so the import
	// has to get past it with the other entries intact.
	const Flam3ImportResult r = importText("<flame>" + xform +
		"<palette>FFFFFF</palette><color index=\"1\" rgb=\"255 0\"/><color index=\"300\" rgb=\"1 1 1\"/>"
		"<color rgb=\"0 0 255\"/></flame>");
	const std::vector<float>& v = onlyIFS(r).colouring->table->values;
	EXPECT_EQ(v[0], 0.f); // The hex palette's first colour is gone; index defaults to 0.
	EXPECT_EQ(v[2], 1.f);
	EXPECT_EQ(v[3], 1.f);
	EXPECT_EQ(v[4], 0.f); // Fewer than three numbers: the rest are 0.
	EXPECT_EQ(v[5], 0.f);
}

// The unrecognised names form a set, so zigzag appears once although two xforms carry it. Warnings
// are kept per xform, so there it appears twice. hexes_val gets no warning because hexes stands in
// the same xform and makes it look like a parameter.
TEST(Flam3ImportTest, UnknownAttributesAreListedOnceAndKnownOnesNot)
{
	const Flam3ImportResult r = importText(readFixture("unknown_attributes.flame"));
	ASSERT_EQ(r.reports.size(), 1u);
	// Each variation that the library lacks is named with its xform; its parameter and "animate" are not.
	EXPECT_EQ(r.reports[0].unrecognised_attributes, (std::set<std::string>{"hexes", "hexes_val", "zigzag"}));
	EXPECT_EQ(r.reports[0].warnings,
		(std::vector<std::string>{
			"Warning: Variation 'zigzag' of xform 'flam3_xform 1' is not in the transform library and was left out.",
			"Warning: Variation 'hexes' of xform 'flam3_xform 1' is not in the transform library and was left out.",
			"Warning: Variation 'zigzag' of xform 'flam3_xform 2' is not in the transform library and was left out."}));
	const WorldNodeIFS& ifs = onlyIFS(r);
	const WorldNodeFlam3Transform& t = *iteratorAt(ifs, 0).transform;
	ASSERT_EQ(t.transforms->numChildren(), 2u);
	EXPECT_EQ(variationAt(*t.transforms, 0).variationName(), "linear");
	EXPECT_EQ(variationAt(*t.transforms, 0).name, "Transform 4");
	// "log" is the definition whose parameter "log_" is read from the attribute "log".
	const WorldNodeFlam3Variation& log = variationAt(*t.transforms, 1);
	EXPECT_EQ(log.variationName(), "log");
	EXPECT_EQ(log.params.at(0)->name, "log_");
	EXPECT_EQ(paramValue(log, 0), 0.2);
	// Without a plotmode of "off" the opacity attribute is taken as it is.
	EXPECT_EQ(iteratorAt(ifs, 0).shader->opacity->value, 0.5);
	// plotmode "off" wins over opacity; chaos fills the per-iterator weights and ignores surplus words.
	EXPECT_EQ(iteratorAt(ifs, 1).shader->opacity->value, 0.0);
	const WorldNodeList& w = *iteratorAt(ifs, 1).weights_selector->per_iterator_weights;
	ASSERT_EQ(w.numChildren(), 2u);
	EXPECT_EQ(w.children[0].downcast<WorldNodeReal>()->value, 0.0);
	EXPECT_EQ(w.children[1].downcast<WorldNodeReal>()->value, 2.5);
}

// Only the attributes that nothing reads are listed: a parameter counts as read when its variation, with the same
// pre_ or post_ prefix, is in the same xform (flam3 3 names the Moebius coefficients mobius_re_a .. mobius_im_d).
TEST(Flam3ImportTest, ParametersOfTheXformsVariationsAreNotListed)
{
	struct Case
	{
		const char* attributes;
		std::set<std::string> unrecognised;
	};
	// Each attribute list goes into the first xform and is paired with what should remain unread.
	// The prefix belongs to the match: with blob present, pre_blob_low is still unread, because
	// only a pre_blob would use it.
	const Case cases[] = {
		{"blob=\"0.5\" blob_low=\"0.2\" blob_high=\"1\" blob_waves=\"3\"", {}},
		{"pre_blob=\"0.5\" pre_blob_low=\"0.2\" post_julian=\"1\" post_julian_power=\"3\" post_julian_dist=\"1\"", {}},
		{"mobius=\"1\" mobius_re_a=\"1\" mobius_im_d=\"0.5\" waves2=\"1\" waves2_freqx=\"2\" waves2_scaley=\"0.1\"", {}},
		// The variation is absent, or present with another prefix: the parameter is read by nothing.
		{"linear=\"1\" blob_low=\"0.2\" julian_power=\"3\"", {"blob_low", "julian_power"}},
		{"blob=\"0.5\" pre_blob_low=\"0.2\" post_blob_high=\"1\"", {"post_blob_high", "pre_blob_low"}},
		// The second xform's ngon_sides stays listed although this xform has an ngon.
		{"ngon=\"1\" ngon_sides=\"3\"", {}},
		// A variation the library does not hold, and its parameter, stay listed.
		{"zigzag=\"1\" zigzag_val=\"2\" julian=\"1\" julian_power=\"2\"", {"zigzag", "zigzag_val"}},
	};
	// Every document also gets a second xform with an ngon_sides but no ngon. It must be listed in
	// each case, even when the first xform has an ngon, which shows that parameters are matched
	// within one xform and not across the flame.
	for(const Case& c : cases)
	{
		testing::internal::CaptureStdout();
		const Flam3ImportResult r = importText(flameText("",
			std::string("<xform weight=\"1\" coefs=\"1 0 0 1 0 0\" ") + c.attributes + "/>"
			"<xform weight=\"1\" coefs=\"1 0 0 1 0 0\" linear=\"1\" ngon_sides=\"5\"/>"));
		testing::internal::GetCapturedStdout();
		std::set<std::string> expected = c.unrecognised;
		expected.insert("ngon_sides"); // on the second xform, which has no ngon
		ASSERT_EQ(r.reports.size(), 1u);
		EXPECT_EQ(r.reports[0].unrecognised_attributes, expected) << c.attributes;
	}
}

// The antialiasing level and the sensor width are checked together, because a changed
// supersampling level must leave the framing alone.
TEST(Flam3ImportTest, FlameAttributesTable)
{
	struct Case
	{
		const char* flame_attributes;
		int expected_aa_level;
		double expected_sensor_width;
	};
	// The sensor width is width / (scale x 2^zoom) at every supersampling level.
	const Case cases[] = {
		{"size=\"1024 640\"", 2, 102.4},
		{"size=\"4000 2000\"", 1, 400},
		{"size=\"4000 2000\" supersample=\"3\"", 3, 400},
		{"size=\"4000 2000\" supersample=\"9\"", 4, 400},
		{"size=\"1024 640\" oversample=\"3\"", 3, 102.4},
		{"size=\"1024 640\" oversample=\"1\"", 2, 102.4},
		{"size=\"1024 640\" oversample=\"4\" supersample=\"1\"", 2, 102.4},
		{"size=\"2000 1000\" scale=\"20\" zoom=\"2\"", 2, 25},
		{"size=\"2772 2770\"", 2, 277.2},
		{"size=\"2772 2771\"", 1, 277.2},
	};
	const std::string xform = "<xform weight=\"1\" color=\"0\" linear=\"1\" coefs=\"1 0 0 1 0 0\"/>";
	for(const Case& c : cases)
	{
		const Flam3ImportResult r = importText(flameText(c.flame_attributes, xform));
		EXPECT_EQ(onlyIFS(r).imaging->image_aa_level->value, c.expected_aa_level) << c.flame_attributes;
		EXPECT_DOUBLE_EQ(onlyIFS(r).camera->sensor_width->value, c.expected_sensor_width) << c.flame_attributes;
	}
}

// Covers the shader values and the base weight, with the attributes that compete for the same
// value placed in one xform.
TEST(Flam3ImportTest, XformAttributesTable)
{
	struct Case
	{
		const char* xform_attributes;
		double palette_index, blend_speed, opacity, base_weight;
	};
	// symmetry s is turned into a blend speed of (1 - s) / 2, so 1 gives 0 and -1 gives 1.
	// color_speed wins over it even when symmetry is written later, and with neither the speed is
	// 0.5. plotmode "on" leaves the opacity as given.
	const Case cases[] = {
		{"weight=\"2\" color=\"0.5\" symmetry=\"1\"", 0.5, 0.0, 1.0, 2.0},
		{"weight=\"2\" color=\"0.5\" symmetry=\"-1\"", 0.5, 1.0, 1.0, 2.0},
		{"weight=\"2\" color=\"0.5\" color_speed=\"0.3\" symmetry=\"1\"", 0.5, 0.3, 1.0, 2.0},
		{"weight=\"2\" color=\"0.5\" opacity=\"0.25\"", 0.5, 0.5, 0.25, 2.0},
		{"weight=\"2\" color=\"0.5\" opacity=\"0.25\" plotmode=\"on\"", 0.5, 0.5, 0.25, 2.0},
		// Without weight or color an xform gets the defaults 1 and 0.
		{"", FLAM3_DEFAULT_XFORM_COLOR, 0.5, 1.0, FLAM3_DEFAULT_XFORM_WEIGHT},
	};
	for(const Case& c : cases)
	{
		const Flam3ImportResult r =
			importText(flameText("", std::string("<xform ") + c.xform_attributes + " linear=\"1\" coefs=\"1 0 0 1 0 0\"/>"));
		const WorldNodeIterator& it = iteratorAt(onlyIFS(r), 0);
		EXPECT_EQ(it.shader->palette_index->value, c.palette_index) << c.xform_attributes;
		EXPECT_EQ(it.shader->blend_speed->value, c.blend_speed) << c.xform_attributes;
		EXPECT_EQ(it.shader->opacity->value, c.opacity) << c.xform_attributes;
		EXPECT_EQ(it.weights_selector->base_weight->value, c.base_weight) << c.xform_attributes;
	}
	// The row without attributes expects these constants by name and would follow any change to
	// them, so their values are fixed here.
	EXPECT_EQ(FLAM3_DEFAULT_XFORM_WEIGHT, 1.0);
	EXPECT_EQ(FLAM3_DEFAULT_XFORM_COLOR, 0.0);
}

// An incomplete pre map and an incomplete post map are handled differently. Three numbers in coefs
// are dropped altogether with a warning, and the map becomes the identity, so the 2 is lost as
// well. A short post keeps the numbers it has and adds no warning.
TEST(Flam3ImportTest, CoefsWarningsAndShortPost)
{
	const Flam3ImportResult r = importText(flameText("",
		"<xform weight=\"1\" linear=\"1\"/>"
		"<xform weight=\"1\" linear=\"1\" coefs=\"2 0 0\"/>"
		"<xform weight=\"1\" linear=\"1\" coefs=\"0 2 -3 0 1 2\" post=\"2 0\"/>"
		"<xform weight=\"1\" linear=\"1\" coefs=\"1 0 0 1 0 0\" post=\"0 0 0 0 0 0\"/>"));
	EXPECT_EQ(r.reports[0].warnings, (std::vector<std::string>{"Warning: Failed to find 'coefs' attribute",
		"Warning: Failed to parse 'coefs' attribute"}));
	const WorldNodeIFS& ifs = onlyIFS(r);
	expectAffine(*iteratorAt(ifs, 0).transform->pre_affine, 0, 1, 90, 1, 0, 0);
	expectAffine(*iteratorAt(ifs, 1).transform->pre_affine, 0, 1, 90, 1, 0, 0);
	const WorldNodeFlam3Transform& t = *iteratorAt(ifs, 2).transform;
	expectAffine(*t.pre_affine, 90, 2, 180, 3, 1, 2);
	// A post with two numbers keeps the identity's y axis and offset.
	expectAffine(*t.post_affine, 0, 2, 90, 1, 0, 0);
	// A post map of zeros is kept as given, with zero lengths, and is not replaced by the
	// identity. The angle of a zero axis comes out as 0.
	expectAffine(*iteratorAt(ifs, 3).transform->post_affine, 0, 0, 0, 0, 0, 0);
}

// curl has its weight and curl_c1 but no curl_c2. The gap is filled from the library definition
// and announced on standard output, which is compared in full, so nothing else may be printed.
TEST(Flam3ImportTest, MissingParameterAttributeIsAnnouncedAndKeepsTheDefault)
{
	testing::internal::CaptureStdout();
	const Flam3ImportResult r =
		importText(flameText("", "<xform weight=\"1\" coefs=\"1 0 0 1 0 0\" curl=\"0.5\" curl_c1=\"0.25\"/>"));
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(out, "Warning: Parameter value not found in .flame file, using default value for parameter 'curl_c2'.\n");
	const WorldNodeFlam3Variation& curl = variationAt(*iteratorAt(onlyIFS(r), 0).transform->transforms, 0);
	const WorldNodeTransformDef* def = library().find("curl");
	ASSERT_EQ(curl.params.size(), 3u);
	EXPECT_EQ(paramValue(curl, 0), 0.5);
	EXPECT_EQ(paramValue(curl, 1), 0.25);
	// The expected value is looked up in the library instead of being written out, so editing the
	// default in the XML does not break this test. The definition's notes must come along with the
	// value.
	EXPECT_EQ(paramValue(curl, 2), def->findInputParam("curl_c2")->value);
	EXPECT_EQ(curl.params[2].downcast<WorldNodeReal>()->notes, def->findInputParam("curl_c2")->notes);
}

// pre_blur is a variation in its own right, not a blur with a prefix, so it keeps its full name
// both as the variation and as its weight parameter. It still belongs in the pre chain.
TEST(Flam3ImportTest, PreBlurIsAPreVariationWithoutTheLibrary)
{
	const Flam3ImportResult r =
		importText(flameText("", "<xform weight=\"1\" pre_blur=\"0.3\" linear=\"1\" coefs=\"1 0 0 1 0 0\"/>"));
	const WorldNodeFlam3Transform& t = *iteratorAt(onlyIFS(r), 0).transform;
	ASSERT_EQ(t.pre_transforms->numChildren(), 1u);
	const WorldNodeFlam3Variation& v = variationAt(*t.pre_transforms, 0);
	EXPECT_EQ(v.name, "Transform 1");
	EXPECT_EQ(v.variationName(), "pre_blur");
	EXPECT_EQ(v.params.at(0)->name, "pre_blur");
	EXPECT_EQ(paramValue(v, 0), 0.3);
	// Both nodes are numbered 1 because pre_blur does not advance the count: weight takes it from
	// 0 to 1, pre_blur uses 1, and linear gets the same number again.
	EXPECT_EQ(variationAt(*t.transforms, 0).name, "Transform 1");
}

// A missing palette throws while the flames are being built, so the caller's result is left partly
// filled: the flame before the bad one is in the tree, and the reports already have one place for
// each of the three flames.
TEST(Flam3ImportTest, FlameWithoutPaletteStopsTheImport)
{
	const std::string xform = "<xform weight=\"1\" linear=\"1\" coefs=\"1 0 0 1 0 0\"/>";
	TiXmlDocument doc;
	parseXMLText(doc, "<flames><flame name=\"ok\">" + xform + "<color index=\"0\" rgb=\"1 1 1\"/></flame><flame>" +
		xform + "</flame><flame>" + xform + "</flame></flames>", "flame");
	// importFlam3 is called directly because the result has to outlive the exception for the
	// checks below.
	Flam3ImportResult r;
	EXPECT_EQ(WorldTest::thrownMessage([&] { importFlam3(r, doc, library(), flam3KnownXformAttributes()); }),
		"Failed to fine palette element.");
	ASSERT_TRUE(r.root.nonNull());
	ASSERT_EQ(r.root->ifs_list.size(), 1u);
	EXPECT_EQ(r.root->ifs_list[0]->name, "ok");
	EXPECT_EQ(r.reports.size(), 3u);

	// Elements before the first xform are not visited, so a palette there is not found.
	TiXmlDocument doc2;
	parseXMLText(doc2, "<flame><palette>FFFFFF</palette>" + xform + "</flame>", "flame");
	Flam3ImportResult r2;
	EXPECT_EQ(WorldTest::thrownMessage([&] { importFlam3(r2, doc2, library(), flam3KnownXformAttributes()); }),
		"Failed to fine palette element.");
}

// With no element there is nothing to import, and this is reported by a false return and a printed
// line instead of an exception. The result stays as constructed, so a caller must check the return
// value before using root.
TEST(Flam3ImportTest, DocumentWithoutElementIsRefused)
{
	TiXmlDocument doc;
	doc.Parse("<!-- only a comment -->");
	Flam3ImportResult r;
	testing::internal::CaptureStdout();
	EXPECT_FALSE(importFlam3(r, doc, library(), flam3KnownXformAttributes()));
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
		"Error: Invalid XML file (document doesn't contain a single element).\n");
	EXPECT_TRUE(r.root.isNull());
	EXPECT_TRUE(r.reports.empty());
}

// Every attribute of the xform elements that the library knows, with the lists it must land in.
size_t countLibraryVariations(const TiXmlElement& xform)
{
	size_t n = 0;
	for(const TiXmlAttribute* a = xform.FirstAttribute(); a; a = a->Next())
	{
		const std::string s = a->NameTStr();
		// The prefixes are removed before the lookup, so pre_linear and post_linear both count
		// through the definition of linear. Attributes such as weight drop out because the library
		// has no definition for them.
		const std::string t = removePrefix(removePrefix(s, "pre_"), "post_");
		// pre_blur is tested by its whole name, since the stripped form would ask the library for
		// a different variation, blur.
		if(s == "pre_blur" || library().find(t))
			++n;
	}
	return n;
}

// Only the total over the three lists is compared, so a variation in the wrong chain would not be
// noticed here. expectXformArrived checks the chain and the order.
size_t countVariations(const WorldNodeFlam3Transform& t)
{
	return t.pre_transforms->numChildren() + t.transforms->numChildren() + t.post_transforms->numChildren();
}

// Counts variations per xform against the XML and then sends each world through save and load. The
// files are genomes in varied shapes: random, symmetric, with a final xform, with post maps and
// with chaos.
TEST(Flam3ImportTest, GenomesWrittenByFlam3ImportAndRoundTrip)
{
	const char* files[] = {"genome_random_seed1.flame", "genome_random_seed42.flame", "genome_random_seed1234.flame",
		"genome_symmetry_post.flame", "genome_flam27_symmetry.flame", "genome_clone_final_chaos.flame",
		"genome_every_variation.flame", "genome_random_all_variations.flame", "genome_mobius.flame"};
	for(const char* file : files)
	{
		SCOPED_TRACE(file);
		const std::string text = readFixture(file);
		TiXmlDocument doc;
		parseXMLText(doc, text, file);
		Flam3ImportResult r;
		testing::internal::CaptureStdout();
		bool ok = false;
		// thrownMessage gives "<no exception>" when the call returns normally. ok starts out
		// false, so after a throw the assertion below ends the test instead of going on with a
		// partial tree.
		EXPECT_EQ(WorldTest::thrownMessage([&] { ok = importFlam3(r, doc, library(), flam3KnownXformAttributes()); }),
			"<no exception>");
		testing::internal::GetCapturedStdout();
		ASSERT_TRUE(ok);

		const TiXmlElement* flame = doc.RootElement()->FirstChildElement("flame");
		ASSERT_EQ(r.root->ifs_list.size(), r.reports.size());
		// The XML flame and the IFS node advance together, which relies on the import keeping file
		// order. In these fixtures the flames are direct children of the root, so stepping through
		// siblings reaches them.
		for(size_t k = 0; k < r.root->ifs_list.size(); ++k, flame = flame->NextSiblingElement("flame"))
		{
			ASSERT_TRUE(flame);
			const WorldNodeIFSRef& ifs = r.root->ifs_list[k];
			size_t i = 0;
			for(const TiXmlElement* x = flame->FirstChildElement("xform"); x; x = x->NextSiblingElement("xform"), ++i)
				EXPECT_EQ(countVariations(*iteratorAt(*ifs, i).transform), countLibraryVariations(*x)) << k << " " << i;
			// After the loop i is the number of xform elements, so this catches iterators that no
			// xform accounts for.
			EXPECT_EQ(i, ifs->iterators->numChildren());
			if(const TiXmlElement* fx = flame->FirstChildElement("finalxform"))
			{
				ASSERT_TRUE(ifs->camera->viewing_transform.nonNull());
				EXPECT_EQ(countVariations(*ifs->camera->viewing_transform), countLibraryVariations(*fx));
			}

		}

		// Saved as a world file and loaded again, the world writes the same bytes.
		const std::string path = (std::filesystem::temp_directory_path() /
			("nebulith-flam3-import-" + std::to_string(getpid()) + ".nebx")).string();
		saveWorldFile(*r.root, path);
		const WorldNodeRootRef loaded = loadWorldFile(path);
		std::filesystem::remove(path);
		ASSERT_EQ(loaded->ifs_list.size(), r.root->ifs_list.size());
		// Comparing the written text covers everything the writer puts out without naming nodes
		// one by one. A number that changed on its way through the file would show up as different
		// text.
		EXPECT_EQ(worldFileText(*loaded), worldFileText(*r.root));
	}
}

// Picks out by value the features that the genome loop only counts: chaos weights, pre_blur, the
// post offset, the camera and the first palette entry.
TEST(Flam3ImportTest, GenomeCloneCarriesChaosFinalXformAndPreBlur)
{
	testing::internal::CaptureStdout();
	const Flam3ImportResult r = importText(readFixture("genome_clone_final_chaos.flame"));
	testing::internal::GetCapturedStdout();
	const WorldNodeIFS& ifs = onlyIFS(r);
	EXPECT_EQ(ifs.name, "handmade");
	EXPECT_EQ(r.reports[0].warnings,
		(std::vector<std::string>{"Warning: Flam3 final transform has a (non-standard) colour index."}));
	// rings2_val is the parameter of the xform's rings2, so nothing is left unread.
	EXPECT_EQ(r.reports[0].unrecognised_attributes, std::set<std::string>());
	// The 0 must survive as a weight. Treating it as missing would bring back 1, the weight an
	// iterator gets without chaos.
	const WorldNodeList& w = *iteratorAt(ifs, 0).weights_selector->per_iterator_weights;
	EXPECT_EQ(w.children[0].downcast<WorldNodeReal>()->value, 1.0);
	EXPECT_EQ(w.children[1].downcast<WorldNodeReal>()->value, 0.0);
	EXPECT_EQ(variationAt(*iteratorAt(ifs, 0).transform->pre_transforms, 0).variationName(), "pre_blur");
	EXPECT_EQ(iteratorAt(ifs, 1).shader->blend_speed->value, 0.3);
	ASSERT_TRUE(iteratorAt(ifs, 1).transform->post_affine.nonNull());
	EXPECT_EQ(iteratorAt(ifs, 1).transform->post_affine->offset->x, 0.1);
	ASSERT_TRUE(ifs.camera->viewing_transform.nonNull());
	EXPECT_EQ(ifs.camera->rotate->value, 30.0);
	// The file's width of 320 is divided by 80 and by a zoom factor of 2, which makes 2.
	EXPECT_EQ(ifs.camera->sensor_width->value, 320.0 / (80.0 * 2.0));
	EXPECT_EQ(ifs.imaging->image_aa_level->value, 2);
	EXPECT_EQ(ifs.colouring->table->values[0], 229.f * (1.f / 255.f));
}

// What the main window hands the world loaders for flam3 documents.
bool importForLoader(const TiXmlDocument& doc, WorldNodeRootRef& root_out)
{
	// The result lives only for this call. Assigning its root reference hands the tree to the
	// caller, while the reports are dropped. root_out is left untouched when the document is
	// refused.
	Flam3ImportResult result;
	if(!importFlam3(result, doc, library(), flam3KnownXformAttributes()))
		return false;
	root_out = result.root;
	return true;
}

// Opens flam3 data through the general world loaders, once from a path and once from text. The
// loaders get the importer as a callback, so this checks that they call it and return its tree.
TEST(Flam3ImportTest, FlameFilesAndClipboardTextOpenThroughTheLoaders)
{
	const WorldNodeRootRef from_file = loadWorldFile(fixturePath("two_flames.flame"), importForLoader);
	ASSERT_EQ(from_file->ifs_list.size(), 2u);
	EXPECT_EQ(from_file->ifs_list[0]->name, "first");

	const WorldNodeRootRef from_text = loadWorldFromText(readFixture("one_xform.flame"), importForLoader);
	ASSERT_EQ(from_text->ifs_list.size(), 1u);
	EXPECT_EQ(from_text->ifs_list[0]->name, "one xform");
}

// Under a locale with a decimal comma, strtod stops at the dot and reads "0.25" as 0. The values
// checked here therefore have fractions and come from different parts of the flame. The test is
// skipped where no such locale can be entered.
TEST(Flam3ImportTest, ImportDoesNotDependOnTheProcessLocale)
{
	ENTER_COMMA_LOCALE_OR_SKIP();
	const Flam3ImportResult r = importText(readFixture("one_xform.flame"));
	const WorldNodeIFS& ifs = onlyIFS(r);
	EXPECT_EQ(ifs.camera->pos->x, 0.5);
	EXPECT_EQ(ifs.camera->sensor_width->value, 10.24);
	EXPECT_EQ(ifs.imaging->flam3_gamma_linear_threshold->value, 0.04 * 0.25);
	EXPECT_EQ(ifs.imaging->background_colour->values[0], 0.25);
	EXPECT_EQ(iteratorAt(ifs, 0).shader->palette_index->value, 0.25);
}

} // namespace

namespace
{

// A missing attribute yields NaN, which equals nothing, not even itself. A comparison with it
// therefore fails, whereas a 0 could agree with an imported 0 by accident.
double numberAttribute(const TiXmlElement& e, const std::string& name)
{
	const std::string* text = e.Attribute(name);
	return text ? std::strtod(text->c_str(), nullptr) : std::nan("");
}

// The value that the file gives the definition's parameter: flam3 names the Moebius coefficients mobius_re_a ..
// mobius_im_d and the weight of "log" log; waves, popcorn, rings and fan take the xform's coefficients
// "c00 c01 c10 c11 c20 c21" as <name>_cIJ; a parameter the file leaves out keeps the definition's default.
double expectedParameter(const TiXmlElement& xform, const std::string& prefix, const std::string& def_name,
	const WorldNodeReal& def_param)
{
	const std::string& p = def_param.name;
	// The length test asks for exactly two characters after "_c": waves_c10 has 9 = 5 + 4 and
	// passes, while curl_c1 has 7, not 8, and goes on to the ordinary lookup below.
	if(p.size() == def_name.size() + 4 && p.compare(0, def_name.size() + 2, def_name + "_c") == 0)
	{
		double c[6];
		// The xform must have a coefs attribute with six numbers when one of its variations takes
		// such parameters.
		std::sscanf(xform.Attribute("coefs"), "%lf %lf %lf %lf %lf %lf", &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
		// The two digits are turned into a position in the list, first digit times 2 plus the
		// second: c10 gives 1 * 2 + 0 = 2, the third number, and c21 gives 5, the last.
		return c[(p[p.size() - 2] - '0') * 2 + (p[p.size() - 1] - '0')];
	}
	std::string attr = p == "log_" ? "log" : p;
	// The library's Re_A becomes mobius_re_a. The weight is itself called mobius and must not get
	// the prefix a second time.
	if(def_name == "mobius" && p != "mobius")
	{
		attr = "mobius_" + p;
		std::transform(attr.begin(), attr.end(), attr.begin(), [](char ch) { return (char)std::tolower(ch); });
	}
	// The variation's own prefix is put in front, so a pre_julian looks for pre_julian_power and
	// not for julian_power.
	return xform.Attribute(prefix + attr) ? numberAttribute(xform, prefix + attr) : def_param.value;
}

// Every variation of the xform, with every parameter as a value, in the list its prefix names and in file order.
void expectXformArrived(const TiXmlElement& xform, const WorldNodeFlam3Transform& t, std::set<std::string>& seen)
{
	// One read position per chain. An attribute moves only the position of its own chain, so a
	// file that mixes pre_, plain and post_ variations is still checked in file order within each
	// list.
	size_t next[3] = {0, 0, 0};
	const WorldNodeList* lists[3] = {t.pre_transforms.getPointer(), t.transforms.getPointer(), t.post_transforms.getPointer()};
	for(const TiXmlAttribute* a = xform.FirstAttribute(); a; a = a->Next())
	{
		const std::string s = a->NameTStr();
		const bool pre = s.compare(0, 4, "pre_") == 0;
		// post_ is looked for after pre_ has been removed. An attribute with both prefixes counts
		// as a pre variation, and both are stripped to find the definition.
		const std::string after_pre = removePrefix(s, "pre_");
		const bool post = after_pre.compare(0, 5, "post_") == 0;
		const std::string name = s == "pre_blur" ? s : removePrefix(after_pre, "post_");
		// Attributes without a definition, such as weight, coefs or the parameters themselves, are
		// passed over. What goes wrong with a parameter is noticed when its variation is compared.
		const WorldNodeTransformDef* def = library().find(name);
		if(!def)
			continue;
		SCOPED_TRACE(s);
		const int list = s == "pre_blur" || pre ? 0 : (post ? 2 : 1);
		// A failed ASSERT leaves this function only, before the index is used; the calling test
		// carries on with the next xform.
		ASSERT_LT(next[list], lists[list]->numChildren());
		const WorldNodeFlam3Variation& v = variationAt(*lists[list], next[list]++);
		EXPECT_EQ(v.variationName(), name);
		seen.insert(name);
		// The prefix is rebuilt because the parameter attributes carry it too. pre_blur has it as
		// part of its name, so adding it would double it.
		const std::string prefix = s == "pre_blur" ? "" : std::string(pre ? "pre_" : "") + (post ? "post_" : "");
		ASSERT_EQ(v.params.size(), def->input_params->numChildren());
		for(size_t k = 0; k < v.params.size(); ++k)
		{
			const WorldNodeReal& def_param = *def->input_params->children[k].downcast<WorldNodeReal>();
			EXPECT_EQ(v.params[k]->name, def_param.name);
			EXPECT_DOUBLE_EQ(paramValue(v, k), expectedParameter(xform, prefix, name, def_param)) << def_param.name;
		}
	}
	// Each position must have reached the end of its list, otherwise the import made variations
	// that no attribute asked for.
	for(int list = 0; list < 3; ++list)
		EXPECT_EQ(next[list], lists[list]->numChildren()) << "variations that the file does not hold";
}

} // namespace

TEST(Flam3ImportTest, GenomesWithEveryVariationArriveWhole)
{
	// Written by flam3-genome 3.1.1 (root "pick"): a clone of a hand-made flame using each variation that flam3 writes,
	// with parameters away from their defaults and a palette of fractional channels; three random genomes drawing
	// from all 99 variations; a random genome of Moebius maps.
	std::set<std::string> seen;
	// seen gathers the variation names across all three files, so the count at the end depends on
	// the set as a whole. Replacing a fixture can break it even when every xform arrives
	// correctly.
	for(const char* file : {"genome_every_variation.flame", "genome_random_all_variations.flame", "genome_mobius.flame"})
	{
		SCOPED_TRACE(file);
		TiXmlDocument doc;
		parseXMLText(doc, readFixture(file), file);
		Flam3ImportResult r;
		testing::internal::CaptureStdout();
		ASSERT_TRUE(importFlam3(r, doc, library(), flam3KnownXformAttributes()));
		testing::internal::GetCapturedStdout();

		const TiXmlElement* flame = doc.RootElement()->FirstChildElement("flame");
		// The flames are counted first so that the sizes of both result lists are known to match
		// before they are indexed.
		size_t num_flames = 0;
		for(const TiXmlElement* f = flame; f; f = f->NextSiblingElement("flame"))
			++num_flames;
		ASSERT_EQ(r.root->ifs_list.size(), num_flames);
		ASSERT_EQ(r.reports.size(), num_flames);
		for(size_t k = 0; k < num_flames; ++k, flame = flame->NextSiblingElement("flame"))
		{
			ASSERT_TRUE(flame);
			const WorldNodeIFS& ifs = *r.root->ifs_list[k];
			// Other warnings are allowed, as a genome may bring them for its camera or its final
			// xform. Only a variation missing from the library is a failure.
			for(const std::string& w : r.reports[k].warnings)
				EXPECT_EQ(w.find("is not in the transform library"), std::string::npos) << w;
			size_t i = 0;
			for(const TiXmlElement* x = flame->FirstChildElement("xform"); x; x = x->NextSiblingElement("xform"), ++i)
			{
				SCOPED_TRACE(testing::Message() << "flame " << k << ", xform " << i);
				ASSERT_LT(i, ifs.iterators->numChildren());
				const WorldNodeIterator& it = iteratorAt(ifs, i);
				expectXformArrived(*x, *it.transform, seen);
				// The comparisons are exact, and they also require the file to have these
				// attributes: without one, numberAttribute gives NaN and the check fails.
				EXPECT_EQ(it.weights_selector->base_weight->value, numberAttribute(*x, "weight"));
				EXPECT_EQ(it.shader->palette_index->value, numberAttribute(*x, "color"));
				EXPECT_EQ(it.shader->blend_speed->value, numberAttribute(*x, "color_speed"));
				EXPECT_EQ(it.shader->opacity->value, numberAttribute(*x, "opacity"));
			}
			EXPECT_EQ(i, ifs.iterators->numChildren());
			if(const TiXmlElement* fx = flame->FirstChildElement("finalxform"))
			{
				ASSERT_TRUE(ifs.camera->viewing_transform.nonNull());
				expectXformArrived(*fx, *ifs.camera->viewing_transform, seen);
			}

			// Palette entries to well within 1/255: "135.478 168 158.75" keeps its fractions.
			size_t colours = 0;
			for(const TiXmlElement* c = flame->FirstChildElement("color"); c; c = c->NextSiblingElement("color"), ++colours)
			{
				const int index = (int)numberAttribute(*c, "index");
				double rgb[3];
				ASSERT_EQ(std::sscanf(c->Attribute("rgb"), "%lf %lf %lf", &rgb[0], &rgb[1], &rgb[2]), 3);
				// The stored channels lie between 0 and 1, so they are scaled back to 255 before
				// the comparison. The tolerance of 1e-3 leaves room for float rounding but not for
				// a dropped fraction such as the .478.
				for(int ch = 0; ch < 3; ++ch)
					EXPECT_NEAR(ifs.colouring->table->values.at(index * 3 + ch) * 255.0, rgb[ch], 1e-3) << index << " " << ch;
			}
			// The writer gives every entry, so a smaller count would mean that the file had been
			// read only in part.
			EXPECT_EQ(colours, 256u);
		}
	}

	// flam3's writer never writes twintrian; every other variation has been met.
	EXPECT_EQ(seen.size(), 98u);
	EXPECT_EQ(seen.count("twintrian"), 0u);
}

// Pins the names and order of the nine Moebius values by number, independently of the helper that
// derives attribute names. The empty console shows that no coefficient fell back to a default.
TEST(Flam3ImportTest, MoebiusCoefficientsAndAffineCoefficientsArrive)
{
	testing::internal::CaptureStdout();
	const Flam3ImportResult r = importText(readFixture("genome_mobius.flame"));
	const std::string console = testing::internal::GetCapturedStdout();
	EXPECT_EQ(console, "") << "every coefficient is found under flam3's name";
	const WorldNodeFlam3Variation& m = variationAt(*iteratorAt(onlyIFS(r), 0).transform->transforms, 0);
	ASSERT_EQ(m.variationName(), "mobius");
	const std::vector<std::pair<std::string, double>> expected = {{"mobius", 1}, {"Re_A", 0.433963}, {"Im_A", -0.303908},
		{"Re_B", -0.809227}, {"Im_B", 0.474011}, {"Re_C", -0.805806}, {"Im_C", 0.992772}, {"Re_D", 0.133999},
		{"Im_D", -0.065344}};
	ASSERT_EQ(m.params.size(), expected.size());
	for(size_t k = 0; k < expected.size(); ++k)
	{
		EXPECT_EQ(m.params[k]->name, expected[k].first);
		EXPECT_EQ(paramValue(m, k), expected[k].second) << expected[k].first;
	}

	// The older Re_A form is read where mobius_re_a is missing; waves takes its xform's own coefficients.
	const Flam3ImportResult old = importText(flameText("", "<xform weight=\"1\" mobius=\"0.5\" Re_A=\"2\" Im_A=\"3\" "
		"mobius_re_b=\"4\" Re_B=\"9\" Im_B=\"5\" Re_C=\"6\" Im_C=\"7\" Re_D=\"8\" Im_D=\"-1\" waves=\"0.75\" "
		"coefs=\"0.5 0.25 -0.125 2 0.375 -3\"/>"));
	const WorldNodeFlam3Transform& t = *iteratorAt(onlyIFS(old), 0).transform;
	const WorldNodeFlam3Variation& m2 = variationAt(*t.transforms, 0);
	// The expected order is the weight followed by Re_A, Im_A, Re_B and so on. Re_B is 4, not 9,
	// because mobius_re_b is present and wins over the older name.
	const double coefficients[] = {0.5, 2, 3, 4, 5, 6, 7, 8, -1};
	for(size_t k = 0; k < 9; ++k)
		EXPECT_EQ(paramValue(m2, k), coefficients[k]) << m2.params[k]->name;
	const WorldNodeFlam3Variation& waves = variationAt(*t.transforms, 1);
	ASSERT_EQ(waves.variationName(), "waves");
	const double waves_params[] = {0.75, -0.125, 2, 0.375, -3}; // weight, c10, c11, c20, c21
	ASSERT_EQ(waves.params.size(), 5u);
	for(size_t k = 0; k < 5; ++k)
		EXPECT_EQ(paramValue(waves, k), waves_params[k]) << waves.params[k]->name;
}

// Channels are real numbers, so they must not pass through an integer on the way. 177.165 would
// otherwise arrive as 177, and 0.5 as 0 or 1.
TEST(Flam3ImportTest, FractionalColourChannelsKeepTheirFractions)
{
	const Flam3ImportResult r = importText("<flame><xform weight=\"1\" linear=\"1\" coefs=\"1 0 0 1 0 0\"/>"
		"<color index=\"3\" rgb=\"177.165 255 128.5\"/><color index=\"4\" rgb=\"0.5 1.25\"/></flame>");
	const std::vector<float>& v = onlyIFS(r).colouring->table->values;
	// Entry 3 starts at index 9 and entry 4 at index 12.
	EXPECT_EQ(v[9], 177.165f * (1.f / 255.f));
	EXPECT_EQ(v[10], 255.f * (1.f / 255.f));
	EXPECT_EQ(v[11], 128.5f * (1.f / 255.f));
	// Channels the text does not give stay 0.
	EXPECT_EQ(v[12], 0.5f * (1.f / 255.f));
	EXPECT_EQ(v[13], 1.25f * (1.f / 255.f));
	EXPECT_EQ(v[14], 0.f);
}

// A few bytes per xform must not build a weights table of millions of nodes.
TEST(Flam3ImportTest, TooManyXformsAreRefused)
{
	std::string xforms;
	// The loop includes the limit itself and so writes 513 xforms, one more than the 512 allowed.
	for(size_t i = 0; i <= WorldNodeIFS::MAX_ITERATORS; ++i)
		xforms += "<xform/>";
	TiXmlDocument doc;
	parseXMLText(doc, flameText("", xforms), "flame");
	Flam3ImportResult r;
	EXPECT_EQ(WorldTest::thrownMessage([&] { importFlam3(r, doc, library(), flam3KnownXformAttributes()); }),
		"Error: The flame has 513 xforms; at most 512 can be imported.");
}

// A few bytes of text per flame or xform must not build gigabytes of nodes: the flames of a document and their
// selection weights (the square of each flame's xform count) are counted before anything is built.
TEST(Flam3ImportTest, DocumentsOverTheFlameOrWeightBudgetAreRefused)
{
	const std::string plain_xform = "<xform weight=\"1\" linear=\"1\" coefs=\"0.5 0 0 0.5 0 0\"/>";
	const auto flames = [&](size_t num_flames, size_t xforms_each, const std::string& last_flame) {
		std::string xforms;
		for(size_t i = 0; i < xforms_each; ++i)
			xforms += plain_xform + "\n";
		std::string text = "<flames>\n";
		for(size_t k = 0; k < num_flames; ++k)
			text += flameText("name=\"f\"", xforms) + "\n";
		return text + last_flame + "</flames>\n";
	};
	const size_t full = WorldNodeIFS::MAX_ITERATORS * WorldNodeIFS::MAX_ITERATORS;
	// The budget must be a whole number of full flames: 512 x 512 = 262144 weights each, so four
	// of them make exactly 1048576. The extra flame with one xform then adds a single weight and
	// goes over. With a remainder it might still fit.
	ASSERT_EQ(FLAM3_MAX_SELECTION_WEIGHTS % full, 0u);
	const size_t full_flames = FLAM3_MAX_SELECTION_WEIGHTS / full;
	struct Case
	{
		std::string text;
		std::string refusal; // "<no exception>": the document is imported.
	};
	// Each limit is tested twice, filled exactly and exceeded by the smallest possible flame, so a
	// comparison that is off by one fails on one side or the other.
	const Case cases[] = {
		{ flames(FLAM3_MAX_FLAMES, 1, ""), "<no exception>" },
		{ flames(FLAM3_MAX_FLAMES, 1, flameText("", plain_xform)),
			"Error: The file holds more than 10000 flames, the most that can be imported (in element 'flame', around "
			"line " + std::to_string(2 * FLAM3_MAX_FLAMES + 2) + ", column 1)." },
		{ flames(full_flames, WorldNodeIFS::MAX_ITERATORS, ""), "<no exception>" },
		{ flames(full_flames, WorldNodeIFS::MAX_ITERATORS, flameText("", plain_xform)),
			"Error: The flames hold more than 1048576 iterator selection weights (each flame the square of its xform "
			"count), the most that can be imported (in element 'flame', around line " +
				std::to_string(full_flames * (WorldNodeIFS::MAX_ITERATORS + 1) + 2) + ", column 1)." },
	};
	for(const Case& c : cases)
	{
		TiXmlDocument doc;
		parseXMLText(doc, c.text, "flame");
		Flam3ImportResult r;
		const std::string message =
			WorldTest::thrownMessage([&] { importFlam3(r, doc, library(), flam3KnownXformAttributes()); });
		EXPECT_EQ(message, c.refusal);
		// The check after a refusal tells an early count from a late one. A limit noticed during
		// building would leave a partial root, as a missing palette does.
		if(c.refusal == "<no exception>")
			EXPECT_EQ(r.root->ifs_list.size(), r.reports.size());
		else
			EXPECT_TRUE(r.root.isNull()); // Refused before any flame was built.
	}
}

// Whether an unknown attribute is warned of as a left-out variation, by the rule written out plainly: it names no
// parameter of the library and no other attribute A of the xform makes it A + "_" + more.
TEST(Flam3ImportTest, LeftOutVariationsFollowThePlainRuleForRandomNames)
{
	// The seed is fixed and the numbers are reduced with %, not with a distribution whose results
	// may differ between standard libraries. The same 400 documents are therefore tested
	// everywhere, and a failure can be repeated.
	std::mt19937 rng(44);
	// With only two letters and the underscore, names often begin with one another, which is what
	// the rule is about. Underscores at the start, at the end and in a row occur as well.
	const char alphabet[] = {'q', 'z', '_'};
	for(int round = 0; round < 400; ++round)
	{
		std::vector<std::string> names;
		// At most as many names as there are single warning lines, so the summary line for the
		// rest cannot appear and disturb the comparison.
		const size_t count = 1 + rng() % FLAM3_MAX_VARIATION_WARNINGS;
		while(names.size() < count)
		{
			std::string name;
			for(size_t len = 1 + rng() % 7; name.size() < len;)
				name += alphabet[rng() % 3];
			// Repeated names are drawn again, since an XML element may not have the same attribute
			// twice.
			if(std::find(names.begin(), names.end(), name) == names.end())
				names.push_back(name);
		}
		std::string xform = "<xform linear=\"1\" coefs=\"1 0 0 1 0 0\"";
		std::vector<std::string> expected;
		for(const std::string& s : names)
		{
			xform += " " + s + "=\"1\"";
			bool parameter_of_another = false;
			// With a = "q", the name "q_z" counts as its parameter because it is longer than "q_"
			// and starts with it. "q_" itself does not, as nothing follows the underscore. A name
			// never matches itself, so the loop need not leave it out.
			for(const std::string& a : names)
				parameter_of_another |= s.size() > a.size() + 1 && s.compare(0, a.size() + 1, a + "_") == 0;
			if(!parameter_of_another)
				expected.push_back("Warning: Variation '" + s + "' of xform 'flam3_xform 1' is not in the transform "
								   "library and was left out.");
		}
		const Flam3ImportResult r = importText(flameText("", xform + "/>"));
		ASSERT_EQ(r.reports.size(), 1u);
		EXPECT_EQ(r.reports[0].warnings, expected) << xform;
	}
}

// Thousands of attributes that name no variation: each is listed in the report's line of unrecognised attributes,
// but only the first few get a warning line of their own.
TEST(Flam3ImportTest, LeftOutVariationWarningsAreCappedPerFlame)
{
	std::string xforms;
	for(int x = 0; x < 3; ++x)
	{
		// The names run from u0 to u2999 across the three xforms without repeating, so the set in
		// the report must hold all 3000. None has an underscore, so none can pass as another's
		// parameter.
		xforms += "<xform linear=\"1\" coefs=\"1 0 0 1 0 0\"";
		for(int i = 0; i < 1000; ++i)
			xforms += " u" + std::to_string(x * 1000 + i) + "=\"1\"";
		xforms += "/>";
	}
	const Flam3ImportResult r = importText("<flames>" + flameText("", xforms) +
		flameText("", "<xform linear=\"1\" coefs=\"1 0 0 1 0 0\" u1=\"1\" u2=\"1\"/>") + "</flames>");
	ASSERT_EQ(r.reports.size(), 2u);
	const std::vector<std::string>& w = r.reports[0].warnings;
	// The limit holds for the flame and not for each xform: the first 16 names, u0 to u15, use it
	// up within the first xform. One summary line then stands for the remaining 3000 - 16 = 2984.
	ASSERT_EQ(w.size(), FLAM3_MAX_VARIATION_WARNINGS + 1);
	EXPECT_EQ(w[0], "Warning: Variation 'u0' of xform 'flam3_xform 1' is not in the transform library and was left out.");
	EXPECT_EQ(w[15], "Warning: Variation 'u15' of xform 'flam3_xform 1' is not in the transform library and was left out.");
	EXPECT_EQ(w[16], "Warning: 2984 more variations of the flame's xforms are not in the transform library and were "
					 "left out.");
	EXPECT_EQ(r.reports[0].unrecognised_attributes.size(), 3000u);
	EXPECT_EQ(r.reports[0].variations_left_out, 3000u);
	// The count is the flame's own: the next flame starts again.
	EXPECT_EQ(r.reports[1].variations_left_out, 2u);
	// Two names stay below the limit, so each has its own line and no summary follows.
	EXPECT_EQ(r.reports[1].warnings.size(), 2u);
}
