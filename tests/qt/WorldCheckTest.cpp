// Checking a loaded world against the transform library.

#include "qt/WorldCheck.h"
#include "AppWorlds.h"
#include "../utils/ScopedTempDir.h"
#include "utils/Exception.h"
#include "world/WorldDocument.h"
#include "world/WorldNodeIterator.h"
#include "world/WorldNodeReal.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace Nebulith;

namespace
{

// The definition of five puts log_ between five_a and five_b, so skipping that entry must not
// shift the place where five_b is inserted. Neither pre_gaussian nor spiral_of_doom is defined
// here, which the later tests rely on.
const char* const LIBRARY = R"(<?xml version="1.0" encoding="utf-8"?>
<library>
	<transform_def name="five">
		<node name="input_params">
			<real name="five">1</real>
			<real name="five_a">2.5</real>
			<real name="log_">7</real>
			<real name="five_b">-1</real>
			<real name="log_scale">4</real>
		</node>
		<node name="internal_params"><real name="w">0</real></node>
		<string name="virel_init_function">five_init_result(five)</string>
		<string name="virel_eval_function">p_in * w</string>
	</transform_def>
	<transform_def name="gaussian">
		<node name="input_params"><real name="gaussian">1</real></node>
		<node name="internal_params"><real name="w">0</real></node>
		<string name="virel_init_function">gaussian_init_result(gaussian)</string>
		<string name="virel_eval_function">p_in * w</string>
	</transform_def>
</library>
)";

struct Fixture
{
	// Declared before the registry, so the directory is destroyed after it. The constructor
	// likewise writes library.xml before the registry is built from that path.
	ScopedTempDir dir;
	TransformRegistryRef registry;
	Fixture()
	{
		AppWorlds::writeFile(dir.sub("library.xml"), LIBRARY);
		registry = new TransformRegistry(dir.sub("library.xml"));
	}
	// A world of one IFS whose only iterator has these variations.
	WorldNodeRootRef world(const std::vector<AppWorlds::Variation>& variations)
	{
		std::vector<AppWorlds::Iterator> its(1);
		its[0].variations = variations;
		return loadWorldFromText(AppWorlds::worldText({ AppWorlds::ifsText("Checked", its) }));
	}
};

// The casts are unchecked: the world must come from Fixture::world, whose first IFS has one
// iterator, and k must be below the number of variations passed there.
WorldNodeFlam3Variation& firstVariation(WorldNodeRoot& world, size_t k = 0)
{
	WorldNodeIterator& it = static_cast<WorldNodeIterator&>(*world.ifs_list[0]->iterators->children[0]);
	return static_cast<WorldNodeFlam3Variation&>(*it.transform->transforms->children[k]);
}

// Flattens the parameters in stored order, so one comparison covers names, values and positions.
// The cast requires each parameter to be a WorldNodeReal.
std::vector<std::pair<std::string, double>> params(const WorldNodeFlam3Variation& v)
{
	std::vector<std::pair<std::string, double>> out;
	for(const WorldNodeRef& p : v.params)
		out.emplace_back(p->name, static_cast<const WorldNodeReal&>(*p).value);
	return out;
}

// The check edits the world as well as printing, so call this before looking at parameters. An
// exception would skip the end of the capture, which is why the refusal test captures by hand.
std::string capturedCheck(WorldNodeRoot& world, const TransformRegistry& registry)
{
	testing::internal::CaptureStdout();
	checkWorld(world, registry);
	return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(WorldCheck, MissingParametersGoWhereTheDefinitionHasThem)
{
	Fixture f;
	// five_a and five_b are missing; the values of the others must stay with their names and positions.
	WorldNodeRootRef world = f.world({ { "five", { { "five", 0.75 }, { "log_scale", 9 } } } });
	const std::string out = capturedCheck(*world, *f.registry);
	// The file gave two parameters. five_a takes index 1 and five_b index 2, which pushes
	// log_scale from index 1 to 3 with its value 9 intact, not the default 4.
	EXPECT_EQ(params(firstVariation(*world)),
		(std::vector<std::pair<std::string, double>>{ { "five", 0.75 }, { "five_a", 2.5 }, { "five_b", -1 }, { "log_scale", 9 } }));
	EXPECT_EQ(out, "Warning: param 'five_a' not found in world file, using default value.\n"
		"Warning: param 'five_b' not found in world file, using default value.\n");

	// "log_" itself never counts as missing; log_scale does.
	WorldNodeRootRef bare = f.world({ { "five", {} } });
	EXPECT_EQ(capturedCheck(*bare, *f.registry),
		"Warning: param 'five' not found in world file, using default value.\n"
		"Warning: param 'five_a' not found in world file, using default value.\n"
		"Warning: param 'five_b' not found in world file, using default value.\n"
		"Warning: param 'log_scale' not found in world file, using default value.\n");
	// Four parameters come from five definition entries: log_ is neither reported nor added with
	// its default 7.
	EXPECT_EQ(params(firstVariation(*bare)),
		(std::vector<std::pair<std::string, double>>{ { "five", 1 }, { "five_a", 2.5 }, { "five_b", -1 }, { "log_scale", 4 } }));

	// A parameter the definition does not name is left alone.
	WorldNodeRootRef extra = f.world({ { "five", { { "five", 1 }, { "five_a", 3 }, { "five_b", 2 }, { "log_scale", 1 }, { "other", 5 } } } });
	EXPECT_EQ(capturedCheck(*extra, *f.registry), "");
	EXPECT_EQ(params(firstVariation(*extra)).back(), (std::pair<std::string, double>("other", 5)));
}

TEST(WorldCheck, PreGaussianBecomesGaussian)
{
	Fixture f;
	WorldNodeRootRef world = f.world({ { "pre_gaussian", { { "pre_gaussian", 0.3 } } }, { "five", { { "five", 1 }, { "five_a", 1 },
		{ "five_b", 1 }, { "log_scale", 1 }, { "pre_gaussian", 2 } } } });
	// No warning for the first variation means its parameter was matched under the new name; the
	// definition asks for gaussian, and the file supplied just pre_gaussian.
	EXPECT_EQ(capturedCheck(*world, *f.registry), "");
	EXPECT_EQ(firstVariation(*world, 0).variationName(), "gaussian");
	EXPECT_EQ(params(firstVariation(*world, 0)), (std::vector<std::pair<std::string, double>>{ { "gaussian", 0.3 } }));
	// The parameter keeps its name on a variation of another type.
	EXPECT_EQ(params(firstVariation(*world, 1)).back().first, "pre_gaussian");
}

TEST(WorldCheck, UnknownTransformIsRefused)
{
	Fixture f;
	// The unknown name comes second, so the check has to go past a valid variation to find it.
	WorldNodeRootRef world = f.world({ { "five", { { "five", 1 } } }, { "spiral_of_doom", { { "spiral_of_doom", 1 } } } });
	testing::internal::CaptureStdout();
	try
	{
		checkWorld(*world, *f.registry);
		// ADD_FAILURE records the failure without leaving the test, so the capture below is still
		// closed.
		ADD_FAILURE() << "no exception";
	}
	catch(Lumerin::Exception& e)
	{
		EXPECT_EQ(e.what(), "World file used unknown transform 'spiral_of_doom'");
	}
	// Reached on both paths. GoogleTest allows one stdout capture at a time, so one left open
	// would break the next test that captures; the text itself is dropped.
	testing::internal::GetCapturedStdout();
}
