#pragma once

// Runs the program (build/bin/nebulith, beside the test executable) as a child process without a display, with
// fresh XDG folders, and collects its exit code and output.

#include "../utils/ScopedTempDir.h"

#include <chrono>
#include <filesystem>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace AppProcess
{

struct Result
{
	int exit_code = -1; // -1 after a signal or a time-out
	bool timed_out = false;
	std::string out;
	std::string err;
};

inline std::string testExecutableDir()
{
	char buf[4096];
	const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
	std::string path(buf, n > 0 ? size_t(n) : 0);
	return path.substr(0, path.find_last_of('/'));
}

inline std::string programPath()
{
	return testExecutableDir() + "/nebulith";
}

/// A copy of the program in the folder, with a data folder that lacks the transform library; returns its path.
inline std::string copyWithoutTransformLibrary(const ScopedTempDir& install)
{
	std::filesystem::create_directory(install.sub("data"));
	std::filesystem::copy_file(testExecutableDir() + "/data/virel_stdlib.txt", install.sub("data/virel_stdlib.txt"));
	std::filesystem::copy_file(programPath(), install.sub("nebulith"));
	return install.sub("nebulith");
}

/// Runs the program with the arguments. The environment has no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM and
/// XDG folders inside a fresh temporary folder; `env` adds or replaces variables.
inline Result run(const std::vector<std::string>& args, double timeout_seconds = 60,
	const std::map<std::string, std::string>& env = {}, const std::string& program = programPath())
{
	ScopedTempDir xdg;
	std::map<std::string, std::string> vars;
	for(char** e = environ; *e; ++e)
	{
		const std::string kv = *e;
		const size_t eq = kv.find('=');
		if(eq != std::string::npos)
			vars[kv.substr(0, eq)] = kv.substr(eq + 1);
	}
	vars.erase("DISPLAY");
	vars.erase("WAYLAND_DISPLAY");
	vars.erase("QT_QPA_PLATFORM");
	vars["XDG_CONFIG_HOME"] = xdg.sub("config");
	vars["XDG_DATA_HOME"] = xdg.sub("data");
	vars["XDG_CACHE_HOME"] = xdg.sub("cache");
	vars["XDG_RUNTIME_DIR"] = xdg.path;
	vars["HOME"] = xdg.path;
	for(const auto& kv : env)
		vars[kv.first] = kv.second;
	std::vector<std::string> env_strings;
	for(const auto& kv : vars)
		env_strings.push_back(kv.first + "=" + kv.second);

	std::vector<char*> argv;
	argv.push_back(const_cast<char*>(program.c_str()));
	for(const std::string& a : args)
		argv.push_back(const_cast<char*>(a.c_str()));
	argv.push_back(nullptr);
	std::vector<char*> envp;
	for(std::string& s : env_strings)
		envp.push_back(&s[0]);
	envp.push_back(nullptr);

	int out_pipe[2], err_pipe[2];
	Result result;
	if(pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
		return result;
	const pid_t pid = fork();
	if(pid == 0)
	{
		dup2(out_pipe[1], 1);
		dup2(err_pipe[1], 2);
		close(out_pipe[0]);
		close(err_pipe[0]);
		execve(program.c_str(), argv.data(), envp.data());
		_exit(127);
	}
	close(out_pipe[1]);
	close(err_pipe[1]);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
	pollfd fds[2] = { { out_pipe[0], POLLIN, 0 }, { err_pipe[0], POLLIN, 0 } };
	int open_count = 2;
	while(open_count > 0)
	{
		if(std::chrono::steady_clock::now() > deadline)
		{
			result.timed_out = true;
			kill(pid, SIGKILL);
			break;
		}
		if(poll(fds, 2, 100) <= 0)
			continue;
		for(int i = 0; i < 2; ++i)
			if(fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)))
			{
				char buf[4096];
				const ssize_t n = read(fds[i].fd, buf, sizeof(buf));
				if(n <= 0)
				{
					close(fds[i].fd);
					fds[i].fd = -1;
					--open_count;
				}
				else
					(i == 0 ? result.out : result.err).append(buf, size_t(n));
			}
	}
	int status = 0;
	waitpid(pid, &status, 0);
	for(pollfd& f : fds)
		if(f.fd >= 0)
			close(f.fd);
	if(!result.timed_out && WIFEXITED(status))
		result.exit_code = WEXITSTATUS(status);
	return result;
}

inline std::string describe(const Result& r)
{
	return "exit code " + std::to_string(r.exit_code) + (r.timed_out ? " (timed out)" : "") + "\nstdout:\n" + r.out +
		"\nstderr:\n" + r.err;
}

} // namespace AppProcess
