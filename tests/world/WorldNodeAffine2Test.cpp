/*
 * Exercises the affine node through its XML form, its clone, its animation calls and its generated
 * OpenCL code. The text tests feed small hand-built elements to readNode or readError and compare
 * values or exact messages, while writeNode serves to compare whole nodes. The animation and
 * emission tests instead look directly at curve knots and at the builder's counters, so they
 * depend on how many knots and slots each parameter uses.
 */
#include "world/WorldNodeAffine2.h"

#include "world/AnimationContext.h"
#include "world/OpenCLSourceBuilder.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

using namespace Nebulith;
using WorldTest::readError;
using WorldTest::readNode;
using WorldTest::writeNode;

namespace
{

// The x axis at 0 degrees and the y axis at 90, both of length 1 and with no offset, leave points
// unchanged. The default name is empty, so no name attribute appears.
const char* const identity_text = "<affine2>\n"
								  "\t<real name=\"x_axis_angle\">0</real>\n"
								  "\t<real name=\"x_axis_length\">1</real>\n"
								  "\t<real name=\"y_axis_angle\">90</real>\n"
								  "\t<real name=\"y_axis_length\">1</real>\n"
								  "\t<vec2 name=\"offset\">0 0</vec2>\n"
								  "</affine2>\n";

// Adds no whitespace or line break, which keeps column numbers in error messages countable.
std::string real(const std::string& name, const std::string& value) { return "<real name=\"" + name + "\">" + value + "</real>"; }

std::string affine(const std::string& children) { return "<affine2 name=\"pre\">" + children + "</affine2>"; }

} // namespace

TEST(WorldNodeAffine2Test, DefaultIsTheIdentityAndWritesFiveLines)
{
	EXPECT_EQ(identity_text, writeNode(WorldNodeAffine2()));
	// The second argument is the indent: one tab before the element, two before its children.
	const std::string named = writeNode(WorldNodeAffine2("Pre affine"), 1);
	EXPECT_EQ(0u, named.find("\t<affine2 name=\"Pre affine\">\n\t\t<real name=\"x_axis_angle\">0</real>\n"));
}

TEST(WorldNodeAffine2Test, ReadsTheFiveParametersByPosition)
{
	WorldNodeAffine2 affine2;
	// Comments and line breaks between the parameters are skipped, and an element after the fifth
	// is ignored.
	readNode(affine2, affine("<!--c-->" + real("x_axis_angle", "30") + "\n" + real("x_axis_length", "2") + "<!--c-->" +
						 real("y_axis_angle", "120") + real("y_axis_length", "0.5") + "<vec2 name=\"offset\">1 -1</vec2><extra/>"));
	EXPECT_EQ("pre", affine2.name);
	EXPECT_EQ(30.0, affine2.x_axis_angle->value);
	EXPECT_EQ("x_axis_angle", affine2.x_axis_angle->name);
	EXPECT_EQ(2.0, affine2.x_axis_length->value);
	EXPECT_EQ(120.0, affine2.y_axis_angle->value);
	EXPECT_EQ(0.5, affine2.y_axis_length->value);
	EXPECT_EQ(1.0, affine2.offset->x);
	EXPECT_EQ(-1.0, affine2.offset->y);
}

TEST(WorldNodeAffine2Test, StrictReadingFailsWithTheMessageOfTheFirstProblem)
{
	const std::string offset = "<vec2 name=\"offset\">0 0</vec2>";
	// Four valid parameters, so that the cases built on them get as far as the offset.
	const std::string four = real("x_axis_angle", "0") + real("x_axis_length", "1") + real("y_axis_angle", "90") +
							 real("y_axis_length", "1");
	struct Case
	{
		std::string children;
		const char* message;
	};
	// Order matters as well as presence: swapping the first two parameters fails, and so does a
	// name that isn't the first attribute. The column of 160 follows from the text before the
	// vec2: 20 characters for the opening affine2 tag and 34 + 35 + 35 + 35 for the four reals,
	// 159 in total.
	const Case cases[] = {
		{"", "Failed to find expected 'real' element"},
		{real("x_axis_length", "1") + real("x_axis_angle", "0"),
			"Expected 'real' element to have attribute 'name' with value 'x_axis_angle'"},
		{"<real id=\"1\" name=\"x_axis_angle\">0</real>", "Expected 'real' element to have attribute 'name'"},
		{"<real>0</real>", "Expected 'real' element to have attribute 'name'"},
		{"<int name=\"x_axis_angle\">0</int>", "Expected 'real' element"},
		{real("x_axis_angle", "0") + real("x_axis_length", "1"), "Failed to find expected 'real' element"},
		{four, "Failed to find expected 'vec2' element"},
		{four + "<real name=\"offset\">0</real>", "Expected 'vec2' element"},
		{four + "<vec2>0 0</vec2>", "Expected 'vec2' element to have attribute 'name'"},
		{four + "<vec2 name=\"Offset\">0 0</vec2>", "Expected 'vec2' element to have attribute 'name' with value 'offset'"},
		{four + "<vec2 name=\"offset\">0</vec2>",
			"Failed to parse vec2 from '0'. (in element 'vec2', around line 1, column 160)"},
		{real("x_axis_angle", "zero"), "Failed to convert 'zero' to a double."},
	};
	for(const Case& c : cases)
	{
		// A fresh node per case, since a failed read can leave some values changed.
		WorldNodeAffine2 affine2;
		EXPECT_EQ(c.message, readError(affine2, affine(c.children))) << c.children;
	}

	// Parameters read before a failure stay replaced.
	WorldNodeAffine2 affine2;
	// The second element isn't x_axis_length, so reading stops there and that length keeps its
	// default of 1.
	readError(affine2, affine(real("x_axis_angle", "45") + real("y_axis_angle", "0")));
	EXPECT_EQ(45.0, affine2.x_axis_angle->value);
	EXPECT_EQ(1.0, affine2.x_axis_length->value);
}

TEST(WorldNodeAffine2Test, CloneIsIndependent)
{
	WorldNodeAffine2 affine2("pre");
	// The value comes first, then the time. The new key lands at knots[1], behind a knot at index
	// 0.
	affine2.x_axis_angle->setValueAtTime(10.0, 1.0);
	WorldNodeAffine2Ref copy = affine2.clone().downcast<WorldNodeAffine2>();
	EXPECT_EQ(writeNode(affine2), writeNode(*copy));
	// Changes one curve knot and one plain value, so sharing either between the copies would show
	// in the original.
	copy->x_axis_angle->val_curve->knots[1].value = 20.f;
	copy->y_axis_angle->value = 45.0;
	EXPECT_EQ(10.f, affine2.x_axis_angle->val_curve->knots[1].value);
	EXPECT_EQ(90.0, affine2.y_axis_angle->value);

	std::vector<WorldNode*> nodes;
	// The parameters are not listed as nodes of the subtree; only the affine itself is.
	affine2.getSubtree(nodes);
	EXPECT_EQ(1u, nodes.size());
}

TEST(WorldNodeAffine2Test, ForwardsAnimationCallsToItsParameters)
{
	WorldNodeAffine2 affine2;
	affine2.x_axis_length->setValueAtTime(2.0, 1.0);
	affine2.x_axis_length->setValueAtTime(3.0, 5.0);
	affine2.offset->setValueAtTime(1.0, 1.0, 5.f);
	// The length has three knots before this, a leading one and those at times 1 and 5. Trimming
	// to 2 drops the last and leaves two; the offset loses its key at 5 and keeps one.
	affine2.trimAnimation(true, 2.0);
	EXPECT_EQ(2u, affine2.x_axis_length->val_curve->knots.size());
	EXPECT_EQ(1u, affine2.offset->val_curve->knots.size());

	// Fills the lookup tables from the trimmed knots, with one time entry per knot.
	affine2.updateAnimation(AnimationContext());
	EXPECT_EQ(2u, affine2.x_axis_length->val_curve->table.times.size());
	EXPECT_EQ(1u, affine2.offset->val_curve->table.times.size());
}

TEST(WorldNodeAffine2Test, EmissionTakesSixStaticAndSixDynamicSlots)
{
	OpenCLSourceBuilder builder(nullptr, false, true);
	WorldNodeAffine2 first, second;
	EXPECT_EQ("affine2_eval_0", first.emitOpenCLCode(builder));
	// Slot order is x angle, x length, y angle, y length, offset x, offset y, here with the
	// identity's values.
	EXPECT_EQ((std::vector<float>{0.f, 1.f, 90.f, 1.f, 0.f, 0.f}), builder.static_float_values);
	EXPECT_EQ(6u, builder.dynamic_float_counter);
	// The builder carries its counters over, so the second node gets suffix 1 and dynamic slots 6
	// to 11.
	EXPECT_EQ("affine2_eval_1", second.emitOpenCLCode(builder));
	EXPECT_EQ(12u, builder.static_float_values.size());
	EXPECT_EQ(12u, builder.dynamic_float_counter);
	EXPECT_EQ(2u, builder.function_counter);
	EXPECT_EQ((std::vector<std::string>{"affine2_init_0", "affine2_init_1"}), builder.init_function_names);
	// offset.y is the sixth value, so for the second node it goes to slot 6 + 5 = 11.
	EXPECT_NE(std::string::npos, builder.source.find("\tdynamic_float_data[11] = offset.y;\n"));
}
