#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

/// The permission field ("r-xp", "rw-p", ...) of the /proc/self/maps line that contains the address; empty when the
/// address is not mapped.
inline std::string mappingPermissions(const void* address)
{
	const uint64_t a = reinterpret_cast<uint64_t>(address);
	std::ifstream maps("/proc/self/maps");
	std::string line;
	while(std::getline(maps, line))
	{
		std::istringstream fields(line);
		std::string range, permissions;
		fields >> range >> permissions;
		const size_t dash = range.find('-');
		const uint64_t begin = std::stoull(range.substr(0, dash), nullptr, 16);
		const uint64_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
		if(a >= begin && a < end)
			return permissions;
	}
	return std::string();
}
