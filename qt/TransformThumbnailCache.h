#pragma once

#include "world/TransformRegistry.h"

#include <string>

/// Placeholder of the cache of transform pictures: it keeps where the pictures live and holds none yet.
class TransformThumbnailCache
{
public:
	TransformThumbnailCache(const std::string& executable_dir, const Nebulith::TransformRegistryRef& registry);

private:
	std::string executable_dir;
	Nebulith::TransformRegistryRef registry;
};
