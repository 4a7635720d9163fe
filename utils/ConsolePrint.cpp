/*
 * Each write holds the one console mutex, so output and error text exclude each other, and the
 * line functions flush before the lock is released.
 */
#include "utils/ConsolePrint.h"

#include "utils/ConsoleLock.h"
#include "utils/Lock.h"

#include <iostream>

void consolePrint(const std::string& s)
{
	Lock lock(getConsoleMutex());
	std::cout << s << std::endl;
}

void consolePrintError(const std::string& s)
{
	Lock lock(getConsoleMutex());
	std::cerr << s << std::endl;
}

ConsolePrintOutput::~ConsolePrintOutput() {}

void ConsolePrintOutput::print(const std::string& s)
{
	consolePrint(s);
}

void ConsolePrintOutput::printStr(const std::string& s)
{
	Lock lock(getConsoleMutex());
	std::cout << s;
}
