#pragma once

#include <string>

/// Writes the text and an end of line to standard output and flushes, all under the process-wide console lock,
/// so lines from different threads never interleave. The lock is re-entrant: a caller that holds it to print
/// several lines as one block may call this inside.
void consolePrint(const std::string& s);

/// The same on standard error, for errors that scripts running the program must see.
void consolePrintError(const std::string& s);

/// A print sink for code that reports lines through a caller-given output.
class ConsolePrintOutput
{
public:
	virtual ~ConsolePrintOutput();
	/// The same as consolePrint.
	virtual void print(const std::string& s);
	/// Writes the text without an end of line and without flushing, under the console lock.
	virtual void printStr(const std::string& s);
};
