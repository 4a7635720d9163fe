#pragma once

#include "world/TransformRegistry.h"

#include <QImage>

#include <string>
#include <utility>
#include <vector>

/// One picture per transform type of the library, read once from "<application dir>/data/transform_thumbs/
/// <name>.png". A missing or unreadable file leaves a null picture for that type.
class TransformThumbnailCache
{
public:
	TransformThumbnailCache(const std::string& app_dir, const Nebulith::TransformRegistryRef& library);
	~TransformThumbnailCache();

	/// Reads every picture in the library's definition order and prints "Thumb loading took <time>"; does
	/// nothing once entries are loaded.
	void load();

	/// (type name, picture), one per definition in library order; empty before the first load.
	std::vector<std::pair<std::string, QImage>> entries;

private:
	std::string app_dir;
	Nebulith::TransformRegistryRef library;
};
