/*
 * Covers the shader node's default values, its XML form and its errors. The reader assigns
 * children to fields by position, while the writer uses fixed tags, so a round trip normalises
 * tags but keeps names. Copies and round trips are compared through their written text.
 */
#include "world/WorldNodeFlam3Shader.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

using namespace Nebulith;

TEST(WorldNodeFlam3ShaderTest, FreshShader)
{
	WorldNodeFlam3Shader shader("Shader");
	EXPECT_EQ(shader.getType(), 24);
	EXPECT_EQ(shader.typeName(), "shader");
	EXPECT_EQ(WorldTest::writeNode(shader),
		"<flam3_shader name=\"Shader\">\n"
		"\t<real name=\"palette_index\">0</real>\n"
		"\t<real name=\"blend_speed\">0.5</real>\n"
		"\t<real name=\"opacity\">1</real>\n"
		"\t<table name=\"layer_weights\">\n"
		"\t\t<values>1 1 1 1</values>\n"
		"\t</table>\n"
		"</flam3_shader>\n");
	std::vector<WorldNode*> subtree;
	shader.getSubtree(subtree);
	// The order is the shader itself, then its fields in the order they are written.
	EXPECT_EQ(subtree, (std::vector<WorldNode*>{ &shader, shader.palette_index.getPointer(), shader.blend_speed.getPointer(),
						   shader.opacity.getPointer(), shader.layer_weights.getPointer() }));
}

TEST(WorldNodeFlam3ShaderTest, ReaderTakesChildrenByPosition)
{
	// Other names and tags still fill the fields in document order; the nodes keep the names from the file.
	WorldNodeFlam3Shader shader;
	// The int element in second place is read as the real blend_speed, 3.0. There is no fourth
	// child, so the layer weights are four ones.
	WorldTest::readNode(shader, "<flam3_shader><real name=\"a\">0.25</real><!-- c --><int name=\"b\">3</int>"
								"<real name=\"c\">0.5</real></flam3_shader>");
	EXPECT_EQ(shader.palette_index->name, "a");
	EXPECT_EQ(shader.palette_index->value, 0.25);
	EXPECT_EQ(shader.blend_speed->name, "b");
	EXPECT_EQ(shader.blend_speed->value, 3.0);
	EXPECT_EQ(shader.opacity->value, 0.5);
	EXPECT_EQ(shader.layer_weights->values, (std::vector<float>{ 1, 1, 1, 1 }));
	const std::string xml = WorldTest::writeNode(shader);
	EXPECT_NE(xml.find("<table name=\"layer_weights\">"), std::string::npos);

	// Four children read and written give the same four elements.
	WorldNodeFlam3Shader four;
	// Two weights are accepted, so the count is not fixed at four, and the fifth element is
	// ignored.
	WorldTest::readNode(four, "<flam3_shader name=\"s\">\n<real name=\"palette_index\">0.1</real>\n<real name=\"blend_speed\">0.2</real>\n"
							  "<real name=\"opacity\">0.3</real>\n<table name=\"layer_weights\"><values>2 3</values></table>\n"
							  "<real name=\"ignored\">9</real></flam3_shader>");
	EXPECT_EQ(four.layer_weights->values, (std::vector<float>{ 2, 3 }));
	WorldNodeFlam3Shader again;
	WorldTest::readNode(again, WorldTest::writeNode(four));
	EXPECT_EQ(WorldTest::writeNode(again), WorldTest::writeNode(four));

	Reference<WorldNodeFlam3Shader> copy = four.clone().downcast<WorldNodeFlam3Shader>();
	EXPECT_EQ(WorldTest::writeNode(*copy), WorldTest::writeNode(four));
	copy->opacity->value = 0;
	EXPECT_EQ(four.opacity->value, 0.3);
}

TEST(WorldNodeFlam3ShaderTest, TooFewChildren)
{
	WorldNodeFlam3Shader shader;
	// The error names all three required fields, whichever is missing.
	EXPECT_EQ(WorldTest::readError(shader, "<flam3_shader><real name=\"a\">0</real><real name=\"b\">0</real></flam3_shader>"),
		"Missing palette_index, blend_speed or opacity element (in element 'flam3_shader', around line 1, column 1).");
	// Three children pass the count check, so the failure comes from converting the first one's
	// text.
	EXPECT_EQ(WorldTest::readError(shader, "<flam3_shader><real>x</real><real/><real/></flam3_shader>"),
		"Failed to convert 'x' to a double.");
}
