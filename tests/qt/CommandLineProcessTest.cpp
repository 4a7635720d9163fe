// The program's command line, run as a child process without a display.

#include "AppProcess.h"
#include "AppWorlds.h"
#include "../utils/CommaLocale.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace
{

bool contains(const std::string& text, const std::string& part)
{
	return text.find(part) != std::string::npos;
}

struct WorldFile
{
	ScopedTempDir dir;
	std::string path = dir.sub("triangle.nebx");
	WorldFile() { AppWorlds::writeFile(path, AppWorlds::worldText({ AppWorlds::ifsText("Triangle", AppWorlds::triangleIterators()) })); }
};

} // namespace

TEST(CommandLineProcess, MessagesAndExitCodes)
{
	WorldFile world;
	struct Case
	{
		std::vector<std::string> args;
		std::string out; // expected on standard output (empty: not checked)
		std::string err; // expected on standard error (empty: not checked)
	};
	const std::string silent_error = "Error: Silent mode requires an image output and parameter file path";
	const std::string no_display = "Error: No display found";
	const std::vector<Case> cases = {
		{ { "-test" }, "BUILD_TESTS is not enabled, tests cannot be run.", "" },
		{ { "-gen_thumbs" }, "BUILD_TESTS is not enabled, cannot generate transform previews.", "" },
		{ { "-test", "-gen_thumbs" }, "BUILD_TESTS is not enabled, cannot generate transform previews.", "" },
		{ { "-silent", "-o", world.dir.sub("out.png") }, silent_error, "" },
		{ { "-silent", world.path }, silent_error, "" },
		{ { "-haltsl" }, "", "Failed to find expected token following '-haltsl'" },
		{ { "-haltsl", "many" }, "", "" },
		{ { "-haltsl", "nan", "-silent", "-o", world.dir.sub("out.png"), world.path }, "", "Failed to convert 'nan' to a double." },
		{ { "-haltsl", "1e999", "-silent", "-o", world.dir.sub("out.png"), world.path }, "",
			"The value of -haltsl must be a finite number, not 'Inf'." },
		{ { world.path, "-sielnt" }, "", "Unknown option '-sielnt'" },
		{ {}, "", no_display },
		{ { "-list_variations" }, "", no_display },
		{ { "-batch" }, "", "A batch without a display needs a world file." },
	};
	for(const Case& c : cases)
	{
		std::string joined;
		for(const std::string& a : c.args)
			joined += a + " ";
		SCOPED_TRACE(joined);
		const AppProcess::Result r = AppProcess::run(c.args, 30);
		EXPECT_EQ(r.exit_code, 1) << AppProcess::describe(r);
		EXPECT_TRUE(contains(r.out, c.out)) << AppProcess::describe(r);
		EXPECT_TRUE(contains(r.err, c.err)) << AppProcess::describe(r);
		EXPECT_FALSE(std::filesystem::exists(world.dir.sub("out.png")));
	}
}

TEST(CommandLineProcess, ImageOutputOverTheWorldFileIsRefused)
{
	WorldFile world;
	const std::string text = AppWorlds::readFile(world.path);
	// The same file by its own path and by another spelling of it.
	for(const std::string& out : { world.path, world.dir.sub("./triangle.nebx") })
	{
		SCOPED_TRACE(out);
		const AppProcess::Result r = AppProcess::run({ "-silent", "-haltsl", "1", "-o", out, world.path }, 30);
		EXPECT_EQ(r.exit_code, 1) << AppProcess::describe(r);
		EXPECT_TRUE(contains(r.err, "Error: The image output path is the world file itself")) << AppProcess::describe(r);
		EXPECT_EQ(AppWorlds::readFile(world.path), text);
	}
}

TEST(CommandLineProcess, SilentLineShowsTwoDecimalsInACommaLocale)
{
	WorldFile world;
	std::string why_not;
	if(!CommaLocale::enter(why_not))
		GTEST_SKIP() << why_not;
	CommaLocale::leave(); // only the child runs in the comma locale; LOCPATH stays set for it
	const AppProcess::Result r = AppProcess::run({ "-silent", "-haltsl", "3.5", "-o", world.dir.sub("out.png"), world.path },
		60, { { "LC_ALL", "de_DE.UTF-8" } });
	EXPECT_EQ(r.exit_code, 0) << AppProcess::describe(r);
	EXPECT_TRUE(contains(r.out, "Running in silent mode to SL 3.50.")) << AppProcess::describe(r);
	EXPECT_TRUE(std::filesystem::exists(world.dir.sub("out.png")));
}

TEST(CommandLineProcess, MissingTransformLibraryStopsStartUp)
{
	// A copy of the program whose data folder lacks the transform library.
	WorldFile world;
	ScopedTempDir install;
	std::filesystem::create_directory(install.sub("data"));
	std::filesystem::copy_file(AppProcess::testExecutableDir() + "/data/virel_stdlib.txt", install.sub("data/virel_stdlib.txt"));
	std::filesystem::copy_file(AppProcess::programPath(), install.sub("nebulith"));
	const AppProcess::Result r = AppProcess::run({ "-silent", "-o", world.dir.sub("out.png"), world.path }, 30, {},
		install.sub("nebulith"));
	EXPECT_EQ(r.exit_code, 1) << AppProcess::describe(r);
	EXPECT_TRUE(contains(r.err, "Error while initialising: ")) << AppProcess::describe(r);
	EXPECT_TRUE(contains(r.err, "standard_transforms.xml")) << AppProcess::describe(r);
}
