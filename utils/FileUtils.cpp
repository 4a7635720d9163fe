#include "utils/FileUtils.h"

#include "utils/Exception.h"
#include "utils/PlatformUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileUtils
{

std::string join(const std::string& dir, const std::string& name)
{
	if(dir.empty() || (!name.empty() && name[0] == '/'))
		return name;
	return dir + "/" + name;
}

std::string toPlatformSlashes(const std::string& path)
{
	std::string s = path;
	for(char& c : s)
		if(c == '\\')
			c = '/';
	return s;
}

std::string getDirectory(const std::string& path)
{
	const size_t pos = path.rfind('/');
	return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

std::string getFilename(const std::string& path)
{
	const size_t pos = path.rfind('/');
	return pos == std::string::npos ? path : path.substr(pos + 1);
}

bool isSameFile(const std::string& a, const std::string& b)
{
	std::error_code error; // a path that does not exist names no file
	return std::filesystem::equivalent(a, b, error);
}

void createDirectory(const std::string& path)
{
	if(mkdir(path.c_str(), 0777) != 0)
		throw FileUtilsExcep("Failed to create directory '" + path + "': " + PlatformUtils::getLastErrorString());
}

void createDirectoryIfMissing(const std::string& path)
{
	struct stat st;
	if(stat(path.c_str(), &st) != 0)
		createDirectory(path);
}

std::string readEntireFileTextMode(const std::string& path, size_t max_bytes)
{
	try
	{
		MemMappedFile file(path);
		const char* bytes = static_cast<const char*>(file.fileData());
		const size_t n = (size_t)file.fileSize();
		std::string s;
		s.reserve(std::min(n, max_bytes));
		// Whole runs up to each carriage return at a time: files of hundreds of megabytes read in well under a second.
		const char* p = bytes;
		const char* const end = bytes + n;
		while(p < end && s.size() < max_bytes)
		{
			// Only the bytes that can still be taken are looked at: the pages of a file beyond the limit stay unread.
			const size_t window = std::min(size_t(end - p), max_bytes - s.size());
			const char* cr = static_cast<const char*>(memchr(p, '\r', window));
			const size_t take = size_t((cr ? cr : p + window) - p);
			s.append(p, take);
			p += take;
			if(p != cr || s.size() >= max_bytes)
				continue;
			if(cr + 1 == end || cr[1] != '\n')
				s.push_back('\r'); // a lone CR stays; of CR LF the line feed follows on the next step
			p = cr + 1;
		}
		return s;
	}
	catch(Lumerin::Exception& e)
	{
		throw FileUtilsExcep("Could not open '" + path + "' for reading: " + e.what());
	}
}

// Writes all bytes, continuing after partial writes and interruptions. False with errno set on failure.
static bool writeAll(int fd, const void* data, size_t num_bytes)
{
	const char* p = static_cast<const char*>(data);
	while(num_bytes > 0)
	{
		const ssize_t written = ::write(fd, p, num_bytes);
		if(written < 0)
		{
			if(errno == EINTR)
				continue;
			return false;
		}
		p += written;
		num_bytes -= (size_t)written;
	}
	return true;
}

void writeEntireFile(const std::string& path, const void* data, size_t num_bytes)
{
	const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
	if(fd < 0)
		throw FileUtilsExcep("Could not open '" + path + "' for writing.");
	const bool ok = writeAll(fd, data, num_bytes);
	const bool closed = ::close(fd) == 0;
	if(!ok || !closed)
		throw FileUtilsExcep("Write to '" + path + "' failed.");
}

void writeEntireFile(const std::string& path, const std::string& data)
{
	writeEntireFile(path, data.data(), data.size());
}

// The process's file-creation mask, read without changing it (umask() itself would set it, racing other threads).
static mode_t currentUmask()
{
	mode_t mask = 022;
	FILE* f = std::fopen("/proc/self/status", "re");
	if(!f)
		return mask;
	char line[256];
	while(std::fgets(line, sizeof(line), f))
	{
		unsigned int value;
		if(std::sscanf(line, "Umask: %o", &value) == 1)
		{
			mask = (mode_t)value;
			break;
		}
	}
	std::fclose(f);
	return mask;
}

void writeEntireFileAtomically(const std::string& path, const std::vector<ByteRange>& parts)
{
	// A symbolic link is followed, so that the link stays and the file it names is replaced. Devices, FIFOs and
	// sockets are never replaced by a file (as root a rename would remove /dev/null).
	std::string target = path;
	struct stat st;
	if(lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
		if(char* resolved = realpath(path.c_str(), nullptr))
		{
			target = resolved;
			free(resolved);
		}
	const bool exists = stat(target.c_str(), &st) == 0;
	if(exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
		throw FileUtilsExcep("Refusing to replace '" + path + "': it is not a regular file.");

	// The temporary file must be in the target's folder so that the rename stays within one file system.
	std::string dir = getDirectory(target);
	if(dir.empty())
		dir = (!target.empty() && target[0] == '/') ? "/" : ".";
	std::string temp_path = dir + (dir.back() == '/' ? "" : "/") + "tarnwellXXXXXX";

	const int fd = mkostemp(&temp_path[0], O_CLOEXEC);
	if(fd < 0)
		throw FileUtilsExcep("Failed to create a temporary file in '" + dir + "': " + PlatformUtils::getLastErrorString());

	// mkstemp creates the file private (0600); give it the permissions the target has, or those of a new file.
	const mode_t mode = (exists && S_ISREG(st.st_mode)) ? (st.st_mode & 07777) : (0666 & ~currentUmask());

	int err = 0;
	if(fchmod(fd, mode) != 0)
		err = errno;
	for(const ByteRange& part : parts)
		if(err == 0 && !writeAll(fd, part.data, part.size))
			err = errno;
	if(err == 0 && fsync(fd) != 0)
		err = errno;
	if(::close(fd) != 0 && err == 0)
		err = errno;
	if(err != 0)
	{
		::unlink(temp_path.c_str());
		throw FileUtilsExcep("Write to '" + path + "' failed: " + PlatformUtils::getErrorStringForCode(err));
	}

	if(::rename(temp_path.c_str(), target.c_str()) != 0)
	{
		err = errno;
		::unlink(temp_path.c_str());
		throw FileUtilsExcep("Failed to replace file '" + path + "' with '" + temp_path + "': " + PlatformUtils::getErrorStringForCode(err));
	}
}

void writeEntireFileAtomically(const std::string& path, const void* data, size_t num_bytes)
{
	writeEntireFileAtomically(path, std::vector<ByteRange>{ { data, num_bytes } });
}

void writeEntireFileAtomically(const std::string& path, const std::string& data)
{
	writeEntireFileAtomically(path, data.data(), data.size());
}


MemMappedFile::MemMappedFile(const std::string& path)
:	data(nullptr),
	size(0)
{
	// O_NONBLOCK keeps a FIFO at the path from blocking the open; it has no effect on regular files.
	const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
	if(fd < 0)
		throw Lumerin::Exception("Failed to open file '" + path + "': " + PlatformUtils::getLastErrorString());

	struct stat st;
	if(fstat(fd, &st) != 0)
	{
		const int err = errno;
		::close(fd);
		throw Lumerin::Exception("fstat failed: " + PlatformUtils::getErrorStringForCode(err));
	}
	if(!S_ISREG(st.st_mode))
	{
		::close(fd);
		throw Lumerin::Exception("Failed to open file '" + path + "': not a regular file");
	}

	if(st.st_size > 0)
	{
		void* p = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
		if(p == MAP_FAILED)
		{
			const int err = errno;
			::close(fd);
			throw Lumerin::Exception("mmap failed: " + PlatformUtils::getErrorStringForCode(err));
		}
		data = p;
		size = (uint64_t)st.st_size;
	}
	::close(fd); // The mapping keeps its own reference to the file.
}

MemMappedFile::~MemMappedFile()
{
	if(data)
		munmap(const_cast<void*>(data), (size_t)size);
}

} // namespace FileUtils
