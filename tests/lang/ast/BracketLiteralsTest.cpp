#include "lang/ast/BracketLiterals.h"

#include "lang/ast/ScalarLiterals.h"
#include <gtest/gtest.h>

using namespace Virel;

namespace
{

ASTNodeRef intLit(int64_t v) { return new IntLiteral(v, 32, true, SourceLocation(0, 1, nullptr)); }

enum Kind
{
	ArrayKind,
	VArrayKind,
	VectorKind
};

ASTNodeRef make(Kind kind, const std::vector<ASTNodeRef>& elems, bool has_count, int32_t count)
{
	const SourceLocation loc(5, 1, nullptr);
	switch(kind)
	{
	case ArrayKind: return new ArrayLiteral(elems, loc, has_count, count);
	case VArrayKind: return new VArrayLiteral(elems, loc, has_count, count);
	default: return new VectorLiteral(elems, loc, has_count, count);
	}
}

} // namespace

TEST(BracketLiteralsTest, ConstructionChecksInOrder)
{
	struct Case
	{
		Kind kind;
		std::vector<ASTNodeRef> elems;
		bool has_count;
		int32_t count;
		const char* message; // Null: constructs.
	};
	const std::vector<Case> cases = {
		{ ArrayKind, {}, true, 0, "Array literal int suffix must be > 0." }, // count checked before anything else
		{ ArrayKind, { intLit(1), intLit(2) }, true, 4, "Array literal with int suffix must have only one explicit elem." },
		{ ArrayKind, {}, true, 3, "Array literal with int suffix must have only one explicit elem." },
		{ ArrayKind, {}, false, 0, "Array literal can't be empty." },
		{ ArrayKind, { intLit(1) }, true, 16, nullptr },
		{ ArrayKind, { intLit(1), intLit(2) }, false, 0, nullptr },
		{ VArrayKind, { intLit(1) }, true, -2, "VArray literal int suffix must be > 0." },
		{ VArrayKind, { intLit(1), intLit(2) }, true, 2, "VArray literal with int suffix must have only one explicit elem." },
		{ VArrayKind, {}, false, 0, "VArray literal can't be empty." },
		{ VectorKind, { intLit(1) }, true, 0, "Vector literal int suffix must be > 0." },
		{ VectorKind, { intLit(1), intLit(2) }, true, 4, "Vector literal with int suffix must have only one explicit elem." },
		{ VectorKind, {}, false, 0, "Vector literal can't be empty." },
		{ VectorKind, { intLit(1) }, true, 4, nullptr },
	};
	for(const Case& c : cases)
	{
		try
		{
			make(c.kind, c.elems, c.has_count, c.count);
			EXPECT_EQ(c.message, nullptr);
		}
		catch(ExceptionWithPosition& e)
		{
			ASSERT_NE(c.message, nullptr) << e.what();
			EXPECT_EQ(e.what(), c.message);
			EXPECT_EQ(e.position().char_index, 5u);
		}
	}

	try
	{
		TupleLiteral({}, SourceLocation(9, 1, nullptr));
		FAIL();
	}
	catch(ExceptionWithPosition& e)
	{
		EXPECT_EQ(e.what(), "Tuple literal can't be empty.");
		EXPECT_EQ(e.position().char_index, 9u);
	}
}

TEST(BracketLiteralsTest, TextsAndTypes)
{
	const SourceLocation loc(0, 1, nullptr);
	const ASTNodeRef f = new FloatLiteral(0.5f, loc);
	const ASTNodeRef d = new DoubleLiteral(2.0, loc);

	const ASTNodeRef a16 = new ArrayLiteral({ f }, loc, true, 16);
	EXPECT_EQ(a16->sourceString(), "[0.5f]a16");
	EXPECT_EQ(a16->type()->toString(), "__constant array<float, 16>");

	const ASTNodeRef va = new VArrayLiteral({ intLit(1), intLit(2) }, loc, false, 0);
	EXPECT_EQ(va->sourceString(), "[1, 2]va");
	EXPECT_EQ(va->type()->toString(), "varray<int>");

	// An int vector beside a double element is a double vector.
	const ASTNodeRef v = new VectorLiteral({ intLit(1), d, f }, loc, false, 0);
	EXPECT_EQ(v->sourceString(), "[1, 2., 0.5f]v");
	EXPECT_EQ(v->type()->toString(), "vector<double, 3>");
	EXPECT_EQ(ASTNodeRef(new VectorLiteral({ intLit(1), f }, loc, false, 0))->type()->toString(), "vector<float, 2>");
	EXPECT_EQ(ASTNodeRef(new VectorLiteral({ f }, loc, true, 8))->type()->toString(), "vector<float, 8>");

	const ASTNodeRef t = new TupleLiteral({ intLit(1), f }, loc);
	EXPECT_EQ(t->sourceString(), "[1, 0.5f]t");
	EXPECT_EQ(t->type()->toString(), "tuple<int, float>");

	// Clones are deep and keep the suffix.
	CloneMap map;
	const ASTNodeRef copy = a16->clone(map);
	EXPECT_EQ(copy->sourceString(), "[0.5f]a16");
	EXPECT_NE(static_cast<const ArrayLiteral&>(*copy).elements[0].getPointer(), f.getPointer());
	EXPECT_EQ(map.size(), 2u);
}
