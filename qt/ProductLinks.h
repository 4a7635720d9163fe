#pragma once

#include <QString>

class QSettings;

/// The product's web addresses. Each is a setting ("links/" followed by the name) with the product's own
/// address as its default, so that a publisher can point them elsewhere.
enum class ProductLink
{
	OnlineManual,
	Tutorials,
	Forum,
	WebSite
};

/// The address configured for the link, else its default.
QString productLink(const QSettings& settings, ProductLink link);
/// The settings key of the link.
QString productLinkSettingsKey(ProductLink link);
