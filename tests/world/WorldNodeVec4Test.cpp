/*
 * Covers the node of four doubles: parsing, failures, writing and cloning. The helper copies the
 * array into a vector so that all four can be compared at once.
 */
#include "world/WorldNodeVec4.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Nebulith;
using WorldTest::readError;
using WorldTest::readNode;
using WorldTest::writeNode;

namespace
{

std::vector<double> values(const WorldNodeVec4& v) { return std::vector<double>(v.values, v.values + 4); }

} // namespace

TEST(WorldNodeVec4Test, ReadsFourNumbers)
{
	WorldNodeVec4 vec("v", 0, 0, 0, 0);
	// Blank, tab and line feed all separate numbers, and the f suffix is accepted.
	readNode(vec, "<vec4 name=\"background_colour\">0.1 0.1\t0.1\n1f</vec4>");
	EXPECT_EQ((std::vector<double>{0.1, 0.1, 0.1, 1.0}), values(vec));
	EXPECT_EQ("background_colour", vec.name);
}

TEST(WorldNodeVec4Test, MalformedTextsFailAfterStoringWhatWasRead)
{
	WorldNodeVec4 vec("v", 9, 9, 9, 9);
	EXPECT_EQ("Failed to parse vec4 from '1 2 3'. (in element 'vec4', around line 1, column 1)", readError(vec, "<vec4>1 2 3</vec4>"));
	// Each number is stored as it is read, so the missing fourth leaves the old 9.
	EXPECT_EQ((std::vector<double>{1, 2, 3, 9}), values(vec));
	EXPECT_EQ("Failed to parse vec4 from '5 6 7 8 9'. (in element 'vec4', around line 1, column 1)",
		readError(vec, "<vec4>5 6 7 8 9</vec4>"));
	// The first four are stored before the surplus 9 makes the read fail.
	EXPECT_EQ((std::vector<double>{5, 6, 7, 8}), values(vec));
	EXPECT_EQ("Failed to parse vec4 from elem. (in element 'vec4', around line 1, column 1)", readError(vec, "<vec4/>"));
}

TEST(WorldNodeVec4Test, WritesTheNameOnlyWhenNotEmpty)
{
	EXPECT_EQ("\t<vec4 name=\"background_colour\">0.1 0.1 0.1 1</vec4>\n",
		writeNode(WorldNodeVec4("background_colour", 0.1, 0.1, 0.1, 1), 1));
	// An empty name drops the attribute, and negative zero is written as plain 0.
	EXPECT_EQ("<vec4>-1 Inf NaN 0</vec4>\n", writeNode(WorldNodeVec4("", -1, INFINITY, NAN, -0.0)));
}

TEST(WorldNodeVec4Test, CloneCopiesTheValues)
{
	WorldNodeVec4 vec("v", 1, 2, 3, 4);
	WorldNodeVec4Ref copy = vec.clone().downcast<WorldNodeVec4>();
	EXPECT_EQ(values(vec), values(*copy));
	EXPECT_EQ(WORLD_NODE_VEC4_TYPE, copy->getType());
}
