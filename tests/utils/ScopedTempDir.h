#pragma once

#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

/// A fresh folder under the system's temporary folder, removed with everything in it at the end of the scope.
class ScopedTempDir
{
public:
	ScopedTempDir()
	{
		std::string templ = (std::filesystem::temp_directory_path() / "nebulith_test_XXXXXX").string();
		if(!mkdtemp(&templ[0]))
			throw std::runtime_error("mkdtemp failed");
		path = templ;
	}
	~ScopedTempDir()
	{
		std::error_code ec;
		std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
		std::filesystem::remove_all(path, ec);
	}
	ScopedTempDir(const ScopedTempDir&) = delete;
	ScopedTempDir& operator=(const ScopedTempDir&) = delete;

	std::string sub(const std::string& name) const { return path + "/" + name; }

	/// The names of the entries directly inside the folder.
	std::set<std::string> entries() const
	{
		std::set<std::string> names;
		for(const auto& e : std::filesystem::directory_iterator(path))
			names.insert(e.path().filename().string());
		return names;
	}

	std::string path;
};
