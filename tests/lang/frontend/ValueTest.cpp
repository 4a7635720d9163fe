/*
 * Checks the text, kind numbers and reference counts of interpreter values, and the invalid values
 * that some types supply. Values are created with new and owned by counted references, so a
 * collection holds one reference for each slot it fills.
 */
#include "lang/frontend/Type.h"
#include "lang/frontend/Value.h"

#include <gtest/gtest.h>
#include <limits>

using namespace Virel;

TEST(ValueTest, TextForms)
{
	// Floats end in "f" and doubles do not, but infinities and NaN print alike for both. The
	// scalar kinds without a text of their own give "Value".
	const std::vector<std::pair<ValueRef, const char*>> cases = {
		{ new StructureValue({ new FloatValue(1.f), new FloatValue(2.5f) }), "{1.f, 2.5f}" },
		{ new StructureValue({}), "{}" },
		{ new ArrayValue({}), "array[]" },
		{ new TupleValue({ new DoubleValue(3.0), new VectorValue({ new FloatValue(0.5f) }) }), "tuple[3., vector[0.5f]]" },
		{ new VArrayValue({ new DoubleValue(1.5), new DoubleValue(-2.0) }), "varray[1.5, -2.]" },
		{ new FloatValue(std::numeric_limits<float>::infinity()), "Inf" },
		{ new DoubleValue(-std::numeric_limits<double>::infinity()), "-Inf" },
		{ new DoubleValue(std::numeric_limits<double>::quiet_NaN()), "NaN" },
		{ new FunctionValue(nullptr, Reference<StructureValue>()), "Function" },
		{ new IntValue(5, true), "Value" },
		{ new BoolValue(true), "Value" },
		{ new StringValue("abc"), "Value" },
		{ new CharValue("a"), "Value" },
	};
	for(const auto& c : cases)
		EXPECT_EQ(c.first->toString(), c.second);
}

TEST(ValueTest, KindsAndMemberCounts)
{
	const ValueRef member = new IntValue(1, false);
	EXPECT_EQ(member->getRefCount(), 1);
	{
		const ValueRef a = new ArrayValue({ member, member });
		// One reference from member plus one for each of the two slots; both go when the array
		// dies at the end of the block.
		EXPECT_EQ(member->getRefCount(), 3);
		EXPECT_EQ(a->value_kind, (uint32_t)Value::ArrayValueKind);
	}
	EXPECT_EQ(member->getRefCount(), 1);
	EXPECT_EQ(ValueRef(new CharValue("x"))->value_kind, 5u);
	EXPECT_EQ(ValueRef(new TupleValue({ member }))->value_kind, 12u);
}

TEST(ValueTest, InvalidValuesOfTypes)
{
	EXPECT_EQ(TypeRef(new Float())->getInvalidValue()->toString(), "NaN");
	EXPECT_EQ(TypeRef(new Double())->getInvalidValue()->toString(), "NaN");
	const ValueRef i = TypeRef(new Int(64, false))->getInvalidValue();
	ASSERT_EQ(i->value_kind, (uint32_t)Value::IntValueKind);
	EXPECT_EQ(i.downcast<IntValue>()->value, 0);
	// The type is unsigned, yet its invalid value is a signed zero.
	EXPECT_TRUE(i.downcast<IntValue>()->is_signed);
	// Null here, so a caller must test before using it.
	EXPECT_TRUE(TypeRef(new String())->getInvalidValue().isNull());
	EXPECT_TRUE(TypeRef(new Bool())->getInvalidValue().isNull());
}
