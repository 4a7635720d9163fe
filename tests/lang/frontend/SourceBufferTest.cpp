#include "lang/frontend/BaseException.h"
#include "lang/frontend/SourceBuffer.h"

#include <gtest/gtest.h>

using namespace Virel;

namespace
{

SourceBufferRef buf(const std::string& name, const std::string& text) { return new SourceBuffer(name, text); }

} // namespace

TEST(SourceBufferTest, ErrorContextString)
{
	struct Case
	{
		const char* text;
		uint64_t index;
		uint64_t length;
		const char* expected;
	};
	const Case cases[] = {
		{ "ab\ncd", 4, 1, "\nb, line 2:\ncd\n ^" },
		{ "ab\ncd", 0, 2, "\nb, line 1:\nab\n^~" },
		{ "ab\ncd", 0, 0, "\nb, line 1:\nab\n^" },
		// Tabs of the source line are copied into the marker line.
		{ "\tx = y\n", 5, 3, "\nb, line 1:\n\tx = y\n\t    ^~~" },
		// On the line feed that ends a line: the whole line, marker one past its last byte.
		{ "ab\ncd", 2, 1, "\nb, line 1:\nab\n  ^" },
		// At or past the end: line 1, empty source line, no indentation.
		{ "ab\ncd", 5, 1, "\nb, line 1:\n\n^" },
		{ "ab\ncd", 99, 3, "\nb, line 1:\n\n^~~" },
		{ "", 0, 1, "\nb, line 1:\n\n^" },
		// Carriage returns count as columns and stay in the source line.
		{ "a\r\nb\rc", 5, 1, "\nb, line 2:\nb\rc\n  ^" },
	};
	for(const Case& c : cases)
		EXPECT_EQ(errorContextString(BufferPosition(buf("b", c.text), c.index, c.length)), c.expected) << c.text << " @" << c.index;
}

TEST(SourceBufferTest, PositionWithoutBufferIsUnknown)
{
	EXPECT_EQ(errorContextString(BufferPosition(SourceBufferRef(), 17, 4)), "\nPosition unknown");
	EXPECT_EQ(errorContextString(BufferPosition()), "\nPosition unknown");
}

TEST(SourceBufferTest, PositionKeepsBufferAlive)
{
	const SourceBufferRef b = new SourceBuffer("n", "t");
	const SourceBuffer* raw = b.getPointer();
	BufferPosition pos(b, 0, 1);
	EXPECT_EQ(raw->getRefCount(), 2);
	{
		ExceptionWithPosition e("m", pos);
		EXPECT_EQ(raw->getRefCount(), 3);
		ExceptionWithPosition copy(e);
		EXPECT_EQ(raw->getRefCount(), 4);
	}
	EXPECT_EQ(raw->getRefCount(), 2);
}

TEST(SourceBufferTest, MessagesWithAndWithoutPosition)
{
	const SourceBufferRef b = buf("f.vr", "ab\ncd");
	const LangParserExcep e("Expected 'def'.", BufferPosition(b, 3, 2));
	EXPECT_EQ(e.what(), "Expected 'def'.");
	EXPECT_EQ(e.messageWithPosition(), "Expected 'def'.\nf.vr, line 2:\ncd\n^~");

	const BaseException& base = e;
	EXPECT_EQ(base.messageWithPosition(), "Expected 'def'.\nf.vr, line 2:\ncd\n^~");

	const BaseException plain("no position");
	EXPECT_EQ(plain.what(), "no position");
	EXPECT_EQ(plain.messageWithPosition(), "no position");
}

TEST(SourceBufferTest, CatchRelations)
{
	bool caught_as_base = false;
	try
	{
		throw LexerExcep("lex", BufferPosition());
	}
	catch(BaseException& e)
	{
		caught_as_base = true;
		EXPECT_EQ(e.what(), "lex");
	}
	EXPECT_TRUE(caught_as_base);

	// A parser handler does not receive a positioned error of another class.
	bool caught_as_positioned = false;
	try
	{
		try
		{
			throw ExceptionWithPosition("node", BufferPosition());
		}
		catch(LangParserExcep&)
		{
			FAIL() << "LangParserExcep handler caught an ExceptionWithPosition";
		}
	}
	catch(ExceptionWithPosition&)
	{
		caught_as_positioned = true;
	}
	EXPECT_TRUE(caught_as_positioned);
}
