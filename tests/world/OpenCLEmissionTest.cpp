// The OpenCL C text that parameters, curves and affine frames emit into one builder, checked against golden
// texts, and the same walk with text emission off.

#include "world/OpenCLSourceBuilder.h"
#include "world/WorldNodeAffine2.h"
#include "world/WorldNodeCurve.h"

#include "WorldTestUtils.h"

#include <gtest/gtest.h>

using namespace Nebulith;

namespace
{

// One emission run: the builder with its text, slots and counters, next to the names that the emit
// calls returned.
struct Emission
{
	// In call order, so two runs can be compared name by name.
	std::vector<std::string> names;
	OpenCLSourceBuilder builder;

	Emission(bool use_double, bool emit_text) : builder(nullptr, use_double, emit_text) {}
};

// A constant affine2, an affine2 with an animated angle and offset, then a colour curve.
void emitWorld(Emission& e)
{
	// With wrapping on, the animated curves get a closing entry at the animation length. The angle
	// set at time 2 is therefore stored with the times 0, 2 and 4.
	e.builder.anim_context.wrap_anim = true;
	e.builder.anim_context.anim_length = 4.f;

	WorldNodeAffine2 constant;
	WorldNodeAffine2 animated;
	// Setting a value at a time other than 0 turns it into a curve that also has a knot at 0.
	animated.x_axis_angle->setValueAtTime(90.0, 2.0);
	animated.offset->setValueAtTime(1.0, 1.0, 1.f);
	WorldNodeCurve colour("c", false);
	colour.setKnot(0.f, 0.f);
	colour.setKnot(1.f, 1.f);

	// The order of these three calls matters: they share the builder's counters, so swapping them
	// changes the function numbers and the slots.
	e.names.push_back(constant.emitOpenCLCode(e.builder));
	e.names.push_back(animated.emitOpenCLCode(e.builder));
	e.names.push_back(colour.emitOpenCLCode(e.builder));
}

} // namespace

TEST(OpenCLEmissionTest, MatchesTheGoldenTexts)
{
	for(const bool use_double : {false, true})
	{
		Emission e(use_double, true);
		emitWorld(e);
		EXPECT_EQ(WorldTest::readDataFile(use_double ? "affine2_then_curve_double.cl" : "affine2_then_curve_float.cl"),
			e.builder.source);
		// Functions are numbered from one shared counter. The constant frame takes 0, the angle
		// and offset curves of the second frame take 1 and 2, that frame takes 3 and the colour
		// curve 4, which leaves the counter at 5.
		EXPECT_EQ((std::vector<std::string>{"affine2_eval_0", "affine2_eval_3", "curve_4"}), e.names);
		EXPECT_EQ((std::vector<std::string>{"affine2_init_0", "affine2_init_3"}), e.builder.init_function_names);
		EXPECT_EQ(5u, e.builder.function_counter);
		EXPECT_EQ(12u, e.builder.dynamic_float_counter);
		EXPECT_EQ(use_double ? "_double_" : "_float_", e.builder.real_suffix);

		const std::vector<float>& s = e.builder.static_float_values;
		// The 50 slots are 6 for the constant frame, 12 for the angle curve (3 entries of 4), 3
		// plain values, 21 for the offset curve (3 entries of 7) and 8 for the colour curve (2
		// entries of 4). A curve stores its times first, so the second angle value is at 6 + 3 + 3
		// = 12. The assertion stops the test before the ranges below could run past the end.
		ASSERT_EQ(50u, s.size());
		EXPECT_EQ((std::vector<float>{0.f, 1.f, 90.f, 1.f, 0.f, 0.f}), std::vector<float>(s.begin(), s.begin() + 6));
		EXPECT_EQ((std::vector<float>{0.f, 2.f, 4.f}), std::vector<float>(s.begin() + 6, s.begin() + 9)); // Angle curve times.
		EXPECT_EQ(90.f, s[12]); // The value of its second entry.
		EXPECT_EQ((std::vector<float>{1.f, 90.f, 1.f}), std::vector<float>(s.begin() + 18, s.begin() + 21));
		EXPECT_EQ((std::vector<float>{0.f, 1.f, 4.f}), std::vector<float>(s.begin() + 21, s.begin() + 24)); // Offset curve times.
		EXPECT_EQ((std::vector<float>{0.f, 1.f}), std::vector<float>(s.begin() + 42, s.begin() + 44)); // Colour curve times.
	}
}

TEST(OpenCLEmissionTest, WithoutTextTheSameSlotsAndNamesAreTaken)
{
	for(const bool use_double : {false, true})
	{
		Emission with_text(use_double, true);
		Emission without_text(use_double, false);
		emitWorld(with_text);
		emitWorld(without_text);
		EXPECT_TRUE(without_text.builder.source.empty());
		EXPECT_EQ(with_text.names, without_text.names);
		// The values have to land in the same slots, or a walk without text could not supply
		// values for a program built from the text.
		EXPECT_EQ(with_text.builder.static_float_values, without_text.builder.static_float_values);
		EXPECT_EQ(with_text.builder.function_counter, without_text.builder.function_counter);
		EXPECT_EQ(with_text.builder.dynamic_float_counter, without_text.builder.dynamic_float_counter);
		EXPECT_EQ(with_text.builder.init_function_names, without_text.builder.init_function_names);
	}
}

TEST(OpenCLSourceBuilderTest, AppendLineOnlyWhileEmitting)
{
	OpenCLSourceBuilder builder(nullptr, false, true);
	builder.appendLine("a");
	builder.appendLine(std::string("b"));
	// An empty line still adds its newline.
	builder.appendLine("");
	EXPECT_EQ("a\nb\n\n", builder.source);
	// Turning emission off keeps the text gathered so far.
	builder.emit_text = false;
	builder.appendLine("c");
	EXPECT_EQ("a\nb\n\n", builder.source);
	EXPECT_EQ(0u, builder.function_counter);
	EXPECT_EQ(0u, builder.dynamic_float_counter);
	EXPECT_FALSE(builder.need_crackle_internal);
	EXPECT_FALSE(builder.anim_context.wrap_anim);
}

TEST(OpenCLSourceBuilderTest, LanguageTypesFollowThePrecision)
{
	OpenCLSourceBuilder single(nullptr, false, true);
	EXPECT_EQ("float", single.real_type->toString());
	EXPECT_EQ("vec2", single.vec2_type->toString());
	// The cast is unchecked and relies on vec2_type being a structure type; it gives access to the
	// single vector member inside.
	const Virel::StructureType& vec2 = static_cast<const Virel::StructureType&>(*single.vec2_type);
	ASSERT_EQ(1u, vec2.component_types.size());
	EXPECT_EQ("v", vec2.component_names[0]);
	EXPECT_EQ("vector<float, 2>", vec2.component_types[0]->toString());
	EXPECT_EQ("_float_", single.real_suffix);

	// The types are set up even when no text is emitted.
	OpenCLSourceBuilder dbl(nullptr, true, false);
	EXPECT_EQ("double", dbl.real_type->toString());
	EXPECT_EQ("vector<double, 2>", static_cast<const Virel::StructureType&>(*dbl.vec2_type).component_types[0]->toString());
	EXPECT_TRUE(dbl.virel_sources.empty());
	EXPECT_TRUE(dbl.virel_entry_sigs.empty());
}
