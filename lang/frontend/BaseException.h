#pragma once

#include "lang/frontend/SourceBuffer.h"
#include <string>

namespace Virel
{

/// Root of every error that leaves the language code. Thrown by value, caught by reference. Deliberately not
/// derived from Lumerin::Exception: callers that want language errors catch this class.
class BaseException
{
public:
	explicit BaseException(const std::string& message) : msg(message) {}
	BaseException(const BaseException& other) = default;
	virtual ~BaseException() {}

	/// The bare message, without any position text.
	virtual std::string what() const { return msg; }

	/// The message; the positioned subclasses append the position text.
	virtual std::string messageWithPosition() const { return msg; }

private:
	std::string msg;
};

/// An error at a position in a source buffer. Keeps the buffer alive through the position.
class ExceptionWithPosition : public BaseException
{
public:
	ExceptionWithPosition(const std::string& message, const BufferPosition& position) : BaseException(message), pos(position) {}
	ExceptionWithPosition(const ExceptionWithPosition& other) = default;

	/// what() followed directly by errorContextString of the position.
	std::string messageWithPosition() const override;

	const BufferPosition& position() const { return pos; }

private:
	BufferPosition pos;
};

/// Every error of the lexer.
class LexerExcep : public ExceptionWithPosition
{
public:
	LexerExcep(const std::string& message, const BufferPosition& position) : ExceptionWithPosition(message, position) {}
};

/// Every syntax error of the parser.
class LangParserExcep : public ExceptionWithPosition
{
public:
	LangParserExcep(const std::string& message, const BufferPosition& position) : ExceptionWithPosition(message, position) {}
};

} // namespace Virel
