#pragma once

#include <string>

namespace Lumerin
{

/// The general exception of the program: one message text, nothing else.
class Exception
{
public:
	explicit Exception(const std::string& message) : msg(message) {}

	const std::string& what() const { return msg; }

private:
	std::string msg;
};

} // namespace Lumerin
