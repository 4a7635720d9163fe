/*
 * Looks up each link's settings key and built-in address in one table, which both public functions
 * read.
 */
#include "qt/ProductLinks.h"

#include <QSettings>

namespace
{

struct LinkEntry
{
	const char* key;
	const char* address;
};

const LinkEntry& entry(ProductLink link)
{
	static const LinkEntry entries[] = {
		{ "links/online_manual", "https://nebulith.org/manual/" },
		{ "links/tutorials", "https://nebulith.org/manual/tutorials/" },
		{ "links/forum", "https://nebulith.org/forum/" },
		{ "links/web_site", "https://nebulith.org/" },
	};
	// The enum value is the index, so the rows must keep the order of ProductLink's enumerators.
	return entries[int(link)];
}

} // namespace

QString productLinkSettingsKey(ProductLink link)
{
	return entry(link).key;
}

QString productLink(const QSettings& settings, ProductLink link)
{
	const QString configured = settings.value(entry(link).key).toString();
	// A setting stored as empty text counts as unset.
	return configured.isEmpty() ? QString(entry(link).address) : configured;
}
