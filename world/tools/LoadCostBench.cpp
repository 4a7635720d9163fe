// Time and peak memory of loading files whose cost is driven by their shape, through the program itself:
// `nebulith -silent -haltsl 1 -o out.png FILE` as a child process (under an address-space cap and a time-out), one
// process per file, its peak resident memory read through wait4. With several programs given, each file is loaded
// by each in turn, so that their columns share the machine's load.
//
// load_cost_bench [--cap-mb N] [--timeout S] [--library FILE] PROGRAM...

#include "tests/world/CostlyXMLShapes.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace CostlyXMLShapes;

namespace
{

// One row of the table. The text is held as a generator, so building the table costs nothing and
// each input is made when its row is reached.
struct Shape
{
	std::string label;
	std::string extension;
	std::function<std::string()> text;
};

// What one child run gave. The seconds are wall-clock time, from just before the fork until the
// parent has reaped the child.
struct Outcome
{
	double seconds = 0;
	double peak_mb = 0;
	std::string result;
};

// A file that can't be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

// The first line of the child's standard error, shortened, or its exit status.
std::string summary(int status, bool timed_out, const std::string& err_path)
{
	// Tested first because a timed-out child was ended by SIGKILL and would otherwise be reported
	// as killed by a signal.
	if(timed_out)
		return "timed out, killed";
	if(WIFSIGNALED(status))
		return std::string("killed by signal ") + strsignal(WTERMSIG(status));
	const int code = WEXITSTATUS(status);
	std::string err = readFile(err_path);
	// Counted before the text is cut to its first line, so the count covers the whole error
	// output.
	size_t lines = 0;
	for(char c : err)
		lines += c == '\n';
	err = err.substr(0, err.find('\n'));
	// The reason alone: after "XML parse error: " (flam3) or "XML parse error while parsing '<file>': " (worlds).
	const size_t parse = err.find("XML parse error");
	// With a quoted file name the search starts at the "': " that closes it, so a ": " inside the
	// path can't be taken for the separator: "XML parse error while parsing 'a: b.nebx': bad tag"
	// gives "bad tag". Without a quote the first ": " after the phrase is used.
	const size_t reason = parse == std::string::npos ? parse : err.find(": ", err.find('\'', parse) != std::string::npos ? err.find("': ", parse) : parse);
	if(reason != std::string::npos)
		err = err.substr(reason + 2);
	// 87 bytes and three dots make 90.
	if(err.size() > 90)
		err = err.substr(0, 87) + "...";
	// The message appears only when the output held a newline, as in "exit 1 (3 lines) bad tag".
	return (code == 0 ? "loaded" : "exit " + std::to_string(code)) + (lines ? " (" + std::to_string(lines) + " lines) " + err : "");
}

// The parent polls the child rather than blocking on it, so that it can enforce the time-out
// itself.
Outcome load(const std::string& program, const std::string& file, const std::string& dir, uint64_t cap_mb, double timeout)
{
	const std::string png = dir + "/out.png", err_path = dir + "/err.txt";
	const auto start = std::chrono::steady_clock::now();
	const pid_t pid = fork();
	if(pid == 0)
	{
		// The shift turns megabytes into bytes: 4000 becomes 4,194,304,000. The limit set here
		// stays in force across execl.
		const rlimit cap = { rlim_t(cap_mb) << 20, rlim_t(cap_mb) << 20 };
		setrlimit(RLIMIT_AS, &cap);
		const int null = open("/dev/null", O_WRONLY);
		const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		dup2(null, 1);
		dup2(err, 2);
		unsetenv("DISPLAY");
		unsetenv("WAYLAND_DISPLAY");
		unsetenv("QT_QPA_PLATFORM");
		// Settings and caches go to the scratch folder, so the user's own are neither read through
		// these variables nor changed.
		for(const char* xdg : { "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "HOME" })
			setenv(xdg, dir.c_str(), 1);
		execl(program.c_str(), program.c_str(), "-silent", "-haltsl", "1", "-o", png.c_str(), file.c_str(), (char*)nullptr);
		// Reached only if execl failed; the row then shows "exit 127". _exit skips the exit
		// handlers and stdio flushing inherited from the parent.
		_exit(127);
	}
	Outcome outcome;
	int status = 0;
	rusage usage {};
	bool timed_out = false;
	for(;;)
	{
		// Returns 0 while the child still runs. The usage is that of this child, not a maximum
		// over all children so far.
		const pid_t done = wait4(pid, &status, WNOHANG, &usage);
		if(done == pid)
			break;
		if(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > timeout)
		{
			kill(pid, SIGKILL);
			// Blocks until the killed child is reaped, which also fills in its usage, so a
			// timed-out run still reports its peak memory.
			wait4(pid, &status, 0, &usage);
			timed_out = true;
			break;
		}
		// A finished child may go unnoticed for about 5 ms, which is the resolution of the
		// measured time.
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	// Linux gives ru_maxrss in kilobytes.
	outcome.peak_mb = double(usage.ru_maxrss) / 1024.0;
	outcome.result = summary(status, timed_out, err_path);
	unlink(png.c_str());
	return outcome;
}

std::string loadAverage()
{
	std::string s = readFile("/proc/loadavg");
	// Cuts at the third space: "0.52 0.58 0.59 1/467 12345" gives "0.52 0.58 0.59".
	return s.substr(0, s.find(' ', s.find(' ', s.find(' ') + 1) + 1));
}

} // namespace

int main(int argc, char** argv)
{
	uint64_t cap_mb = 4000;
	double timeout = 120;
	std::string library;
	std::vector<std::string> programs;
	for(int i = 1; i < argc; ++i)
	{
		const std::string a = argv[i];
		if(a == "--cap-mb" && i + 1 < argc)
			cap_mb = std::stoull(argv[++i]);
		else if(a == "--timeout" && i + 1 < argc)
			timeout = std::stod(argv[++i]);
		else if(a == "--library" && i + 1 < argc)
			library = argv[++i];
		else
			programs.push_back(a);
	}
	if(programs.empty())
	{
		fprintf(stderr, "usage: load_cost_bench [--cap-mb N] [--timeout S] [--library FILE] PROGRAM...\n");
		return 1;
	}
	const std::string world = readFile(NEBULITH_SOURCE_DIR "/data/examples/spiral.nebx");
	const uint64_t mb = uint64_t(1) << 20;
	const std::vector<Shape> shapes = {
		{ "1 100 tags of 4096 attributes", "flame", [] { return flameWithAttributeTags(100, 4096); } },
		{ "1 1,000 tags of 4096 attributes", "flame", [] { return flameWithAttributeTags(1000, 4096); } },
		{ "1 4096 attributes, names of 20,005", "flame", [] { return flameWithLongAttributeNames(4096, 20000); } },
		{ "2 10 xforms, 4092 unknown attributes", "flame", [] { return flameWithUnknownXformAttributes(10, 4092); } },
		{ "2 100 xforms, 4092 unknown attributes", "flame", [] { return flameWithUnknownXformAttributes(100, 4092); } },
		{ "3 1 flame of 512 xforms", "flame", [] { return flameWithXforms(512); } },
		{ "3 20 flames of 512 xforms", "flame", [] { return flamesWithXforms(20, 512); } },
		{ "3 200 flames of 512 xforms", "flame", [] { return flamesWithXforms(200, 512); } },
		{ "4 254 deep, 4,000,000 siblings", "flame", [] { return flameWithNestedSiblings(254, 4000000); } },
		{ "4 depth 1, 4,000,000 siblings", "flame", [] { return flameWithNestedSiblings(0, 4000000); } },
		{ "5 20,000,000 <a/> in a flame", "flame", [] { return flameWithNestedSiblings(0, 20000000); } },
		{ "5 10,000,000 <a/> lines in a world", "nebx", [&] { return worldWithEmptyElementLines(world, 10000000); } },
		{ "6 100,000 flames", "flame", [] { return manySmallFlames(100000); } },
		{ "6 20,000 IFS in a world", "nebx", [&] { return worldWithManyIFS(world, 20000); } },
		{ "7 comment filling 256 MB", "flame", [&] { return flameAfterComment(256 * mb - 8 - smallFlame().size(), 'x'); } },
		{ "7 comment of 250 MB of 0xE9", "flame", [] { return flameAfterComment(250 * mb, '\xE9'); } },
		{ "real: 100 xforms with full xaos", "flame", [] { return flam3GenomeWithXaos(100); } },
		{ library.empty() ? "real: 2,000 genomes (synthetic)" : "real: 2,000 genomes (" + library + ")", "flame",
			[&] { return library.empty() ? flam3GenomeLibrary(2000) : readFile(library); } },
	};
	// A writable array, because mkdtemp replaces the X's in place.
	char dir_template[] = "/tmp/load_cost_bench_XXXXXX";
	const std::string dir = mkdtemp(dir_template);
	printf("load average at start: %s; cap %llu MB, time-out %.0f s\n", loadAverage().c_str(), (unsigned long long)cap_mb, timeout);
	for(size_t k = 0; k < programs.size(); ++k)
		printf("program %zu: %s\n", k + 1, programs[k].c_str());
	printf("%-38s %8s", "shape", "MB");
	for(size_t k = 0; k < programs.size(); ++k)
		printf(" | %7s %8s  %-40s", ("s " + std::to_string(k + 1)).c_str(), "peak MB", "result");
	printf("\n");
	for(const Shape& shape : shapes)
	{
		const std::string file = dir + "/shape." + shape.extension;
		{
			// The inner block frees this text before any child starts, so hundreds of megabytes
			// aren't held during the measurement.
			const std::string text = shape.text();
			// The temporary stream closes at the end of the statement, so the file is complete
			// before it is loaded.
			std::ofstream(file, std::ios::binary).write(text.data(), std::streamsize(text.size()));
			printf("%-38s %8.1f", shape.label.c_str(), double(text.size()) / double(mb));
		}
		// Shows the row's label before a slow load, and leaves no buffered output for the fork to
		// duplicate.
		fflush(stdout);
		for(const std::string& program : programs)
		{
			const Outcome o = load(program, file, dir, cap_mb, timeout);
			printf(" | %7.2f %8.0f  %-40s", o.seconds, o.peak_mb, o.result.c_str());
			fflush(stdout);
		}
		printf("\n");
		// Removed after the last program has read it, so one input at a time takes disk space.
		unlink(file.c_str());
	}
	printf("load average at end: %s\n", loadAverage().c_str());
	std::filesystem::remove_all(dir); // the children's settings and caches too
	return 0;
}
