/*
 * Checks how TransformRegistry reads a library file into two views of the same definitions, an
 * array in file order and a map by name, and which input it refuses. The content tests read a
 * fixed library from the test data, the failure tests mostly write small files with
 * writeTempLibrary, and the last test loads the library shipped with the program. Errors come out
 * of the constructor as exceptions, whose full message text is compared, so rewording a message in
 * the loader breaks these tests.
 */
#include "world/TransformRegistry.h"

#include "WorldTestUtils.h"
#include "../utils/ScopedTempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

using namespace Nebulith;

namespace
{

std::string dataPath(const std::string& name) { return std::string(NEBULITH_TEST_DATA_DIR) + "/world/" + name; }

// Writes a library holding the given definition elements into a private folder of this test process, removed with
// its files at exit.
std::string writeTempLibrary(const std::string& file_name, const std::string& defs)
{
	// One folder serves all calls, so a file name used twice overwrites the earlier file; callers
	// must pass distinct names.
	static const ScopedTempDir dir;
	const std::string path = dir.sub(file_name);
	std::ofstream file(path, std::ios::binary);
	file << "<library>\n" << defs << "</library>\n";
	return path;
}

std::vector<std::string> inputNames(const WorldNodeTransformDef& def)
{
	std::vector<std::string> names;
	for(const WorldNodeRef& p : def.input_params->children)
		names.push_back(p->name);
	return names;
}

const WorldNodeReal& inputParam(const WorldNodeTransformDef& def, size_t i)
{
	// The reference belongs to the definition's parameter list, so the registry must outlive it.
	// An index past the end throws from at().
	return *def.input_params->children.at(i).downcast<WorldNodeReal>();
}

} // namespace

TEST(TransformRegistryTest, DefinitionsInFileOrderAndByName)
{
	const TransformRegistry registry(dataPath("transform_library.xml"));

	// The real element before the first transform_def is skipped; the element of another tag after it is read
	// as a definition without a name.
	ASSERT_EQ(registry.definitions_in_file_order.size(), 4u);
	const std::vector<std::string> expected_order = { "swirl", "noted", "swirl", "" };
	for(size_t i = 0; i < expected_order.size(); ++i)
		EXPECT_EQ(registry.definitions_in_file_order[i]->name, expected_order[i]);

	// Of the two definitions named swirl the map holds the later one.
	ASSERT_EQ(registry.definitions_by_name.size(), 3u);
	std::vector<std::string> names_in_map;
	for(const auto& entry : registry.definitions_by_name)
		names_in_map.push_back(entry.first);
	// The comparison relies on the map being walked in key order, where the empty name sorts
	// first. Four definitions give three keys because swirl appears twice.
	EXPECT_EQ(names_in_map, (std::vector<std::string>{ "", "noted", "swirl" }));
	EXPECT_EQ(registry.find("swirl"), registry.definitions_in_file_order[2].getPointer());
	EXPECT_EQ(registry.find("noted"), registry.definitions_in_file_order[1].getPointer());
	// Lookup is case-sensitive, and an unknown name gives a null pointer, not an exception.
	EXPECT_EQ(registry.find("Swirl"), nullptr);
}

TEST(TransformRegistryTest, DefinitionContent)
{
	const TransformRegistry registry(dataPath("transform_library.xml"));
	// Taken by index because find("swirl") would give the later definition of that name, which has
	// no function texts.
	const WorldNodeTransformDef& swirl = *registry.definitions_in_file_order[0];

	// The comment inside input_params is skipped.
	EXPECT_EQ(inputNames(swirl), (std::vector<std::string>{ "swirl", "swirl_power", "swirlx" }));
	EXPECT_EQ(inputParam(swirl, 0).value, 1.0);
	// The sign is tested as well because isinf accepts either infinity; together the two lines
	// demand a range open at both ends.
	EXPECT_TRUE(std::isinf(inputParam(swirl, 0).minval) && inputParam(swirl, 0).minval < 0);
	EXPECT_TRUE(std::isinf(inputParam(swirl, 0).maxval) && inputParam(swirl, 0).maxval > 0);
	EXPECT_EQ(inputParam(swirl, 1).value, 0.5);
	EXPECT_EQ(inputParam(swirl, 1).minval, 0.0);
	EXPECT_EQ(inputParam(swirl, 1).maxval, 10.0);
	EXPECT_EQ(inputParam(swirl, 1).demoval, 2.0);

	// "Final scale" goes only to the input parameter named exactly like the definition and without notes.
	EXPECT_EQ(inputParam(swirl, 0).notes, "Final scale");
	EXPECT_EQ(inputParam(swirl, 1).notes, "How far it turns");
	EXPECT_EQ(inputParam(swirl, 2).notes, "");
	ASSERT_EQ(swirl.internal_params->numChildren(), 2u);
	EXPECT_EQ(swirl.internal_params->children[0]->name, "w");
	EXPECT_EQ(swirl.internal_params->children[1].downcast<WorldNodeReal>()->notes, "");
	const WorldNodeTransformDef& noted = *registry.find("noted");
	EXPECT_EQ(inputParam(noted, 0).notes, "Weight of the point");

	// Asserted before the values are read, since a definition may load with null texts, as the
	// later swirl does.
	ASSERT_TRUE(swirl.virel_init_function.nonNull() && swirl.virel_eval_function.nonNull());
	EXPECT_EQ(swirl.virel_init_function->value, "swirl_init_result(swirl, swirlx)");
	EXPECT_EQ(swirl.virel_eval_function->value, "p_in * w");
	EXPECT_EQ(swirl.numUnitRandoms(), 2);
	EXPECT_EQ(swirl.numGaussRandoms(), 1);
	EXPECT_EQ(noted.numUnitRandoms(), 0);
	EXPECT_EQ(noted.numGaussRandoms(), 0);
	EXPECT_EQ(noted.internal_params->numChildren(), 0u);

	// A definition without texts loads; one without parameter lists gets empty ones.
	const WorldNodeTransformDef& later_swirl = *registry.find("swirl");
	EXPECT_TRUE(later_swirl.virel_init_function.isNull());
	EXPECT_TRUE(later_swirl.virel_eval_function.isNull());
	const WorldNodeTransformDef& unnamed = *registry.find("");
	EXPECT_EQ(unnamed.input_params->numChildren(), 0u);
	EXPECT_EQ(unnamed.internal_params->numChildren(), 0u);
}

TEST(TransformRegistryTest, FindInputParamIsExact)
{
	const TransformRegistry registry(dataPath("transform_library.xml"));
	const WorldNodeTransformDef& swirl = *registry.definitions_in_file_order[0];
	ASSERT_TRUE(swirl.findInputParam("swirl_power").nonNull());
	EXPECT_EQ(swirl.findInputParam("swirl_power")->value, 0.5);
	EXPECT_TRUE(swirl.findInputParam("SWIRL_POWER").isNull());
	EXPECT_TRUE(swirl.findInputParam("w").isNull()); // Internal values are not input parameters.
}

TEST(TransformRegistryTest, DefinitionsAreNeitherClonedNorWritten)
{
	const TransformRegistry registry(dataPath("transform_library.xml"));
	WorldNodeTransformDef& swirl = *registry.definitions_in_file_order[0];
	EXPECT_TRUE(swirl.clone().isNull());
	EXPECT_EQ(WorldTest::writeNode(swirl), "");
	EXPECT_EQ(swirl.getType(), 22);
	EXPECT_EQ(swirl.typeName(), "transform_def");

	std::vector<WorldNode*> subtree;
	swirl.getSubtree(subtree);
	// The order is depth first with each parent before its children: the definition is 0, the
	// input list 1, its reals 2 to 4, the internal list 5 and its reals 6 and 7. The indices below
	// depend on these counts.
	ASSERT_EQ(subtree.size(), 8u); // Definition, input list and three reals, internal list and two reals.
	EXPECT_EQ(subtree[0], &swirl);
	EXPECT_EQ(subtree[1], swirl.input_params.getPointer());
	EXPECT_EQ(subtree[5], swirl.internal_params.getPointer());
}

TEST(TransformRegistryTest, LoadFailures)
{
	const std::string missing = dataPath("no_such_library.xml");
	EXPECT_EQ(WorldTest::thrownMessage([&]() { TransformRegistry r(missing); }),
		"XML parse error while parsing '" + missing + "': Failed to open file, line 0, col 0");

	const std::string malformed = dataPath("transform_library_malformed.xml");
	EXPECT_EQ(WorldTest::thrownMessage([&]() { TransformRegistry r(malformed); }),
		"XML parse error while parsing '" + malformed + "': Error reading end tag., line 5, col 5"); // TinyXML counts a tab to the next multiple of 4.

	// This file is well-formed XML, so it passes the parser and fails only when the number is
	// converted; that message holds the bad text but no path.
	const std::string bad_value = writeTempLibrary("bad_value.xml",
		"<transform_def name=\"a\"><node name=\"input_params\"><real name=\"a\">x1</real></node></transform_def>\n");
	EXPECT_EQ(WorldTest::thrownMessage([&]() { TransformRegistry r(bad_value); }), "Failed to convert 'x1' to a double.");
}

TEST(TransformRegistryTest, NamesThatGoIntoGeneratedSourceMustBeIdentifiers)
{
	struct Case
	{
		std::string def;
		std::string expected;
	};
	// Starts with the closing quote because it is appended straight after the rejected name.
	const std::string rule = "': a name must consist of letters, digits and '_' and not start with a digit.";
	// Each case breaks one rule. The real without a name attribute counts as having an empty name
	// and is refused, although the fixed library above loads a definition with an empty name. The
	// last case concerns a count, not a name, and its message also gives the element and position.
	const Case cases[] = {
		{ "<transform_def name=\"two words\"/>", "Invalid transform name 'two words" + rule },
		{ "<transform_def name=\"2d\"/>", "Invalid transform name '2d" + rule },
		{ "<transform_def name=\"x);evil(\"/>", "Invalid transform name 'x);evil(" + rule },
		{ "<transform_def name=\"a\"><node name=\"input_params\"><real name=\"a-b\">1</real></node></transform_def>",
			"Invalid parameter name 'a-b" + rule },
		{ "<transform_def name=\"a\"><node name=\"internal_params\"><real>0</real></node></transform_def>",
			"Invalid parameter name '" + rule },
		{ "<transform_def name=\"a\"><int name=\"num_unit_randoms\">-1</int></transform_def>",
			"Negative random number count in transform 'a' (in element 'transform_def', around line 2, column 1)." },
	};
	// Numbers the files so that each case gets its own in the shared folder.
	int i = 0;
	for(const Case& c : cases)
	{
		SCOPED_TRACE(c.def);
		const std::string path = writeTempLibrary("bad_names_" + std::to_string(i++) + ".xml", c.def + "\n");
		EXPECT_EQ(WorldTest::thrownMessage([&]() { TransformRegistry r(path); }), c.expected);
	}

	// The accepted counterpart: an underscore may come first, and digits may stand anywhere after
	// the first character.
	const std::string good = writeTempLibrary("good_names.xml",
		"<transform_def name=\"_curl2\"><node name=\"input_params\"><real name=\"curl_c1\">1</real></node></transform_def>\n");
	const TransformRegistry registry(good);
	EXPECT_NE(registry.find("_curl2"), nullptr);
}

TEST(TransformRegistryTest, ShippedLibrary)
{
	const TransformRegistry registry(std::string(NEBULITH_SOURCE_DIR) + "/data/standard_transforms.xml");
	// Also guards the call of front() at the end, which needs at least one definition.
	ASSERT_GT(registry.numDefinitions(), 0u);

	// Definitions that import, the generators and the device natives rely on.
	const char* required[] = { "linear", "spherical", "bubble", "radial_gaussian", "curl", "horseshoe", "eyefish",
		"sinusoidal", "waves2", "coth_spiral", "mobius", "pre_blur", "crackle", "crackle_old" };
	for(const char* name : required)
	{
		SCOPED_TRACE(name);
		const WorldNodeTransformDef* def = registry.find(name);
		// Must stop the test here, because the lines below dereference the pointer.
		ASSERT_NE(def, nullptr);
		EXPECT_TRUE(def->virel_init_function.nonNull());
		EXPECT_TRUE(def->virel_eval_function.nonNull());
		// Expects the weight under the definition's own name. A definition whose weight is spelled
		// otherwise, as log has log_, could not be added to this list as it stands.
		ASSERT_TRUE(def->findInputParam(name).nonNull());
		EXPECT_FALSE(def->findInputParam(name)->notes.empty()); // Its own notes or "Final scale".
	}
	// The whole list is compared, so a parameter added, renamed or moved fails here, not only a
	// missing one.
	EXPECT_EQ(inputNames(*registry.find("mobius")),
		(std::vector<std::string>{ "mobius", "Re_A", "Im_A", "Re_B", "Im_B", "Re_C", "Im_C", "Re_D", "Im_D" }));
	EXPECT_TRUE(registry.find("curl")->findInputParam("curl_c1").nonNull());
	EXPECT_EQ(registry.find("linear")->findInputParam("linear")->notes, "Final scale");

	// File order: the map and the array hold the same definitions when no name repeats.
	EXPECT_EQ(registry.definitions_by_name.size(), registry.numDefinitions());
	EXPECT_EQ(registry.definitions_in_file_order.front()->name, "linear");
}
