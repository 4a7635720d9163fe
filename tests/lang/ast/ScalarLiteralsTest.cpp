#include "lang/ast/ScalarLiterals.h"

#include <gtest/gtest.h>
#include <limits>
#include <sstream>

using namespace Virel;

namespace
{

const SourceLocation loc(3, 2, nullptr);

std::string printed(const ASTNode& node, int depth)
{
	std::ostringstream s;
	node.print(depth, s);
	return s.str();
}

} // namespace

TEST(ScalarLiteralsTest, TextsTypesAndFoldFlags)
{
	struct Case
	{
		ASTNodeRef node;
		const char* source;
		const char* print_depth_2;
		const char* type;
	};
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const std::vector<Case> cases = {
		{ new FloatLiteral(1.5f, loc), "1.5f", "    Float literal: 1.5f\n", "float" },
		{ new FloatLiteral(2.f, loc), "2.f", "    Float literal: 2.f\n", "float" },
		{ new FloatLiteral(nan, loc), "NaN", "    Float literal: NaN\n", "float" },
		{ new DoubleLiteral(2.0, loc), "2.", "    Double literal: 2.\n", "double" },
		{ new DoubleLiteral(-std::numeric_limits<double>::infinity(), loc), "-Inf", "    Double literal: -Inf\n", "double" },
		{ new IntLiteral(5, 32, true, loc), "5", "    Int literal: 5, signed: 1\n", "int" },
		{ new IntLiteral(5, 32, false, loc), "5u", "    Int literal: 5, signed: 0\n", "uint" },
		{ new IntLiteral(5, 64, true, loc), "5i64", "    Int literal: 5, signed: 1\n", "int64" },
		{ new IntLiteral(5, 16, false, loc), "5u16", "    Int literal: 5, signed: 0\n", "uint16" },
		{ new IntLiteral(-7, 16, true, loc), "-7i16", "    Int literal: -7, signed: 1\n", "int16" },
		{ new BoolLiteral(false, loc), "false", "    Bool literal: false\n", "bool" },
		{ new StringLiteral("a\"b", loc), "\"a\"b\"", "    String literal: 'a\"b'\n", "string" },
		{ new CharLiteral("\xC3\xA9", loc), "'\xC3\xA9'", "    Char literal: '\xC3\xA9'\n", "char" },
	};
	for(const Case& c : cases)
	{
		EXPECT_EQ(c.node->sourceString(), c.source);
		EXPECT_EQ(printed(*c.node, 2), c.print_depth_2);
		EXPECT_EQ(c.node->type()->toString(), c.type);
		EXPECT_TRUE(c.node->can_constant_fold) << c.source;
		EXPECT_TRUE(c.node->isConstant());
		EXPECT_TRUE(c.node->isProvenDefined());
		EXPECT_EQ(c.node->getCodeComplexity(), 1u);
	}
}

TEST(ScalarLiteralsTest, CloneCopiesValueAndLocationAndRecordsThePair)
{
	StringLiteral* original = new StringLiteral("abc", SourceLocation(7, 5, nullptr));
	const ASTNodeRef ref(original);
	original->heap_allocated = true;
	CloneMap map;
	const ASTNodeRef copy = original->clone(map);
	ASSERT_EQ(copy->node_type, StringLiteralType);
	const StringLiteral& s = static_cast<const StringLiteral&>(*copy);
	EXPECT_EQ(s.value, "abc");
	EXPECT_FALSE(s.heap_allocated);
	EXPECT_EQ(s.location.char_index, 7u);
	EXPECT_EQ(s.location.len, 5u);
	EXPECT_EQ(map.at(original), copy.getPointer());

	const ASTNodeRef i = new IntLiteral(70000, 16, false, loc);
	const ASTNodeRef i_copy = i->clone(map);
	const IntLiteral& ic = static_cast<const IntLiteral&>(*i_copy);
	EXPECT_EQ(ic.value, 70000);
	EXPECT_EQ(ic.num_bits, 16u);
	EXPECT_FALSE(ic.is_signed);
}

TEST(ScalarLiteralsTest, Bounds)
{
	GetTimeBoundParams time_params;
	GetSpaceBoundParams space_params;
	StringLiteral* s = new StringLiteral("abc", loc);
	const ASTNodeRef ref(s);
	EXPECT_EQ(s->getTimeBound(time_params), 3u);
	EXPECT_EQ(s->getSpaceBound(space_params).stack_space, 0u);
	s->heap_allocated = true;
	EXPECT_EQ(s->getSpaceBound(space_params).stack_space, 1024u);
	EXPECT_EQ(s->getSpaceBound(space_params).heap_space, 27u);
	EXPECT_EQ(ASTNodeRef(new DoubleLiteral(1.0, loc))->getSpaceBound(space_params).stack_space, 8u);
}
