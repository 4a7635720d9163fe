#include "lang/ast/ConstantFolding.h"

#include "lang/ast/ArithmeticExpressions.h"
#include "lang/ast/BracketLiterals.h"
#include "lang/ast/DivExpression.h"
#include "lang/ast/IntArithmetic.h"
#include "lang/ast/ScalarLiterals.h"
#include <gtest/gtest.h>

using namespace Virel;

namespace
{

ASTNodeRef intLit(int64_t v, uint32_t bits = 32, bool is_signed = true) { return new IntLiteral(v, bits, is_signed, invalidBufferPosition()); }

// One ConstantFold step of a parent on its child.
bool foldOnce(ASTNodeRef& child, PassContext& context)
{
	std::vector<ASTNode*> stack;
	child->traverse(context, stack);
	return foldChildIfConstant(child, context, stack);
}

} // namespace

TEST(ConstantFoldingTest, NarrowingToTheTypesWidth)
{
	struct Case
	{
		int64_t v;
		uint32_t bits;
		bool is_signed;
		int64_t expected;
	} cases[] = {
		{ 2147483648LL, 32, true, -2147483648LL },
		{ -1, 32, false, 4294967295LL },
		{ 70000, 16, true, 4464 },
		{ 40000, 16, true, -25536 },
		{ -1, 64, false, -1 }, // A uint64 keeps its bit pattern.
		{ 4294967296LL, 32, true, 0 },
	};
	for(const Case& c : cases)
		EXPECT_EQ(narrowInt(c.v, c.bits, c.is_signed), c.expected) << c.v << " to " << c.bits;
	EXPECT_TRUE(intFitsType(2147483647, Int(32, true)));
	EXPECT_FALSE(intFitsType(2147483648LL, Int(32, true)));
	EXPECT_FALSE(intFitsType(-1, Int(32, false)));
	EXPECT_EQ(intTypeMin(Int(16, true)), -32768);
	EXPECT_EQ(intTypeMax(Int(32, false)), 4294967295LL);
}

TEST(ConstantFoldingTest, FoldsConstantSubtreesButNotErrorsOrTuples)
{
	PassContext context(PassKind_ConstantFold);
	ASTNodeRef sum = new AdditionExpression(intLit(1), intLit(2), invalidBufferPosition());
	EXPECT_TRUE(foldOnce(sum, context));
	ASSERT_EQ(sum->node_type, IntLiteralType);
	EXPECT_EQ(static_cast<const IntLiteral&>(*sum).value, 3);
	EXPECT_TRUE(context.tree_changed);

	// Folding wraps at the operands' width.
	ASTNodeRef wrap = new AdditionExpression(intLit(2147483647), intLit(1), invalidBufferPosition());
	foldOnce(wrap, context);
	ASSERT_EQ(wrap->node_type, IntLiteralType);
	EXPECT_EQ(static_cast<const IntLiteral&>(*wrap).value, -2147483648LL);

	// 7 / 0 is left for the domain checks.
	PassContext quiet(PassKind_ConstantFold);
	ASTNodeRef div = new DivExpression(intLit(7), intLit(0), invalidBufferPosition());
	EXPECT_FALSE(foldOnce(div, quiet));
	EXPECT_EQ(div->node_type, DivExpressionType);
	EXPECT_FALSE(quiet.tree_changed);

	// A tuple has no literal to fold into: it stays itself, a constant for its parent.
	ASTNodeRef tuple = new TupleLiteral({ intLit(1), intLit(2) }, invalidBufferPosition());
	EXPECT_TRUE(foldOnce(tuple, quiet));
	EXPECT_EQ(tuple->node_type, TupleLiteralType);
	EXPECT_FALSE(quiet.tree_changed);
}

TEST(ConstantFoldingTest, PromotionKeepsOnlyValuesThatSurviveTheRoundTrip)
{
	EXPECT_TRUE(survivesFloatRoundTrip(16777216));
	EXPECT_FALSE(survivesFloatRoundTrip(16777217));
	EXPECT_TRUE(survivesDoubleRoundTrip(16777217));
	EXPECT_FALSE(survivesDoubleRoundTrip((1LL << 53) + 1));
	EXPECT_FALSE(survivesDoubleRoundTrip(9223372036854775807LL)); // Rounds to 2^63, outside int64.

	PassContext context(PassKind_PromoteLiterals);
	ASTNodeRef f = new FloatLiteral(1.5f, invalidBufferPosition());
	ASTNodeRef i = intLit(3);
	promoteIntLiteralToFloat(f, i, context);
	EXPECT_EQ(i->node_type, FloatLiteralType);

	ASTNodeRef big = intLit(16777217);
	promoteIntLiteralToFloat(f, big, context);
	EXPECT_EQ(big->node_type, IntLiteralType);

	ASTNodeRef wide = intLit(5, 64);
	ASTNodeRef narrow = intLit(7, 32, false);
	promoteIntLiteralTo64Bit(wide, narrow, context);
	ASSERT_EQ(narrow->node_type, IntLiteralType);
	EXPECT_EQ(static_cast<const IntLiteral&>(*narrow).num_bits, 64u);
	EXPECT_FALSE(static_cast<const IntLiteral&>(*narrow).is_signed);
}
