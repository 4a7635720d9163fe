#include "qt/TransformThumbnailCache.h"

TransformThumbnailCache::TransformThumbnailCache(const std::string& executable_dir_,
	const Nebulith::TransformRegistryRef& registry_)
	: executable_dir(executable_dir_), registry(registry_)
{
}
