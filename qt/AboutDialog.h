#pragma once

#include "ui_AboutDialog.h"

#include <QDialog>
#include <string>

/// "Nebulith".
std::string productName();
/// "Nebulith v2.0.19, Linux 64-bit build.": product, version and platform.
std::string versionLine();
/// The dialog's rich text: the version line, a line on large pages when huge pages can back the histogram
/// (with the kind that backed the last one), and a link to the web site.
QString aboutText(const QString& web_site);

/// The Help menu's About box: the logo, the version and platform, large-page support and the web site.
class AboutDialog : public QDialog, public Ui_AboutDialog
{
	Q_OBJECT
public:
	/// The web site is configuration (ProductLink::WebSite).
	AboutDialog(QWidget* parent, const QString& web_site);
};
