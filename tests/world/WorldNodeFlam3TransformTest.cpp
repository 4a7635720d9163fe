/*
 * Tests the flam3 transform node, which holds a pre affine, an optional post affine and three
 * lists of variations. The helpers build it in memory or as XML fragments, and the tests send it
 * through writing, reading, cloning and subtree collection, comparing written texts. The last
 * tests emit OpenCL code: the parts take function numbers from the builder first and the transform
 * takes the next one, so the expected names depend on how many parts were emitted before it.
 */
#include "world/WorldNodeFlam3Transform.h"

#include "world/OpenCLSourceBuilder.h"
#include "world/TransformRegistry.h"
#include "world/WorldNodeReal.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Nebulith;

namespace
{

// Loaded once and owned by the static reference; the builders only receive the raw pointer.
TransformRegistry* testLibrary()
{
	static const TransformRegistryRef registry =
		new TransformRegistry(std::string(NEBULITH_TEST_DATA_DIR) + "/world/variation_library.xml");
	return registry.getPointer();
}

// The definition name is set twice, as the node's own name and as the variation_name string. The
// parameters keep the order in which they are passed.
Reference<WorldNodeFlam3Variation> makeVariation(const std::string& def_name, const std::vector<std::pair<std::string, double>>& params)
{
	Reference<WorldNodeFlam3Variation> v = new WorldNodeFlam3Variation(def_name);
	v->variation_name = new WorldNodeString("variation_name", def_name);
	for(const auto& p : params)
		v->params.push_back(new WorldNodeReal(p.first, p.second));
	return v;
}

// A pre affine, a post affine, one pre variation, two main variations and one post variation.
Reference<WorldNodeFlam3Transform> fullTransform()
{
	Reference<WorldNodeFlam3Transform> t = new WorldNodeFlam3Transform("Iterator 1 transform");
	// A new transform has no post affine, so it must be created before its offset can be set.
	t->post_affine = new WorldNodeAffine2("Post affine");
	t->post_affine->offset->x = 0.25;
	t->pre_transforms->addChild(makeVariation("linear", { { "linear", 2 } }));
	t->transforms->addChild(makeVariation("linear", { { "linear", 0.5 } }));
	t->transforms->addChild(makeVariation("jitter", { { "jitter", 0.5 }, { "jitter_amount", 0.1 } }));
	t->post_transforms->addChild(makeVariation("noinit", { { "noinit", 1 } }));
	return t;
}

// The text of an untouched, unnamed transform. Its affine has unit axes at 0 and 90 degrees and no
// offset, and neither element has a name attribute because both names are empty.
const char* const minimal_xml =
	"<flam3_transform>\n"
	"\t<affine2>\n"
	"\t\t<real name=\"x_axis_angle\">0</real>\n"
	"\t\t<real name=\"x_axis_length\">1</real>\n"
	"\t\t<real name=\"y_axis_angle\">90</real>\n"
	"\t\t<real name=\"y_axis_length\">1</real>\n"
	"\t\t<vec2 name=\"offset\">0 0</vec2>\n"
	"\t</affine2>\n"
	"</flam3_transform>\n";

// The angle is cut to a whole number for the text, so pass whole degrees.
std::string affineXML(double x_axis_angle)
{
	return "<affine2><real name=\"x_axis_angle\">" + std::to_string((int)x_axis_angle) +
		   "</real><real name=\"x_axis_length\">1</real><real name=\"y_axis_angle\">90</real>"
		   "<real name=\"y_axis_length\">1</real><vec2 name=\"offset\">0 0</vec2></affine2>";
}

// The tag is separate from the definition name because the reader is tested with different tags.
// No parameters are included; reading does not ask for them.
std::string variationXML(const char* tag, const char* def_name)
{
	return std::string("<") + tag + "><string name=\"variation_name\">" + def_name + "</string></" + tag + ">";
}

} // namespace

TEST(WorldNodeFlam3TransformTest, Construction)
{
	WorldNodeFlam3Transform unnamed;
	EXPECT_EQ(unnamed.name, "");
	// The pre affine is named only when the transform is, which is why the minimal text has a bare
	// affine2 tag.
	EXPECT_EQ(unnamed.pre_affine->name, "");
	WorldNodeFlam3Transform named("T");
	EXPECT_EQ(named.pre_affine->name, "Pre affine");
	EXPECT_TRUE(named.post_affine.isNull());
	EXPECT_EQ(named.pre_transforms->name, "pre_transforms");
	EXPECT_EQ(named.transforms->name, "transforms");
	EXPECT_EQ(named.post_transforms->name, "post_transforms");
	EXPECT_EQ(named.getType(), 11);
	EXPECT_EQ(named.typeName(), "flam3_transform");
}

TEST(WorldNodeFlam3TransformTest, WriteReadAndClone)
{
	// Empty lists are not written; reading that element gives three empty lists and no post affine.
	WorldNodeFlam3Transform empty;
	EXPECT_EQ(WorldTest::writeNode(empty), minimal_xml);
	WorldNodeFlam3Transform empty_read;
	WorldTest::readNode(empty_read, minimal_xml);
	EXPECT_TRUE(empty_read.post_affine.isNull());
	// Counts cannot be negative, so a sum of 0 means that each list is empty.
	EXPECT_EQ(empty_read.pre_transforms->numChildren() + empty_read.transforms->numChildren() +
				  empty_read.post_transforms->numChildren(), 0u);

	Reference<WorldNodeFlam3Transform> full = fullTransform();
	const std::string full_xml = WorldTest::writeNode(*full);
	WorldNodeFlam3Transform full_read;
	WorldTest::readNode(full_read, full_xml);
	EXPECT_EQ(WorldTest::writeNode(full_read), full_xml);
	ASSERT_TRUE(full_read.post_affine.nonNull());
	EXPECT_EQ(full_read.post_affine->name, "Post affine");
	EXPECT_EQ(full_read.transforms->numChildren(), 2u);
	// Reading must also set the parent link, which the written text cannot show.
	EXPECT_EQ(full_read.transforms->children[1]->parent, full_read.transforms.getPointer());

	Reference<WorldNodeFlam3Transform> copy = full->clone().downcast<WorldNodeFlam3Transform>();
	EXPECT_EQ(WorldTest::writeNode(*copy), full_xml);
	// Equal text alone would also pass with shared nodes, so the pointers are compared too.
	EXPECT_NE(copy->post_affine.getPointer(), full->post_affine.getPointer());
	EXPECT_NE(copy->transforms->children[0].getPointer(), full->transforms->children[0].getPointer());
	EXPECT_TRUE(empty.clone().downcast<WorldNodeFlam3Transform>()->post_affine.isNull());
}

TEST(WorldNodeFlam3TransformTest, ReaderTakesElementsByPosition)
{
	// The content goes inside a transform element; the other fields say whether a post affine
	// results and how many variations land in each list.
	struct Case
	{
		std::string content;
		bool post_affine;
		size_t pre, main, post;
	};
	// In the third case transforms is found first, so the pre_transforms node behind it is passed
	// over and the counts are 0, 1, 0. In the last one the leading real is skipped, but the
	// element tagged other follows the first variation and counts, giving 2.
	const Case cases[] = {
		// An affine2 directly after the first is the post affine; one further on is ignored.
		{ affineXML(0) + "<!-- c -->" + affineXML(30), true, 0, 0, 0 },
		{ affineXML(0) + "<real name=\"x\">1</real>" + affineXML(30), false, 0, 0, 0 },
		// The lists only in the order pre_transforms, transforms, post_transforms.
		{ affineXML(0) + "<node name=\"transforms\">" + variationXML("flam3_variation", "linear") + "</node>" +
			  "<node name=\"pre_transforms\">" + variationXML("flam3_variation", "linear") + "</node>",
			false, 0, 1, 0 },
		{ affineXML(0) + "<node name=\"pre_transforms\">" + variationXML("flam3_variation", "linear") + "</node>" +
			  "<node name=\"post_transforms\">" + variationXML("flam3_variation", "linear") +
			  variationXML("flam3_variation", "jitter") + "</node>",
			false, 1, 0, 2 },
		// Older files tag the variations `transform`; from the first one on every sibling element is a variation.
		{ affineXML(0) + "<node name=\"transforms\"><real name=\"r\">1</real>" + variationXML("transform", "linear") +
			  variationXML("other", "jitter") + "</node>",
			false, 0, 2, 0 },
	};
	for(const Case& c : cases)
	{
		SCOPED_TRACE(c.content);
		WorldNodeFlam3Transform t;
		WorldTest::readNode(t, "<flam3_transform name=\"T\">" + c.content + "</flam3_transform>");
		EXPECT_EQ(t.name, "T");
		EXPECT_EQ(t.post_affine.nonNull(), c.post_affine);
		EXPECT_EQ(t.pre_transforms->numChildren(), c.pre);
		EXPECT_EQ(t.transforms->numChildren(), c.main);
		EXPECT_EQ(t.post_transforms->numChildren(), c.post);
	}

	WorldNodeFlam3Transform t;
	// The pre affine is the one part the reader insists on; the other cases do without a post
	// affine or lists.
	EXPECT_EQ(WorldTest::readError(t, "<flam3_transform>\n\t<node name=\"transforms\"/>\n</flam3_transform>"),
		"Missing affine2 element (pre affine) (in element 'flam3_transform', around line 1, column 1).");
}

TEST(WorldNodeFlam3TransformTest, Subtree)
{
	Reference<WorldNodeFlam3Transform> t = fullTransform();
	std::vector<WorldNode*> subtree;
	t->getSubtree(subtree);
	ASSERT_GE(subtree.size(), 3u);
	EXPECT_EQ(subtree[0], t.getPointer());
	EXPECT_EQ(subtree[1], t->pre_affine.getPointer());
	EXPECT_EQ(subtree[2], t->post_affine.getPointer());
	EXPECT_EQ(subtree[3], t->pre_transforms.getPointer());
	// The post variation comes last in the subtree, followed by its name string and its one
	// parameter, so it sits three places from the end.
	EXPECT_EQ(t->subtreeIndexOf(t->post_transforms->children[0].getPointer()), (int32_t)subtree.size() - 3);
}

TEST(WorldNodeFlam3TransformTest, EmissionMatchesTheGoldenText)
{
	OpenCLSourceBuilder builder(testLibrary(), false, true);
	Reference<WorldNodeFlam3Transform> t = fullTransform();
	// Pre affine 0, post affine 1, variations 2 to 5, the transform itself 6.
	EXPECT_EQ(t->emitOpenCLCode(builder), "flam3_transform_6");
	EXPECT_EQ(builder.source, WorldTest::readDataFile("flam3_transform_float.cl"));
	// Numbers 0 to 6 have been handed out, and the counter holds the next free one.
	EXPECT_EQ(builder.function_counter, 7u);

	// With text off: the same name, numbers and slots.
	OpenCLSourceBuilder off(testLibrary(), false, false);
	// Turning text off must not change numbering or slots, otherwise values collected this way
	// would not fit source emitted with text on.
	EXPECT_EQ(fullTransform()->emitOpenCLCode(off), "flam3_transform_6");
	EXPECT_EQ(off.source, "");
	EXPECT_EQ(off.function_counter, builder.function_counter);
	EXPECT_EQ(off.dynamic_float_counter, builder.dynamic_float_counter);
	EXPECT_EQ(off.static_float_values, builder.static_float_values);
	EXPECT_EQ(off.init_function_names, builder.init_function_names);
}

TEST(WorldNodeFlam3TransformTest, EmissionWithoutMainVariationsOrWithAMissingDefinition)
{
	// No main variations: the point becomes zero after the pre variations.
	OpenCLSourceBuilder builder(testLibrary(), false, true);
	WorldNodeFlam3Transform t("T");
	t.pre_transforms->addChild(makeVariation("noinit", { { "noinit", 1 } }));
	// The pre affine takes 0 and the pre variation 1, which leaves 2 for the transform.
	EXPECT_EQ(t.emitOpenCLCode(builder), "flam3_transform_2");
	const std::string args = getKernelArgList();
	// Cuts away the functions emitted before the transform's own. If the name were not found,
	// substr would throw and the test would fail here.
	const std::string tail = builder.source.substr(builder.source.find("vec2r flam3_transform_2("));
	// The y coordinate is negated on entry and again on return, so everything between works on the
	// flipped point.
	EXPECT_EQ(tail,
		"vec2r flam3_transform_2(const vec2r p_in, " + getKernelParamDeclaration() + ")\n"
		"{\n"
		"\tconst vec2r p_yflip = (vec2r)(p_in.x, -p_in.y);\n"
		"\tconst vec2r p_affine = affine2_eval_0(p_yflip, " + args + ");\n"
		"\tvec2r p_result = p_affine;\n"
		"\tp_result = noinit_eval_1(p_result, " + args + ");\n"
		"\tp_result = 0;\n"
		"\treturn (vec2r)(p_result.x, -p_result.y);\n"
		"}\n");

	// A variation whose definition is missing: a console line, and the transform still calls its empty name.
	OpenCLSourceBuilder missing_builder(testLibrary(), false, true);
	WorldNodeFlam3Transform missing("M");
	missing.transforms->addChild(makeVariation("nowhere", { { "nowhere", 1 } }));
	// Capturing has to start before the emission, since the message is printed while it runs.
	testing::internal::CaptureStdout();
	// The pre affine has number 0 and the transform gets 1, so the variation that was not found
	// used up no number.
	EXPECT_EQ(missing.emitOpenCLCode(missing_builder), "flam3_transform_1");
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "error: could not find required transform 'nowhere'.\n");
	EXPECT_EQ(missing_builder.source, WorldTest::readDataFile("flam3_transform_missing_variation.cl"));
}
