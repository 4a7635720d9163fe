/*
 * Pins numeric token codes to their names and to the objects makeToken builds, using raw numbers
 * so that renumbering a constant shows up here.
 */
#include "lang/frontend/Token.h"

#include <gtest/gtest.h>

using namespace Virel;

TEST(TokenTest, TokenNames)
{
	// The codes with no name include gaps below the punctuation range, the value just past its
	// end, and a negative one.
	const std::pair<int, const char*> cases[] = {
		{ 10, "COMMA" }, { 16, "CLOSE_SQUARE_BRACKET" }, { 18, "RIGHT_ARROW" }, { 25, "LEFT_ANGLE_BRACKET" },
		{ 32, "OR" }, { 35, "QUESTION_MARK_TOKEN" }, { 40, "RIGHT_SHIFT_TOKEN" },
		{ 0, "[Unknown]" }, { 5, "[Unknown]" }, { 6, "[Unknown]" }, { 9, "[Unknown]" }, { 41, "[Unknown]" }, { -1, "[Unknown]" },
	};
	for(const auto& c : cases)
		EXPECT_EQ(tokenName(c.first), c.second) << c.first;
}

TEST(TokenTest, MakeToken)
{
	const TokenRef le = makeToken(27, 10);
	ASSERT_TRUE(le.nonNull());
	EXPECT_EQ(le->type, 27u);
	EXPECT_EQ(le->char_index, 10u);
	EXPECT_EQ(le->length, 2u);
	EXPECT_EQ(le->getRefCount(), 1);

	const TokenRef comma = makeToken(COMMA_TOKEN, 0);
	EXPECT_EQ(comma->length, 1u);

	// The downcast needs the bracket's own subclass, not a plain Token; its suffix starts empty.
	const TokenRef bracket = makeToken(16, 3);
	ASSERT_TRUE(bracket.nonNull());
	EXPECT_EQ(bracket->length, 1u);
	EXPECT_EQ(bracket.downcast<CloseSquareBracketToken>()->text, "");

	EXPECT_TRUE(makeToken(5, 0).isNull());
	EXPECT_TRUE(makeToken(9, 0).isNull());
	EXPECT_TRUE(makeToken(41, 0).isNull());
}
