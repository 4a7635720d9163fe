/*
 * Runs the file helpers on real files in temporary folders and compares contents, permissions and
 * exact error texts. readFile() and makeFile() use plain binary streams, so results are judged
 * without the code under test. The atomic-write tests also compare the folder's entries with the
 * expected names, which shows that no temporary file stays behind, after failures too. Some tests
 * change process-wide state such as the umask, the current folder or the file-size limit, and must
 * put it back before going on.
 */
#include "utils/FileUtils.h"

#include "utils/Exception.h"
#include "ScopedTempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using FileUtils::FileUtilsExcep;

namespace
{

std::string readFile(const std::string& path)
{
	std::ifstream f(path, std::ios::binary);
	std::stringstream ss;
	ss << f.rdbuf();
	return ss.str();
}

void makeFile(const std::string& path, const std::string& contents)
{
	std::ofstream f(path, std::ios::binary);
	f << contents;
}

// The exception type is a parameter because mapping errors are caught as Lumerin::Exception and
// the others as FileUtilsExcep. A type that does not match passes through and fails the test.
template <class Excep, class F>
std::string messageOf(F f)
{
	try
	{
		f();
	}
	catch(Excep& e)
	{
		return e.what();
	}
	return "(no exception)";
}

// The mask keeps the permission, set-id and sticky bits and drops the file type, so results
// compare directly with values like 0640.
mode_t modeOf(const std::string& path)
{
	struct stat st;
	EXPECT_EQ(0, stat(path.c_str(), &st));
	return st.st_mode & 07777;
}

} // namespace

TEST(FileUtilsTest, PathFunctions)
{
	struct JoinCase { const char* dir; const char* name; const char* expected; };
	// An absolute name replaces the directory, and an empty directory adds no separator. Otherwise
	// a slash is added even if the directory ends in one, hence "//x".
	const JoinCase joins[] = {
		{"", "x", "x"},
		{"a", "/x", "/x"},
		{"a/b", "c", "a/b/c"},
		{"a", "", "a/"},
		{"/", "x", "//x"},
	};
	for(const JoinCase& c : joins)
		EXPECT_EQ(c.expected, FileUtils::join(c.dir, c.name)) << c.dir << " + " << c.name;

	struct SplitCase { const char* path; const char* dir; const char* file; };
	// The split is at the last slash, which goes to neither part. So "/x" and "x" both give an
	// empty directory, and "a/b/" gives an empty file name.
	const SplitCase splits[] = {
		{"abc", "", "abc"},
		{"a/b/c", "a/b", "c"},
		{"a/b/", "a/b", ""},
		{"/x", "", "x"},
		{"a\\b", "", "a\\b"}, // A backslash is an ordinary file-name character.
		{"", "", ""},
	};
	for(const SplitCase& c : splits)
	{
		EXPECT_EQ(c.dir, FileUtils::getDirectory(c.path)) << c.path;
		EXPECT_EQ(c.file, FileUtils::getFilename(c.path)) << c.path;
	}

	EXPECT_EQ("C:/a/b/c", FileUtils::toPlatformSlashes("C:\\a\\b/c"));
}

TEST(FileUtilsTest, CreateDirectory)
{
	ScopedTempDir tmp;
	const std::string dir = tmp.sub("d");
	FileUtils::createDirectory(dir);
	struct stat st;
	ASSERT_EQ(0, stat(dir.c_str(), &st));
	EXPECT_TRUE(S_ISDIR(st.st_mode));

	EXPECT_EQ("Failed to create directory '" + dir + "': File exists (code 17)",
		messageOf<FileUtilsExcep>([&] { FileUtils::createDirectory(dir); }));

	// Parents are not created.
	const std::string deep = tmp.sub("x/y");
	// createDirectoryIfMissing() tolerates an existing name, but a missing parent is still an
	// error.
	EXPECT_EQ("Failed to create directory '" + deep + "': No such file or directory (code 2)",
		messageOf<FileUtilsExcep>([&] { FileUtils::createDirectoryIfMissing(deep); }));

	// An existing folder or file of that name is left alone.
	makeFile(dir + "/keep", "k");
	FileUtils::createDirectoryIfMissing(dir);
	EXPECT_EQ("k", readFile(dir + "/keep"));
	makeFile(tmp.sub("file"), "f");
	// A plain file of that name also counts as existing, so a normal return does not prove that a
	// folder is there.
	FileUtils::createDirectoryIfMissing(tmp.sub("file"));
	EXPECT_EQ("f", readFile(tmp.sub("file")));
}

TEST(FileUtilsTest, ReadEntireFileTextMode)
{
	struct Case { std::string in, out; };
	// Only a carriage return directly before a line feed is dropped, and the result is not scanned
	// again: "\r\r\n" loses one and stays "\r\n". The last case gives explicit lengths because of
	// its embedded zero byte; its 5 bytes become 4.
	const Case cases[] = {
		{"", ""},
		{"a\r\nb\r\n", "a\nb\n"},
		{"a\rb", "a\rb"},
		{"x\r", "x\r"}, // A carriage return at the very end stays.
		{"\r\r\n", "\r\n"},
		{std::string("a\0\r\nb", 5), std::string("a\0\nb", 4)},
	};
	ScopedTempDir tmp;
	const std::string path = tmp.sub("t.txt");
	for(const Case& c : cases)
	{
		makeFile(path, c.in);
		EXPECT_EQ(c.out, FileUtils::readEntireFileTextMode(path));
	}

	const std::string missing = tmp.sub("missing.txt");
	EXPECT_EQ("Could not open '" + missing + "' for reading: Failed to open file '" + missing + "': No such file or directory (code 2)",
		messageOf<FileUtilsExcep>([&] { FileUtils::readEntireFileTextMode(missing); }));
}

TEST(FileUtilsTest, MemMappedFile)
{
	ScopedTempDir tmp;
	makeFile(tmp.sub("empty"), "");
	{
		// mmap refuses a length of zero, so an empty file gives a null pointer and size 0 rather
		// than an error.
		FileUtils::MemMappedFile f(tmp.sub("empty"));
		EXPECT_EQ(nullptr, f.fileData());
		EXPECT_EQ(0u, f.fileSize());
	}
	makeFile(tmp.sub("data"), "hello");
	{
		FileUtils::MemMappedFile f(tmp.sub("data"));
		ASSERT_EQ(5u, f.fileSize());
		EXPECT_EQ("hello", std::string(static_cast<const char*>(f.fileData()), 5));
	}

	const std::string missing = tmp.sub("missing");
	EXPECT_EQ("Failed to open file '" + missing + "': No such file or directory (code 2)",
		messageOf<Lumerin::Exception>([&] { FileUtils::MemMappedFile f(missing); }));
	// On Linux a folder can be opened for reading, so opening alone does not reject it; the file
	// type has to be checked.
	EXPECT_EQ("Failed to open file '" + tmp.path + "': not a regular file",
		messageOf<Lumerin::Exception>([&] { FileUtils::MemMappedFile f(tmp.path); }));
	// A FIFO would block a plain open until a writer comes; it must fail at once instead.
	ASSERT_EQ(0, mkfifo(tmp.sub("fifo").c_str(), 0600));
	EXPECT_EQ("Failed to open file '" + tmp.sub("fifo") + "': not a regular file",
		messageOf<Lumerin::Exception>([&] { FileUtils::MemMappedFile f(tmp.sub("fifo")); }));
}

TEST(FileUtilsTest, WriteEntireFile)
{
	ScopedTempDir tmp;
	const std::string path = tmp.sub("out.bin");
	// The 16 bytes are 3 up to the line feed, 11 of text, the written zero and the literal's own
	// terminator. They must arrive without line-end translation or a stop at a zero byte.
	FileUtils::writeEntireFile(path, std::string("a\r\nlonger text\0", 16));
	EXPECT_EQ(std::string("a\r\nlonger text\0", 16), readFile(path));
	// A shorter write must leave no tail of the 16 bytes before it.
	FileUtils::writeEntireFile(path, "xy", 2);
	EXPECT_EQ("xy", readFile(path));
	// A null pointer is accepted with size 0 and empties the file.
	FileUtils::writeEntireFile(path, nullptr, 0);
	EXPECT_EQ("", readFile(path));

	const std::string bad = tmp.sub("no/such/dir.bin");
	EXPECT_EQ("Could not open '" + bad + "' for writing.", messageOf<FileUtilsExcep>([&] { FileUtils::writeEntireFile(bad, "x"); }));
}

TEST(FileUtilsTest, AtomicWriteCreatesAndReplaces)
{
	ScopedTempDir tmp;
	const std::string path = tmp.sub("cache.bin");
	FileUtils::writeEntireFileAtomically(path, "first");
	EXPECT_EQ("first", readFile(path));
	FileUtils::writeEntireFileAtomically(path, "second, longer");
	EXPECT_EQ("second, longer", readFile(path));
	FileUtils::writeEntireFileAtomically(path, "");
	EXPECT_EQ("", readFile(path));
	EXPECT_EQ(std::set<std::string>{"cache.bin"}, tmp.entries());

	// A replaced file keeps its permissions; a new one gets those of an ordinary new file.
	ASSERT_EQ(0, chmod(path.c_str(), 0640));
	FileUtils::writeEntireFileAtomically(path, "third");
	EXPECT_EQ(0640u, modeOf(path));
	// An ordinary new file asks for 0666, and the mask 027 reduces that to 0640. The mask belongs
	// to the whole process, so it is restored before the check.
	const mode_t old_mask = umask(027);
	FileUtils::writeEntireFileAtomically(tmp.sub("new.bin"), "n");
	umask(old_mask);
	EXPECT_EQ(0640u, modeOf(tmp.sub("new.bin")));

	// A relative path goes through the current folder.
	const std::string cwd = std::filesystem::current_path().string();
	ASSERT_EQ(0, chdir(tmp.path.c_str()));
	// This path has no directory part, so the replacement has to work in the current folder.
	FileUtils::writeEntireFileAtomically("relative.bin", "r");
	ASSERT_EQ(0, chdir(cwd.c_str()));
	EXPECT_EQ("r", readFile(tmp.sub("relative.bin")));
}

TEST(FileUtilsTest, AtomicWriteFailureKeepsOldFile)
{
	ScopedTempDir tmp;
	const std::string path = tmp.sub("target");
	makeFile(path, "old contents");

	// The write itself fails: the file-size limit stops it part-way, also for the superuser.
	{
		struct rlimit old_limit;
		ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old_limit));
		struct rlimit limit = old_limit;
		// Only the soft limit is lowered, since an ordinary user could not raise a lowered hard
		// limit again.
		limit.rlim_cur = 1000;
		// By default SIGXFSZ ends the process; when ignored, the write that passes 1000 of the
		// 5000 bytes fails with "File too large".
		auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
		ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
		const std::string msg = messageOf<FileUtilsExcep>([&] { FileUtils::writeEntireFileAtomically(path, std::string(5000, 'n')); });
		// Limit and handler are restored before any check, because a failure message written to a
		// log file could itself hit the limit.
		setrlimit(RLIMIT_FSIZE, &old_limit);
		std::signal(SIGXFSZ, old_handler);
		EXPECT_EQ("Write to '" + path + "' failed: File too large (code 27)", msg);
		EXPECT_EQ("old contents", readFile(path));
		EXPECT_EQ(std::set<std::string>{"target"}, tmp.entries());
	}

	// The rename fails: a non-empty folder of the target's name cannot be replaced by a file.
	{
		const std::string dir_target = tmp.sub("folder");
		FileUtils::createDirectory(dir_target);
		makeFile(dir_target + "/inner", "i");
		const std::string msg = messageOf<FileUtilsExcep>([&] { FileUtils::writeEntireFileAtomically(dir_target, "x"); });
		// Only the start of the message is compared. It shows that the temporary file lies in the
		// target's own folder, as rename() cannot move a file across file systems.
		EXPECT_EQ(0u, msg.find("Failed to replace file '" + dir_target + "' with '" + tmp.path + "/tarnwell")) << msg;
		EXPECT_EQ("i", readFile(dir_target + "/inner"));
		EXPECT_EQ((std::set<std::string>{"target", "folder"}), tmp.entries());
	}

	// The temporary file cannot be made.
	{
		const std::string no_dir = tmp.sub("missing/target");
		EXPECT_EQ("Failed to create a temporary file in '" + tmp.sub("missing") + "': No such file or directory (code 2)",
			messageOf<FileUtilsExcep>([&] { FileUtils::writeEntireFileAtomically(no_dir, "x"); }));
	}

	// A read-only folder (the superuser may write anyway, so this part needs an ordinary user).
	if(geteuid() != 0)
	{
		// Mode 0500 allows listing and entering the folder but not creating files in it.
		// EXPECT_THROW does not leave the test on failure, so the chmod back to 0700 still runs.
		ASSERT_EQ(0, chmod(tmp.path.c_str(), 0500));
		EXPECT_THROW(FileUtils::writeEntireFileAtomically(path, "new"), FileUtilsExcep);
		chmod(tmp.path.c_str(), 0700);
		EXPECT_EQ("old contents", readFile(path));
	}
}

// A reader that maps the file while another thread keeps replacing it sees one whole version every time.
TEST(FileUtilsTest, AtomicWriteReadConcurrently)
{
	ScopedTempDir tmp;
	const std::string path = tmp.sub("shared");
	// The versions differ in both letter and length, so a mixed, cut-off or half-written file
	// equals neither.
	const std::string versions[2] = {std::string(100000, 'a'), std::string(150000, 'b')};
	FileUtils::writeEntireFileAtomically(path, versions[0]);

	std::atomic<bool> done(false);
	std::thread writer([&] {
		for(int i = 0; i < 200; ++i)
			FileUtils::writeEntireFileAtomically(path, versions[i % 2]);
		done = true;
	});

	int reads = 0, bad = 0;
	// Asks for at least ten reads even if the writer finishes first.
	while(!done || reads < 10)
	{
		// A mapping keeps referring to the file it opened, so a rename during the copy does not
		// change the bytes seen.
		FileUtils::MemMappedFile f(path);
		const std::string seen(static_cast<const char*>(f.fileData()), (size_t)f.fileSize());
		// Counted rather than asserted: leaving the test here would destroy a thread not yet
		// joined, which ends the program.
		if(seen != versions[0] && seen != versions[1])
			++bad;
		++reads;
	}
	writer.join();
	EXPECT_EQ(0, bad) << "of " << reads << " reads";
	EXPECT_EQ(std::set<std::string>{"shared"}, tmp.entries());
}

TEST(FileUtilsTest, AtomicWriteFollowsLinksAndLeavesSpecialFilesAlone)
{
	ScopedTempDir tmp;
	// A link stays a link: the file it names is replaced, from several pieces.
	makeFile(tmp.sub("real.bin"), "old");
	// The link text is relative and is resolved from the link's folder, not the current one.
	ASSERT_EQ(0, symlink("real.bin", tmp.sub("link.bin").c_str()));
	const std::string head = "he", tail = "ad and tail";
	// The pieces are written in order with nothing between them: "he" and "ad and tail" give "head
	// and tail".
	FileUtils::writeEntireFileAtomically(tmp.sub("link.bin"), { { head.data(), head.size() }, { tail.data(), tail.size() } });
	EXPECT_EQ("head and tail", readFile(tmp.sub("real.bin")));
	struct stat st;
	// lstat() examines the link itself; stat() would follow it and report a regular file even if
	// the link survived.
	ASSERT_EQ(0, lstat(tmp.sub("link.bin").c_str(), &st));
	EXPECT_TRUE(S_ISLNK(st.st_mode));
	EXPECT_EQ((std::set<std::string>{ "real.bin", "link.bin" }), tmp.entries());

	// A device, also behind a link, is never replaced by a file (as root a rename would succeed).
	ASSERT_EQ(0, symlink("/dev/null", tmp.sub("null").c_str()));
	for(const std::string target : { std::string("/dev/null"), tmp.sub("null") })
	{
		const std::string msg = messageOf<FileUtilsExcep>([&] { FileUtils::writeEntireFileAtomically(target, "x"); });
		// The message names the path as passed in, so for the link it shows the link's name and
		// not /dev/null.
		EXPECT_EQ("Refusing to replace '" + target + "': it is not a regular file.", msg);
	}
	ASSERT_EQ(0, stat("/dev/null", &st));
	EXPECT_TRUE(S_ISCHR(st.st_mode));
	EXPECT_EQ((std::set<std::string>{ "real.bin", "link.bin", "null" }), tmp.entries());
}
