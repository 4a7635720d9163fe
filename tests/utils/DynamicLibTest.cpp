#include "utils/DynamicLib.h"

#include "utils/Exception.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

template <class F>
std::string messageOf(F f)
{
	try
	{
		f();
	}
	catch(Lumerin::Exception& e)
	{
		return e.what();
	}
	return "(no exception)";
}

} // namespace

TEST(DynamicLibTest, ResolvesFunctionsOfARealLibrary)
{
	DynamicLib lib;
	lib.open("libm.so.6");

	typedef double (*UnaryFunc)(double);
	UnaryFunc f = reinterpret_cast<UnaryFunc>(lib.getFuncPointer("cos"));
	ASSERT_NE(nullptr, f);
	EXPECT_EQ(std::cos(0.5), f(0.5));

	const std::string path = lib.getFullPathToLib();
	EXPECT_EQ('/', path[0]) << path;
	EXPECT_NE(std::string::npos, path.find("libm.so.6")) << path;

	EXPECT_EQ(nullptr, lib.tryGetFuncPointer("no_such_function_xyz"));
	EXPECT_EQ("Failed to get pointer to function 'no_such_function_xyz'", messageOf([&] { lib.getFuncPointer("no_such_function_xyz"); }));

	lib.close();
	lib.close(); // Nothing loaded: does nothing.
	EXPECT_EQ("No library open.", messageOf([&] { lib.tryGetFuncPointer("cos"); }));
	EXPECT_EQ("No library open.", messageOf([&] { lib.getFuncPointer("cos"); }));
}

TEST(DynamicLibTest, OpenFailure)
{
	DynamicLib lib;
	const std::string msg = messageOf([&] { lib.open("libnebulith_missing.so.9"); });
	EXPECT_EQ(0u, msg.find("Failed to open dynamic library 'libnebulith_missing.so.9': libnebulith_missing.so.9: cannot open shared object file")) << msg;
	EXPECT_EQ("No library open.", messageOf([&] { lib.getFuncPointer("cos"); }));

	DynamicLib never_opened;
	never_opened.close();
}
