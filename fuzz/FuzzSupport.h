#pragma once

#include "world/TransformRegistry.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace FuzzSupport
{

inline std::string text(const uint8_t* data, size_t size)
{
	return std::string(reinterpret_cast<const char*>(data), size);
}

/// The standard transform library of the checkout, read once.
inline const Nebulith::TransformRegistry& library()
{
	static Nebulith::TransformRegistryRef registry =
		new Nebulith::TransformRegistry(std::string(NEBULITH_SOURCE_DIR) + "/data/standard_transforms.xml");
	return *registry;
}

} // namespace FuzzSupport
