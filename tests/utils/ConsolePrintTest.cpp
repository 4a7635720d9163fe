/*
 * Checks that console output arrives as whole lines, also when several threads print.
 * StdoutCapture redirects the file descriptor to a temporary file, and the tests compare what
 * landed there. The mutex from getConsoleMutex() links the parts: a caller holds it to keep
 * several runs together, and consolePrint() has to wait for it.
 */
#include "utils/ConsolePrint.h"

#include "utils/ConsoleLock.h"
#include "utils/Lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace
{

// Sends standard output (the file descriptor, so both stdio and iostreams) to a temporary file.
class StdoutCapture
{
public:
	StdoutCapture()
	{
		// Text still buffered from before must go to the old output, or it would turn up in the
		// capture.
		std::cout.flush();
		std::fflush(stdout);
		file = std::tmpfile();
		saved_fd = dup(STDOUT_FILENO);
		dup2(fileno(file), STDOUT_FILENO);
	}

	~StdoutCapture()
	{
		restore();
		std::fclose(file);
	}

	/// Everything written so far.
	std::string text()
	{
		std::cout.flush();
		std::fflush(stdout);
		std::string s;
		std::rewind(file);
		char buf[4096];
		size_t n;
		while ((n = std::fread(buf, 1, sizeof(buf), file)) > 0)
			s.append(buf, n);
		// The descriptor made by dup2 shares its file position with `file`, so reading moves the
		// place where later output lands. Going back to the end keeps that output from overwriting
		// earlier text; no other thread may print during this call.
		std::fseek(file, 0, SEEK_END);
		return s;
	}

	void restore()
	{
		// -1 marks output already given back, so an explicit call followed by the destructor is
		// harmless.
		if (saved_fd < 0)
			return;
		std::cout.flush();
		std::fflush(stdout);
		dup2(saved_fd, STDOUT_FILENO);
		close(saved_fd);
		saved_fd = -1;
	}

private:
	FILE* file;
	int saved_fd;
};

} // namespace

TEST(ConsolePrint, WritesLinesAndRuns)
{
	StdoutCapture capture;
	consolePrint("first");
	consolePrint("");
	ConsolePrintOutput out;
	out.printStr("a");
	out.printStr("b");
	out.print("c");
	ConsolePrintOutput* sink = &out;
	sink->print("via base");
	// printStr() adds no line end and print() does, so "a", "b" and "c" form one line.
	EXPECT_EQ(capture.text(), "first\n\nabc\nvia base\n");
}

TEST(ConsolePrint, ThreadsNeverMixLines)
{
	const int num_threads = 4;
	const int lines_per_thread = 2000;
	std::set<std::string> expected;
	for (int t = 0; t < num_threads; t++)
		expected.insert(std::string(100, (char)('A' + t)));

	std::string text;
	{
		// The inner scope gives standard output back before the checks, so their failure messages
		// are not captured.
		StdoutCapture capture;
		std::vector<std::thread> threads;
		for (int t = 0; t < num_threads; t++)
			threads.emplace_back([t] {
				const std::string line(100, (char)('A' + t));
				ConsolePrintOutput out;
				for (int i = 0; i < lines_per_thread; i++)
				{
					if (i % 2)
						consolePrint(line);
					else
					{
						// A line built from several runs, kept whole by holding the lock around it.
						Lock lock(getConsoleMutex());
						out.printStr(line.substr(0, 50));
						out.printStr(line.substr(50));
						out.print("");
					}
				}
			});
		for (std::thread& th : threads)
			th.join();
		text = capture.text();
	}

	std::istringstream lines(text);
	std::string line;
	int count = 0;
	while (std::getline(lines, line))
	{
		ASSERT_TRUE(expected.count(line)) << "mixed line: " << line;
		count++;
	}
	// Lost lines would pass the check in the loop; the total of 4 * 2000 = 8000 reveals them.
	EXPECT_EQ(count, num_threads * lines_per_thread);
}

TEST(ConsolePrint, WaitsForTheConsoleLockAndIsReentrant)
{
	StdoutCapture capture;
	std::atomic<bool> printed(false);
	std::thread other;
	{
		Lock lock(getConsoleMutex());
		other = std::thread([&] {
			consolePrint("other");
			printed = true;
		});
		// Gives the other thread time to reach the lock. If it starts later, the check below still
		// holds, so a slow machine causes no false failure.
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		EXPECT_FALSE(printed) << "printed while another thread held the console lock";
		consolePrint("holder"); // the holder may print inside its own block
	}
	// Joined after the block, since joining while holding the lock would deadlock with the waiting
	// thread.
	other.join();
	EXPECT_EQ(capture.text(), "holder\nother\n");
}
