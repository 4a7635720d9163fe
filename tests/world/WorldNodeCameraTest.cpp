/*
 * Exercises the camera node from XML to emitted OpenCL code. The helpers build one standard camera
 * in memory, and the tests write it, read it back, clone it and compare texts, so the writer
 * serves as the equality check. Reading is also tried on older element forms and on incomplete
 * input, with exact error messages. Emission runs the camera through a source builder, once with
 * text and once without, and expects the same bookkeeping from both runs.
 */
#include "world/WorldNodeCamera.h"

#include "world/OpenCLSourceBuilder.h"
#include "world/TransformRegistry.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

using namespace Nebulith;

namespace
{

// The registry is loaded on the first call and then shared; the static reference keeps it alive,
// so the raw pointer stays usable for each builder in these tests.
TransformRegistry* testLibrary()
{
	static const TransformRegistryRef registry =
		new TransformRegistry(std::string(NEBULITH_TEST_DATA_DIR) + "/world/variation_library.xml");
	return registry.getPointer();
}

// Gives a new camera on each call, so a test may change its nodes freely. Without the flag no
// viewing transform is set, which is the case where the writer leaves that element out.
Reference<WorldNodeCamera> makeCamera(bool with_viewing_transform)
{
	Reference<WorldNodeCamera> camera = new WorldNodeCamera("Camera");
	camera->pos = new WorldNodeVec2("pos", 0.5, -1);
	camera->rotate = new WorldNodeReal("rotate", 30);
	camera->sensor_width = new WorldNodeReal("sensor_width", 4);
	if(with_viewing_transform)
	{
		camera->viewing_transform = new WorldNodeFlam3Transform("Final");
		Reference<WorldNodeFlam3Variation> v = new WorldNodeFlam3Variation("v");
		v->variation_name = new WorldNodeString("variation_name", "linear");
		v->params.push_back(new WorldNodeReal("linear", 1));
		camera->viewing_transform->transforms->addChild(v);
	}
	return camera;
}

// These 55 characters follow the 8 of "<camera>" in the error cases, which is why the next element
// is reported at column 64. Changing this text shifts the expected columns.
const std::string pos_rotate = "<vec2 name=\"pos\">1 2</vec2><real name=\"rotate\">0</real>";

} // namespace

TEST(WorldNodeCameraTest, WriteReadAndClone)
{
	Reference<WorldNodeCamera> camera = makeCamera(true);
	camera->pos->setValueAtTime(2, 3, 1.f); // Animated: the curve is written and read back.
	const std::string xml = WorldTest::writeNode(*camera);
	EXPECT_EQ(xml.substr(0, xml.find('\n')), "<camera name=\"Camera\">");

	WorldNodeCamera read;
	WorldTest::readNode(read, xml);
	EXPECT_EQ(WorldTest::writeNode(read), xml);
	// No scale element was in the text, and -1 marks that.
	EXPECT_EQ(read.legacy_scale, -1.0);
	ASSERT_TRUE(read.viewing_transform.nonNull());
	EXPECT_TRUE(read.pos->val_curve.nonNull());

	// The name attribute is written also for an empty name.
	Reference<WorldNodeCamera> unnamed = makeCamera(false);
	unnamed->name = "";
	const std::string unnamed_xml = WorldTest::writeNode(*unnamed);
	EXPECT_EQ(unnamed_xml,
		"<camera name=\"\">\n\t<vec2 name=\"pos\">0.5 -1</vec2>\n\t<real name=\"rotate\">30</real>\n"
		"\t<real name=\"sensor_width\">4</real>\n</camera>\n");
	WorldNodeCamera unnamed_read;
	WorldTest::readNode(unnamed_read, unnamed_xml);
	EXPECT_TRUE(unnamed_read.viewing_transform.isNull());

	Reference<WorldNodeCamera> copy = camera->clone().downcast<WorldNodeCamera>();
	EXPECT_EQ(WorldTest::writeNode(*copy), xml);
	copy->rotate->value = 1;
	// The copy's rotate was changed above; the original keeping 30 shows that the child nodes are
	// cloned, not shared.
	EXPECT_EQ(camera->rotate->value, 30);
	EXPECT_NE(copy->viewing_transform.getPointer(), camera->viewing_transform.getPointer());

	std::vector<WorldNode*> subtree;
	camera->getSubtree(subtree);
	// Only a lower bound, because the viewing transform adds its own nodes behind index 4. The
	// assertion also guards the indexing below.
	ASSERT_GE(subtree.size(), 5u);
	EXPECT_EQ(subtree[1], camera->pos.getPointer());
	EXPECT_EQ(subtree[2], camera->rotate.getPointer());
	EXPECT_EQ(subtree[3], camera->sensor_width.getPointer());
	EXPECT_EQ(subtree[4], camera->viewing_transform.getPointer());
}

TEST(WorldNodeCameraTest, OlderForms)
{
	WorldNodeCamera camera;
	// The first pos wins even as a vec4, giving 1 and 2 and dropping the rest, so 7 7 is ignored.
	// A vec2 rotate gives its first number, 30. With a scale present, the sensor_width of 9 is not
	// taken.
	WorldTest::readNode(camera, "<camera name=\"c\"><vec4 name=\"pos\">1 2 3 4</vec4><vec2 name=\"pos\">7 7</vec2>"
								"<vec2 name=\"rotate\">30 5</vec2><real name=\"scale\">2</real>"
								"<real name=\"sensor_width\">9</real></camera>");
	EXPECT_EQ(camera.pos->x, 1.0);
	EXPECT_EQ(camera.pos->y, 2.0);
	EXPECT_TRUE(camera.pos->val_curve.isNull());
	EXPECT_EQ(camera.pos->name, "pos");
	EXPECT_EQ(camera.rotate->value, 30.0);
	EXPECT_EQ(camera.rotate->name, "rotate");
	// The scale is left for the IFS reader, which turns it into sensor_width.
	EXPECT_EQ(camera.legacy_scale, 2.0);
	EXPECT_TRUE(camera.sensor_width.isNull());
	std::vector<WorldNode*> subtree;
	camera.getSubtree(subtree);
	// The camera, pos and rotate: the null sensor_width and viewing transform add no entry.
	EXPECT_EQ(subtree.size(), 3u);
}

TEST(WorldNodeCameraTest, ReaderErrors)
{
	const std::pair<std::string, std::string> cases[] = {
		{ "<camera><real name=\"rotate\">0</real><real name=\"sensor_width\">1</real></camera>",
			"Missing vec2 element 'pos' (in element 'camera', around line 1, column 1)." },
		{ "<camera><vec2 name=\"pos\">1 2</vec2><real name=\"sensor_width\">1</real></camera>",
			"Missing real element 'rotate' (in element 'camera', around line 1, column 1)." },
		{ "<camera>" + pos_rotate + "</camera>", "Missing real element 'sensor_width' (in element 'camera', around line 1, column 1)." },
		// -1 would mean "no scale" and 0 gives no width: neither is a scale.
		{ "<camera>" + pos_rotate + "<real name=\"scale\">-1</real></camera>",
			"Invalid camera scale -1 (in element 'real', around line 1, column 64)." },
		{ "<camera>" + pos_rotate + "<real name=\"scale\">0</real></camera>",
			"Invalid camera scale 0 (in element 'real', around line 1, column 64)." },
		{ "<camera>" + pos_rotate + "<real name=\"sensor_width\">1</real><flam3_transform/></camera>",
			"Missing affine2 element (pre affine) (in element 'flam3_transform', around line 1, column 98)." },
	};
	for(const auto& c : cases)
	{
		SCOPED_TRACE(c.first);
		WorldNodeCamera camera;
		EXPECT_EQ(WorldTest::readError(camera, c.first), c.second);
	}
}

TEST(WorldNodeCameraTest, EmissionMatchesTheGoldenTexts)
{
	// Pairs a camera variant and a precision with the file holding the expected source.
	struct Case
	{
		bool viewing_transform;
		bool use_double;
		const char* golden;
	};
	const Case cases[] = {
		{ false, false, "camera_float.cl" },
		{ true, true, "camera_with_viewing_transform_double.cl" },
	};
	for(const Case& c : cases)
	{
		SCOPED_TRACE(c.golden);
		OpenCLSourceBuilder builder(testLibrary(), c.use_double, true);
		Reference<WorldNodeCamera> camera = makeCamera(c.viewing_transform);
		EXPECT_EQ(camera->emitOpenCLCode(builder), "applyCameraTransform");
		EXPECT_EQ(builder.source, WorldTest::readDataFile(c.golden));

		// Without text the parameters still take their static slots.
		OpenCLSourceBuilder off(testLibrary(), c.use_double, false);
		// A second, equal camera is emitted here, so the comparisons below depend on makeCamera
		// giving the same values each time.
		EXPECT_EQ(makeCamera(c.viewing_transform)->emitOpenCLCode(off), "applyCameraTransform");
		EXPECT_EQ(off.source, "");
		EXPECT_EQ(off.static_float_values, builder.static_float_values);
		EXPECT_EQ(off.function_counter, builder.function_counter);
		EXPECT_EQ(off.dynamic_float_counter, builder.dynamic_float_counter);
	}
}
