/*
 * Fills a list of name and picture pairs from PNG files on the first load, then keeps it for the
 * object's lifetime.
 */
#include "qt/TransformThumbnailCache.h"

#include "utils/ConsolePrint.h"
#include "utils/QtUtils.h"
#include "utils/Timer.h"

TransformThumbnailCache::TransformThumbnailCache(const std::string& app_dir_, const Nebulith::TransformRegistryRef& library_)
	: app_dir(app_dir_), library(library_)
{
}

TransformThumbnailCache::~TransformThumbnailCache()
{
}

void TransformThumbnailCache::load()
{
	// Emptiness is the "not loaded" mark, so a library without definitions is gone through again
	// on each call.
	if(!entries.empty())
		return;
	Timer timer;
	const std::vector<Nebulith::WorldNodeTransformDefRef>& defs = library->definitions_in_file_order;
	entries.resize(defs.size());
	for(size_t i = 0; i < defs.size(); ++i)
	{
		entries[i].first = defs[i]->name;
		entries[i].second = QImage(toQString(app_dir + "/data/transform_thumbs/" + defs[i]->name + ".png"), "PNG");
	}
	consolePrint("Thumb loading took " + timer.elapsedString());
}
