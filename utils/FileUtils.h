#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Path handling and whole-file input and output. Paths are UTF-8 byte strings; '/' is the separator.
namespace FileUtils
{

/// Failure of a folder creation or a file write.
class FileUtilsExcep
{
public:
	explicit FileUtilsExcep(const std::string& message) : msg(message) {}
	const std::string& what() const { return msg; }

private:
	std::string msg;
};

/// The name itself when the directory is empty or the name is absolute (starts with '/');
/// otherwise directory + '/' + name.
std::string join(const std::string& dir, const std::string& name);

/// Copy with every '\' replaced by '/', so that paths written with either separator compare equal.
std::string toPlatformSlashes(const std::string& path);

/// The text before the last '/'; empty when there is none.
std::string getDirectory(const std::string& path);

/// The text after the last '/'; the whole path when there is none.
std::string getFilename(const std::string& path);

/// True when both paths lead to one existing file: the same path, another spelling of it, or a link to it.
bool isSameFile(const std::string& a, const std::string& b);

/// Creates one folder (not its parents). Throws FileUtilsExcep.
void createDirectory(const std::string& path);

/// Creates the folder when nothing exists at the path; an existing file or folder is left alone.
void createDirectoryIfMissing(const std::string& path);

/// The file's bytes with every CR LF pair turned into LF (a lone CR stays), at most max_bytes of them (a reader
/// that refuses longer texts reads one more than its limit). Throws FileUtilsExcep.
std::string readEntireFileTextMode(const std::string& path, size_t max_bytes = SIZE_MAX);

/// Creates or truncates the file and writes the bytes. Throws FileUtilsExcep.
void writeEntireFile(const std::string& path, const void* data, size_t num_bytes);
void writeEntireFile(const std::string& path, const std::string& data);

/// Replaces the file as a whole: a reader sees either the old or the new contents, never a part.
/// The bytes go to an exclusively created temporary file in the target's folder, which is flushed to disk and
/// then renamed over the target. On failure the target is untouched and the temporary file removed.
/// Throws FileUtilsExcep.
void writeEntireFileAtomically(const std::string& path, const void* data, size_t num_bytes);
/// One piece of a file written from several buffers.
struct ByteRange
{
	const void* data;
	size_t size;
};
/// The same for a file made of several buffers written one after the other. A symbolic link is followed (the
/// file it names is replaced); a target that is a device, FIFO or socket is refused.
void writeEntireFileAtomically(const std::string& path, const std::vector<ByteRange>& parts);
void writeEntireFileAtomically(const std::string& path, const std::string& data);


/// A whole regular file mapped read-only. A file of size 0 has no mapping (null pointer, size 0).
/// Construction failures throw Lumerin::Exception. The mapping stays valid when the file is later replaced
/// by a rename, since it keeps the old file's contents.
class MemMappedFile
{
public:
	explicit MemMappedFile(const std::string& path);
	~MemMappedFile();

	MemMappedFile(const MemMappedFile&) = delete;
	MemMappedFile& operator=(const MemMappedFile&) = delete;

	const void* fileData() const { return data; }
	uint64_t fileSize() const { return size; }

private:
	const void* data;
	uint64_t size;
};

} // namespace FileUtils
