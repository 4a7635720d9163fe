/*
 * Checks the imaging node: which elements are required, which get defaults, how the tone curves
 * are stored and when their tables are built. Most tests wrap XML fragments with imagingXML, read
 * them into a fresh node, and compare fields, error messages or the text written back. Writing is
 * not a plain mirror of reading, because defaults are filled in, elements come out in a fixed
 * order, and curves that pass the test for their default shape are left out. Curves can be
 * evaluated once they have a table, which for curves that were read comes from updateAnimation.
 */
#include "world/WorldNodeImaging.h"

#include "world/AnimationContext.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

using namespace Nebulith;

namespace
{

// The required elements only.
const std::string required_params =
	"\t<int name=\"image_width\">640</int>\n"
	"\t<int name=\"image_height\">480</int>\n"
	"\t<real name=\"brightness\">3</real>\n"
	"\t<vec4 name=\"background_colour\">0 0 0 1</vec4>\n"
	"\t<real name=\"flam3_gamma\">4</real>\n"
	"\t<real name=\"flam3_vibrancy\">1</real>\n"
	"\t<bool name=\"flam3_use_highlight_power\">true</bool>\n"
	"\t<real name=\"flam3_highlight_power\">2</real>\n"
	"\t<real name=\"flam3_gamma_linear_threshold\">0.01</real>\n";

std::string imagingXML(const std::string& extra) { return "<imaging>\n" + required_params + extra + "</imaging>\n"; }

// Each argument is a list separated by blanks, with one entry per knot: "0 1" as times needs two
// values and two tensions on each side.
std::string curveXML(const std::string& name, const std::string& times, const std::string& values,
	const std::string& back, const std::string& forw)
{
	return "<curve name=\"" + name + "\"><table name=\"knots\"><values>" + times + "</values></table>" +
		   "<table name=\"values\"><values>" + values + "</values></table>" +
		   "<table name=\"back_tension\"><values>" + back + "</values></table>" +
		   "<table name=\"forw_tension\"><values>" + forw + "</values></table></curve>";
}

// What the writer gives after reading the required elements alone. The defaults appear in it,
// while the three mitchell_netravali parameters, which stay null, and the curves, which have their
// default shape, do not.
const std::string defaults_written =
	"<imaging>\n"
	"\t<int name=\"image_width\">640</int>\n"
	"\t<int name=\"image_height\">480</int>\n"
	"\t<int name=\"image_aa_level\">2</int>\n"
	"\t<int name=\"image_layers\">1</int>\n"
	"\t<int name=\"image_quality\">0</int>\n"
	"\t<string name=\"antialiasing_mode\">strong</string>\n"
	"\t<real name=\"brightness\">3</real>\n"
	"\t<vec4 name=\"background_colour\">0 0 0 1</vec4>\n"
	"\t<bool name=\"apply_bg_before_curves\">false</bool>\n"
	"\t<real name=\"flam3_gamma\">4</real>\n"
	"\t<real name=\"flam3_vibrancy\">1</real>\n"
	"\t<bool name=\"flam3_use_highlight_power\">true</bool>\n"
	"\t<real name=\"flam3_highlight_power\">2</real>\n"
	"\t<real name=\"flam3_gamma_linear_threshold\">0.01</real>\n"
	"\t<table name=\"layer_weights\">\n"
	"\t\t<values>1 1 1 1</values>\n"
	"\t</table>\n"
	"</imaging>\n";

} // namespace

TEST(WorldNodeImagingTest, AbsentOptionalElementsGetTheirDefaults)
{
	WorldNodeImaging imaging;
	WorldTest::readNode(imaging, imagingXML(""));
	EXPECT_EQ(imaging.image_width->value, 640);
	EXPECT_EQ(imaging.image_aa_level->value, 2);
	EXPECT_EQ(imaging.image_layers->value, 1);
	EXPECT_EQ(imaging.image_quality->value, 0);
	EXPECT_EQ(imaging.antialiasing_mode->value, "strong");
	EXPECT_FALSE(imaging.apply_bg_before_curves->value);
	EXPECT_EQ(imaging.layer_weights->values, (std::vector<float>{ 1, 1, 1, 1 }));
	EXPECT_TRUE(imaging.mitchell_netravali_blur.isNull());
	EXPECT_TRUE(imaging.mitchell_netravali_ring.isNull());
	EXPECT_TRUE(imaging.mitchell_netravali_width.isNull());
	EXPECT_TRUE(passesIdentityCurveTest(*imaging.overall_curve));
	// The 16 curves form a 4 by 4 matrix. The indices divisible by 5, which are 0, 5, 10 and 15,
	// are its diagonal and default to the identity; the others default to zero with two knots.
	for(int k = 0; k < 16; ++k)
		EXPECT_TRUE(k % 5 == 0 ? passesIdentityCurveTest(*imaging.matrix_curves[k]) : imaging.matrix_curves[k]->knots.size() == 2 &&
						passesZeroCurveTest(*imaging.matrix_curves[k])) << k;
	EXPECT_EQ(WorldTest::writeNode(imaging), defaults_written);

	// The optional counts independently of each other; the image_supersample of older files is not taken over.
	WorldNodeImaging with_aa;
	WorldTest::readNode(with_aa, imagingXML("<int name=\"image_aa_level\">3</int><int name=\"image_supersample\">5</int>"));
	EXPECT_EQ(with_aa.image_aa_level->value, 3);
	// A supersample of 5 beside it must not slip into the count that is absent, here the quality
	// and in the next case the antialiasing level.
	EXPECT_EQ(with_aa.image_quality->value, 0);
	WorldNodeImaging with_quality;
	WorldTest::readNode(with_quality, imagingXML("<int name=\"image_quality\">3</int><int name=\"image_supersample\">5</int>"));
	EXPECT_EQ(with_quality.image_quality->value, 3);
	EXPECT_EQ(with_quality.image_aa_level->value, 2);
}

TEST(WorldNodeImagingTest, OptionalParametersRoundTrip)
{
	// The mitchell_netravali values stand before antialiasing_mode here, while the writer puts
	// them after it, so the input order does not carry over.
	const std::string extra =
		"\t<real name=\"mitchell_netravali_blur\">0.3</real>\n"
		"\t<real name=\"mitchell_netravali_ring\">0.4</real>\n"
		"\t<real name=\"mitchell_netravali_width\">2</real>\n"
		"\t<string name=\"antialiasing_mode\">mitchell-netravali</string>\n"
		"\t<bool name=\"apply_bg_before_curves\">true</bool>\n"
		"\t<table name=\"layer_weights\"><values>0.5 2</values></table>\n";
	WorldNodeImaging imaging;
	WorldTest::readNode(imaging, imagingXML(extra));
	ASSERT_TRUE(imaging.mitchell_netravali_ring.nonNull());
	EXPECT_EQ(imaging.mitchell_netravali_ring->value, 0.4);
	const std::string xml = WorldTest::writeNode(imaging);
	EXPECT_NE(xml.find("\t<string name=\"antialiasing_mode\">mitchell-netravali</string>\n\t<real name=\"mitchell_netravali_blur\">0.3</real>\n"),
		std::string::npos);
	WorldNodeImaging again;
	WorldTest::readNode(again, xml);
	// Compared with the first output and not with the input, which has another order and layout.
	// From the first output on, the text has to be stable.
	EXPECT_EQ(WorldTest::writeNode(again), xml);
	// Two weights stay two; a shorter table is not filled up to the default length of four.
	EXPECT_EQ(again.layer_weights->values, (std::vector<float>{ 0.5f, 2.f }));
}

TEST(WorldNodeImagingTest, CurvesThatDifferFromTheirDefaultsAreWritten)
{
	WorldNodeImaging imaging;
	// Curve 6 lies off the diagonal and is zero by default. Ending at 0.5 makes it differ, so it
	// has to be written.
	WorldTest::readNode(imaging, imagingXML("<curves>" + curveXML("6", "0 1", "0 0.5", "0 0", "0 0") + "</curves>"));
	EXPECT_EQ(imaging.matrix_curves[6]->knots[1].value, 0.5f);
	EXPECT_EQ(imaging.matrix_curves[6]->name, "6");
	EXPECT_TRUE(passesZeroCurveTest(*imaging.matrix_curves[7]));
	const std::string xml = WorldTest::writeNode(imaging);
	const std::string expected_curves =
		"\t<curves>\n"
		"\t\t<curve name=\"6\">\n"
		"\t\t\t<table name=\"knots\">\n\t\t\t\t<values>0 1</values>\n\t\t\t</table>\n"
		"\t\t\t<table name=\"values\">\n\t\t\t\t<values>0 0.5</values>\n\t\t\t</table>\n"
		"\t\t\t<table name=\"back_tension\">\n\t\t\t\t<values>0 0</values>\n\t\t\t</table>\n"
		"\t\t\t<table name=\"forw_tension\">\n\t\t\t\t<values>0 0</values>\n\t\t\t</table>\n"
		"\t\t</curve>\n"
		"\t</curves>\n"
		"\t<table name=\"layer_weights\">\n";
	// The expected piece runs from the opening of curves to the start of layer_weights, so it also
	// shows that no other curve is written and where the curves stand.
	EXPECT_NE(xml.find(expected_curves), std::string::npos) << xml;

	// An identity overall curve with another inner tension, and an off-diagonal curve of zeros at other times,
	// pass their tests and are left out; the inner tension is lost.
	WorldNodeImaging lossy;
	WorldTest::readNode(lossy, imagingXML("<curves>" + curveXML("overall", "0 0.25 0.5 0.75 1", "0 0.25 0.5 0.75 1", "1 0.5 0 0 1", "1 0 0 0 1") +
											   curveXML("3", "0 0.2 0.9", "0 0 0", "0 0 0", "0 0 0") + "</curves>"));
	// Confirms that the tension of 0.5 was read, so its loss further down comes from the writer
	// leaving the curve out.
	EXPECT_EQ(lossy.overall_curve->knots[1].back_tension, 0.5f);
	EXPECT_EQ(lossy.matrix_curves[3]->knots.size(), 3u);
	const std::string lossy_xml = WorldTest::writeNode(lossy);
	EXPECT_EQ(lossy_xml.find("<curves>"), std::string::npos);
	WorldNodeImaging reread;
	WorldTest::readNode(reread, lossy_xml);
	// The curve is not in the text, so the reader gives the default identity, whose inner tension
	// is 0.
	EXPECT_EQ(reread.overall_curve->knots[1].back_tension, 0.f);

	// A curve that differs is written at its place in the matrix order, the overall curve first.
	WorldNodeImaging several;
	// Changed in the order 10, 1, overall, which is the reverse of the order expected in the
	// output. Dropping the last knot is enough to make the overall curve fail its identity test.
	several.matrix_curves[10]->knots[2].value = 0.9f;
	several.matrix_curves[1]->knots[0].value = 0.1f;
	several.overall_curve->knots.pop_back();
	const std::string several_xml = WorldTest::writeNode(several);
	const size_t overall = several_xml.find("<curve name=\"overall\">");
	const size_t one = several_xml.find("<curve name=\"1\">");
	const size_t ten = several_xml.find("<curve name=\"10\">");
	EXPECT_TRUE(overall != std::string::npos && overall < one && one < ten && ten != std::string::npos);
}

TEST(WorldNodeImagingTest, ReaderErrors)
{
	// Every required element, taken out in turn.
	const char* required[][2] = { { "int", "image_width" }, { "int", "image_height" }, { "real", "brightness" },
		{ "vec4", "background_colour" }, { "real", "flam3_gamma" }, { "real", "flam3_vibrancy" },
		{ "bool", "flam3_use_highlight_power" }, { "real", "flam3_highlight_power" }, { "real", "flam3_gamma_linear_threshold" } };
	for(const auto& r : required)
	{
		SCOPED_TRACE(r[1]);
		std::string params = required_params;
		// The closing quote belongs to the pattern: without it, flam3_gamma would also match the
		// start of flam3_gamma_linear_threshold.
		const size_t line_start = params.find("name=\"" + std::string(r[1]) + "\"");
		params.erase(params.rfind('\t', line_start), params.find('\n', line_start) + 1 - params.rfind('\t', line_start));
		WorldNodeImaging imaging;
		EXPECT_EQ(WorldTest::readError(imaging, "<imaging>\n" + params + "</imaging>"),
			"Missing " + std::string(r[0]) + " element '" + r[1] + "' (in element 'imaging', around line 1, column 1).");
	}

	// 16 and -1 are valid numbers outside 0 to 15 and get the range message with a position.
	// 'Overall' is not the keyword, since case matters, so it is taken for an index and fails in
	// the number conversion.
	const std::pair<std::string, std::string> curve_cases[] = {
		{ "16", "Invalid imaging curve name '16' (expected 'overall' or 0 to 15) (in element 'curve', around line 11, column 9)." },
		{ "-1", "Invalid imaging curve name '-1' (expected 'overall' or 0 to 15) (in element 'curve', around line 11, column 9)." },
		{ "Overall", "Failed to convert 'Overall' to an int." },
	};
	for(const auto& c : curve_cases)
	{
		SCOPED_TRACE(c.first);
		WorldNodeImaging imaging;
		EXPECT_EQ(WorldTest::readError(imaging, imagingXML("<curves>" + curveXML(c.first, "0 1", "0 1", "0 0", "0 0") + "</curves>")), c.second);
	}
}

TEST(WorldNodeImagingTest, NodeBuiltForAWorld)
{
	// Built by hand and not by the reader. Layers, quality, antialiasing mode and layer weights
	// are not set here but appear in the output, so the constructor provides them.
	WorldNodeImaging imaging("Imaging");
	imaging.image_width = new WorldNodeInt("image_width", 100);
	imaging.image_height = new WorldNodeInt("image_height", 50);
	imaging.image_aa_level = new WorldNodeInt("image_aa_level", 1);
	imaging.brightness = new WorldNodeReal("brightness", 2);
	imaging.background_colour = new WorldNodeVec4("background_colour", 0, 0, 0, 1);
	imaging.flam3_gamma = new WorldNodeReal("flam3_gamma", 4);
	imaging.flam3_vibrancy = new WorldNodeReal("flam3_vibrancy", 1);
	imaging.flam3_use_highlight_power = new WorldNodeBool("flam3_use_highlight_power", false);
	imaging.flam3_highlight_power = new WorldNodeReal("flam3_highlight_power", -1);
	imaging.flam3_gamma_linear_threshold = new WorldNodeReal("flam3_gamma_linear_threshold", 0);
	// There is no apply_bg_before_curves line: the field stays null in a node built this way,
	// while the reader would fill in false.
	EXPECT_EQ(WorldTest::writeNode(imaging),
		"<imaging name=\"Imaging\">\n"
		"\t<int name=\"image_width\">100</int>\n"
		"\t<int name=\"image_height\">50</int>\n"
		"\t<int name=\"image_aa_level\">1</int>\n"
		"\t<int name=\"image_layers\">1</int>\n"
		"\t<int name=\"image_quality\">0</int>\n"
		"\t<string name=\"antialiasing_mode\">strong</string>\n"
		"\t<real name=\"brightness\">2</real>\n"
		"\t<vec4 name=\"background_colour\">0 0 0 1</vec4>\n"
		"\t<real name=\"flam3_gamma\">4</real>\n"
		"\t<real name=\"flam3_vibrancy\">1</real>\n"
		"\t<bool name=\"flam3_use_highlight_power\">false</bool>\n"
		"\t<real name=\"flam3_highlight_power\">-1</real>\n"
		"\t<real name=\"flam3_gamma_linear_threshold\">0</real>\n"
		"\t<table name=\"layer_weights\">\n"
		"\t\t<values>1 1 1 1</values>\n"
		"\t</table>\n"
		"</imaging>\n");

	EXPECT_EQ(imaging.getType(), 7);
	EXPECT_EQ(WorldNodeImaging::TYPE_ID, 7);
	EXPECT_EQ(imaging.typeName(), "imaging");

	std::vector<WorldNode*> subtree;
	imaging.getSubtree(subtree);
	// The node itself, the overall curve and the 16 matrix curves: 1 + 1 + 16 = 18. The parameter
	// nodes are not listed.
	ASSERT_EQ(subtree.size(), 18u);
	EXPECT_EQ(subtree[1], imaging.overall_curve.getPointer());
	EXPECT_EQ(subtree[17], imaging.matrix_curves[15].getPointer());

	// The matrix curves' tables exist from construction on.
	EXPECT_FLOAT_EQ(imaging.matrix_curves[5]->evaluate(0.5f, false), 0.5f);
	EXPECT_FLOAT_EQ(imaging.matrix_curves[6]->evaluate(0.5f, false), 0.f);

	Reference<WorldNodeImaging> copy = imaging.clone().downcast<WorldNodeImaging>();
	EXPECT_EQ(WorldTest::writeNode(*copy), WorldTest::writeNode(imaging));
	// A field that is null in the original stays null in the clone and does not gain a default.
	EXPECT_TRUE(copy->apply_bg_before_curves.isNull());
	// Curve and parameter are changed in the copy; the original must keep 0.5 at the middle of its
	// identity curve and its width of 100.
	copy->matrix_curves[5]->knots[2].value = 0.7f;
	copy->image_width->value = 1;
	EXPECT_EQ(imaging.matrix_curves[5]->knots[2].value, 0.5f);
	EXPECT_EQ(imaging.image_width->value, 100);
	EXPECT_NE(copy->layer_weights.getPointer(), imaging.layer_weights.getPointer());
}

TEST(WorldNodeImagingTest, FileRoundTripIsByteIdentical)
{
	const std::string text = WorldTest::readDataFile("imaging_full.xml");
	WorldNodeImaging imaging;
	WorldTest::readNode(imaging, text);
	EXPECT_EQ(WorldTest::writeNode(imaging), text);
	EXPECT_EQ(imaging.name, "Imaging");
	EXPECT_EQ(imaging.image_layers->value, 2);
	// An exact comparison: the text has to carry enough digits for one third to come back as the
	// same double.
	EXPECT_EQ(imaging.mitchell_netravali_blur->value, 1.0 / 3.0);
	EXPECT_EQ(imaging.background_colour->values[2], 0.3);
	EXPECT_EQ(imaging.overall_curve->knots.size(), 3u);
	EXPECT_EQ(imaging.matrix_curves[5]->knots[2].value, 0.4f);
	EXPECT_EQ(imaging.matrix_curves[12]->knots[0].value, 0.1f);
	EXPECT_TRUE(passesZeroCurveTest(*imaging.matrix_curves[13]));
	// The clone goes through the same byte comparison, so a field that cloning dropped or changed
	// in the output would show.
	EXPECT_EQ(WorldTest::writeNode(*imaging.clone()), text);

	// Written one level deeper, as inside an IFS, every line gains one tab.
	std::string indented;
	for(size_t start = 0; start < text.size();)
	{
		// Each pass takes one line with its newline. The text has to end in a newline: without
		// one, find gives npos, npos + 1 is 0, and the loop would start over.
		const size_t end = text.find('\n', start) + 1;
		indented += "\t" + text.substr(start, end - start);
		start = end;
	}
	EXPECT_EQ(WorldTest::writeNode(imaging, 1), indented);
}

TEST(WorldNodeImagingTest, ParametersUnderAnotherTagCountAsAbsent)
{
	WorldNodeImaging imaging;
	// A parameter is found by tag and name together. Four entries have the right name under the
	// wrong tag, and the table has the right tag but a different name, layer_weight.
	WorldTest::readNode(imaging, imagingXML("<real name=\"image_aa_level\">3</real><int name=\"antialiasing_mode\">1</int>"
											"<table name=\"layer_weight\"><values>2</values></table>"
											"<real name=\"apply_bg_before_curves\">1</real><int name=\"mitchell_netravali_blur\">1</int>"));
	EXPECT_EQ(imaging.image_aa_level->value, 2);
	EXPECT_EQ(imaging.antialiasing_mode->value, "strong");
	// Four default weights, not the single 2 from the misnamed table.
	EXPECT_EQ(imaging.layer_weights->values.size(), 4u);
	EXPECT_FALSE(imaging.apply_bg_before_curves->value);
	EXPECT_TRUE(imaging.mitchell_netravali_blur.isNull());

	std::string params = required_params;
	const std::string real_brightness = "<real name=\"brightness\">3</real>";
	params.replace(params.find(real_brightness), real_brightness.size(), "<int name=\"brightness\">3</int>");
	WorldNodeImaging wrong_tag;
	// For a required parameter the wrong tag is an error, whereas the optional ones above fall
	// back to their default or to null.
	EXPECT_EQ(WorldTest::readError(wrong_tag, "<imaging>" + params + "</imaging>"),
		"Missing real element 'brightness' (in element 'imaging', around line 1, column 1).");

	// A curve without a name has no slot either.
	WorldNodeImaging unnamed;
	// Without a name attribute the name is empty, which is not the overall keyword, so it goes to
	// the number conversion and fails there.
	EXPECT_EQ(WorldTest::readError(unnamed, imagingXML("<curves><curve><table><values>0 1</values></table>"
														 "<table><values>0 1</values></table></curve></curves>")),
		"Failed to convert '' to an int.");
}

TEST(WorldNodeImagingTest, UpdateAnimationRebuildsTheCurveTables)
{
	WorldNodeImaging imaging;
	// The overall curve gets its table from the first update; the matrix curves have theirs from the start.
	EXPECT_TRUE(imaging.overall_curve->table.times.empty());
	// Five entries, because a diagonal curve starts as an identity with five knots.
	EXPECT_EQ(imaging.matrix_curves[0]->table.times.size(), 5u);

	WorldTest::readNode(imaging, imagingXML("<curves>" + curveXML("6", "0 1", "0.5 0.5", "1 1", "1 1") + "</curves>"));
	// Curve 6 has new knots but no table yet. Reading an imaging node by itself does not build
	// one, so updateAnimation has to run before evaluate.
	EXPECT_TRUE(imaging.matrix_curves[6]->table.times.empty());

	AnimationContext context;
	context.wrap_anim = true; // Tone curves are no time curves and never wrap.
	// The positions below lie beyond this length, so wrapping would show: 0.75 would become 0.25
	// and the identity curve would return that.
	context.anim_length = 0.5f;
	imaging.updateAnimation(context);
	EXPECT_FLOAT_EQ(imaging.overall_curve->evaluate(0.75f, true), 0.75f);
	// Both knots have the value 0.5, so the curve is flat and 0.2 gives 0.5. A default zero curve
	// would give 0, so the table must come from the knots that were read.
	EXPECT_FLOAT_EQ(imaging.matrix_curves[6]->evaluate(0.2f, true), 0.5f);
	EXPECT_FLOAT_EQ(imaging.matrix_curves[15]->evaluate(0.9f, true), 0.9f);
	EXPECT_FLOAT_EQ(imaging.matrix_curves[1]->evaluate(0.9f, true), 0.f);
}
