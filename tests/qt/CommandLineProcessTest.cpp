// The program's command line, run as a child process without a display.

#include "AppProcess.h"
#include "AppWorlds.h"
#include "../utils/CommaLocale.h"

#include <QImage>
#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

// An empty part is found at position 0 of any text, so the empty strings in the case tables below
// make their check pass.
bool contains(const std::string& text, const std::string& part)
{
	return text.find(part) != std::string::npos;
}

struct WorldFile
{
	// Declared before path, since members are initialised in order of declaration and path is
	// built from dir.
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
	// With both strings empty, as for a -haltsl of 'many', just the exit code and the checks
	// shared by all cases apply. 1e999 lies beyond the largest double, about 1.8e308, so the
	// message names it as 'Inf'.
	const std::vector<Case> cases = {
		{ { "-test" }, "BUILD_TESTS is not enabled, tests cannot be run.", "" },
		{ { "-gen_thumbs" }, "BUILD_TESTS is not enabled, cannot generate transform previews.", "" },
		{ { "-test", "-gen_thumbs" }, "BUILD_TESTS is not enabled, cannot generate transform previews.", "" },
		{ { "-silent", "-o", world.dir.sub("out.png") }, "", silent_error },
		{ { "-silent", world.path }, "", silent_error },
		{ { "-haltsl" }, "", "Failed to find expected token following '-haltsl'" },
		{ { "-haltsl", "many" }, "", "" },
		{ { "-haltsl", "nan", "-silent", "-o", world.dir.sub("out.png"), world.path }, "", "Failed to convert 'nan' to a double." },
		{ { "-haltsl", "1e999", "-silent", "-o", world.dir.sub("out.png"), world.path }, "",
			"The value of -haltsl must be a finite number, not 'Inf'." },
		{ { world.path, "-sielnt" }, "", "Unknown option '-sielnt'" },
		// A misspelt option before the world path is named, not the path.
		{ { "-silent", "-o", world.dir.sub("out.png"), "-frobnicate", world.path }, "", "Unknown option '-frobnicate'" },
		{ { "-frobnicate", world.path, "-batch" }, "", "Unknown option '-frobnicate'" },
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
		// Errors belong on standard error. The BUILD_TESTS messages go to standard output and
		// pass, as they do not contain this word.
		EXPECT_FALSE(contains(r.out, "Error")) << "an error on standard output\n" << AppProcess::describe(r);
		// The cases share one folder, so this would also fail for a picture left by an earlier
		// case.
		EXPECT_FALSE(std::filesystem::exists(world.dir.sub("out.png")));
	}
}

namespace
{

// An X display number that nothing serves: no socket (in the file system or the abstract name space), no lock
// file and no TCP port.
int freeDisplayNumber()
{
	// Linux lists abstract sockets here too, with an @ before the name; the text is read once and
	// serves every number tried.
	std::ifstream unix_sockets("/proc/net/unix");
	const std::string sockets((std::istreambuf_iterator<char>(unix_sockets)), std::istreambuf_iterator<char>());
	for(int n = 177; n < 400; ++n)
	{
		const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
		// The line end closes the match, so that a socket X1770 does not make X177 look taken.
		if(std::filesystem::exists(socket) || std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
			contains(sockets, "@" + socket + "\n"))
			continue;
		const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		// An X server listens for TCP at port 6000 plus its display number, so 6177 for display
		// 177.
		address.sin_port = htons(uint16_t(6000 + n));
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		// A refused connection on the loopback address means that no local server has this port.
		const bool listening = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
		close(fd);
		if(!listening)
			return n;
	}
	// All of 177 to 399 are in use; the caller checks for a negative number before it builds a
	// display name.
	return -1;
}

// Counts lines, not occurrences: a line that holds the part twice adds 1, since the bool from
// contains adds 0 or 1. The search is case-sensitive.
size_t linesContaining(const std::string& text, const std::string& part)
{
	std::istringstream lines(text);
	size_t count = 0;
	for(std::string line; std::getline(lines, line);)
		count += contains(line, part);
	return count;
}

} // namespace

TEST(CommandLineProcess, DisplayThatCannotBeOpened)
{
	const int number = freeDisplayNumber();
	ASSERT_GE(number, 0) << "no free X display number";
	const std::string x = ":" + std::to_string(number);
	ScopedTempDir runtime; // empty: no Wayland socket in it
	const std::map<std::string, std::string> dead_x = { { "DISPLAY", x } };
	const std::map<std::string, std::string> dead_wayland = { { "WAYLAND_DISPLAY", "wayland-77" }, { "XDG_RUNTIME_DIR", runtime.path } };
	const std::map<std::string, std::string> dead_both = { { "DISPLAY", x }, { "WAYLAND_DISPLAY", "wayland-77" },
		{ "XDG_RUNTIME_DIR", runtime.path }, { "XDG_SESSION_TYPE", "wayland" } };
	const std::string x_named = "DISPLAY \"" + x + "\"";
	const std::string wayland_named = "WAYLAND_DISPLAY \"wayland-77\"";

	WorldFile world;
	const std::string spiral = AppProcess::testExecutableDir() + "/data/examples/spiral.nebx";
	const std::string image = world.dir.sub("d.png");
	const std::string folder = world.dir.sub("batch");
	struct Case
	{
		std::map<std::string, std::string> env;
		std::vector<std::string> args;
		int exit_code;
		std::string err;     // the one line that names the display
		std::string output;  // the image written (empty: none)
	};
	// Whether a dead display is fatal depends on the mode: -silent, and -batch with a world file,
	// warn and render with exit code 0, while opening a world, starting without arguments or
	// listing the variations stops with 1.
	const std::string rendering = "Warning: no display can be opened (";
	const std::string refused = "Error: No display can be opened (";
	const std::vector<Case> cases = {
		{ dead_x, { "-silent", "-haltsl", "2", "-o", image, spiral }, 0, rendering + x_named + "); rendering without one.", image },
		{ dead_x, { "-batch", "-haltsl", "1", "-o", folder, world.path }, 0, rendering + x_named + ")", folder + "/Triangle.png" },
		{ dead_wayland, { "-silent", "-haltsl", "2", "-o", image, spiral }, 0, rendering + wayland_named + ")", image },
		{ dead_both, { "-batch", "-haltsl", "1", "-o", folder, world.path }, 0,
			rendering + x_named + " and " + wayland_named + ")", folder + "/Triangle.png" },
		{ dead_x, { world.path }, 1, refused + x_named + "). Render without one with -silent", "" },
		{ dead_wayland, {}, 1, refused + wayland_named + ")", "" },
		{ dead_both, { "-list_variations" }, 1, refused + x_named + " and " + wayland_named + ")", "" },
	};
	for(const Case& c : cases)
	{
		std::string joined;
		for(const auto& kv : c.env)
			joined += kv.first + "=" + kv.second + " ";
		for(const std::string& a : c.args)
			joined += a + " ";
		SCOPED_TRACE(joined);
		// Starts each case without pictures, or one written by an earlier case would pass for this
		// one's. Neither removal fails when there is nothing to remove, as in the first case, and
		// is_empty below needs the folder to exist.
		std::filesystem::remove(image);
		std::filesystem::remove_all(folder);
		std::filesystem::create_directory(folder);
		const AppProcess::Result r = AppProcess::run(c.args, 60, c.env);
		EXPECT_EQ(r.exit_code, c.exit_code) << AppProcess::describe(r);
		EXPECT_TRUE(contains(r.err, c.err)) << AppProcess::describe(r);
		// The platforms' own lines give way to the program's one.
		EXPECT_EQ(linesContaining(r.err, "display"), 1u) << AppProcess::describe(r);
		// Qt's platform plugin messages carry a logging category that starts with qt.qpa.
		EXPECT_FALSE(contains(r.err, "qt.qpa")) << AppProcess::describe(r);
		// QImage is null for a missing or unreadable file, so this checks more than that the file
		// exists.
		if(!c.output.empty())
			EXPECT_FALSE(QImage(QString::fromStdString(c.output)).isNull()) << c.output;
		else
			EXPECT_TRUE(std::filesystem::is_empty(folder) && !std::filesystem::exists(image));
	}
}

TEST(CommandLineProcess, ImageOutputOverTheWorldFileIsRefused)
{
	WorldFile world;
	const std::string text = AppWorlds::readFile(world.path);
	std::filesystem::create_symlink(world.path, world.dir.sub("symlink.png"));
	// A hard link has a path of its own and nothing to resolve, so the program has to recognise
	// the file itself rather than compare paths.
	std::filesystem::create_hard_link(world.path, world.dir.sub("hardlink.png"));
	// A batch folder whose entry for the IFS's image is a link to the world file.
	const std::string folder = world.dir.sub("folder");
	std::filesystem::create_directory(folder);
	std::filesystem::create_symlink(world.path, folder + "/Triangle.png");
	struct Case
	{
		std::vector<std::string> args;
		std::string err;
	};
	const std::string silent_error = "Error: The image output path is the world file itself";
	// The second case spells the same file with an extra ./ in its path. With -silent and -batch
	// together, in either order, the error is the silent one, so -o counts as an image path there
	// and not as a folder.
	const std::vector<Case> cases = {
		{ { "-silent", "-o", world.path, world.path }, silent_error },
		{ { "-silent", "-o", world.dir.sub("./triangle.nebx"), world.path }, silent_error },
		{ { "-silent", "-batch", "-o", world.path, world.path }, silent_error },
		{ { "-batch", "-silent", "-o", world.dir.sub("symlink.png"), world.path }, silent_error },
		{ { "-silent", "-o", world.dir.sub("hardlink.png"), world.path }, silent_error },
		{ { "-batch", "-o", folder, world.path }, "Error: The image path \"" + folder + "/Triangle.png\" is the world file itself" },
	};
	for(const Case& c : cases)
	{
		std::string joined;
		for(const std::string& a : c.args)
			joined += a + " ";
		SCOPED_TRACE(joined);
		// A low halt level keeps a run short should it not be refused.
		std::vector<std::string> args = { "-haltsl", "1" };
		args.insert(args.end(), c.args.begin(), c.args.end());
		const AppProcess::Result r = AppProcess::run(args, 30);
		EXPECT_EQ(r.exit_code, 1) << AppProcess::describe(r);
		EXPECT_TRUE(contains(r.err, c.err)) << AppProcess::describe(r);
		// Read through the original path, so writing through any of the links would show here too.
		// EXPECT_TRUE keeps the whole world text out of the failure message.
		EXPECT_TRUE(AppWorlds::readFile(world.path) == text) << "the world file was replaced";
	}
}

TEST(CommandLineProcess, WithoutHaltslEveryModeStopsAtLevelEight)
{
	// A world whose samples all land off its small image never reaches its halt level: silent and batch runs
	// finish it anyway, with a warning that names the level they stopped for.
	ScopedTempDir dir;
	AppWorlds::IFSOptions options;
	options.width = 32;
	options.height = 24;
	options.aa_level = 1;
	const std::string world = dir.sub("w.nebx");
	AppWorlds::writeFile(world, AppWorlds::worldText({ AppWorlds::offImageTriangleIFSText("Off", options) }));
	const std::string folder = dir.sub("batch");
	std::filesystem::create_directory(folder);
	const std::string warning = "Warning: no sample landed on the image; finished without reaching sampling level 8.00.";

	// Neither run passes -haltsl, so the level 8.00 in the messages is the program's own default.
	const AppProcess::Result silent = AppProcess::run({ "-silent", "-o", dir.sub("silent.png"), world }, 60);
	EXPECT_EQ(silent.exit_code, 0) << AppProcess::describe(silent);
	EXPECT_TRUE(contains(silent.out, "Running in silent mode to SL 8.00.")) << AppProcess::describe(silent);
	EXPECT_TRUE(contains(silent.err, warning)) << AppProcess::describe(silent);
	const AppProcess::Result batch = AppProcess::run({ "-batch", "-o", folder, world }, 60);
	EXPECT_EQ(batch.exit_code, 0) << AppProcess::describe(batch);
	EXPECT_TRUE(contains(batch.err, "\"Off\": " + warning)) << AppProcess::describe(batch);
	EXPECT_TRUE(std::filesystem::exists(folder + "/Off.png"));
}

TEST(CommandLineProcess, SilentLineShowsTwoDecimalsInACommaLocale)
{
	WorldFile world;
	std::string why_not;
	if(!CommaLocale::enter(why_not))
		GTEST_SKIP() << why_not;
	CommaLocale::leave(); // only the child runs in the comma locale; LOCPATH stays set for it
	// German writes a decimal comma: formatted by the locale the line would show 3,50, and the
	// argument 3.5 read by it would stop at the point and give 3. The level has to come through
	// both ways.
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
	// The arguments are complete and need no display, so the absent library is the one reason left
	// to fail. The last argument selects the copied program as the one to run.
	const AppProcess::Result r = AppProcess::run({ "-silent", "-o", world.dir.sub("out.png"), world.path }, 30, {},
		AppProcess::copyWithoutTransformLibrary(install));
	EXPECT_EQ(r.exit_code, 1) << AppProcess::describe(r);
	EXPECT_TRUE(contains(r.err, "Error while initialising: ")) << AppProcess::describe(r);
	EXPECT_TRUE(contains(r.err, "standard_transforms.xml")) << AppProcess::describe(r);
}
