/*
 * Turns three kinds of exception into false and a text; others pass through, and success leaves
 * error_out unwritten.
 */
#include "qt/CaughtErrors.h"

#include "lang/frontend/BaseException.h"
#include "utils/Exception.h"

#include <new>

bool runCatchingWorldErrors(const std::function<void()>& f, std::string& error_out)
{
	try
	{
		f();
		return true;
	}
	catch(const Lumerin::Exception& e)
	{
		error_out = e.what();
	}
	catch(const Virel::BaseException& e)
	{
		error_out = e.what();
	}
	catch(const std::bad_alloc&)
	{
		error_out = "out of memory";
	}
	return false;
}
