/*
 * Builds the About box's HTML from the product constants, the large-page state and the given
 * address, and shows it in the form's text widget.
 */
#include "qt/AboutDialog.h"

#include "qt/CommandLine.h"
#include "render/LargePages.h"

static void initAboutResources()
{
	Q_INIT_RESOURCE(AboutDialog);
}

std::string productName()
{
	return "Nebulith";
}

std::string versionLine()
{
	return productName() + " v" + NEBULITH_VERSION + ", " + "Linux 64-bit " + "build.";
}

QString aboutText(const QString& web_site)
{
	QString html = "<h2>" + QString::fromStdString(versionLine()).toHtmlEscaped() + "</h2>";
	if(enableLockMemoryPrivilege())
	{
		html += "<h3>Large page support enabled.</h3>";
		const LargePageKind kind = lastHistogramPageKind();
		if(kind != LargePageKind::None)
			html += QString("<p>The histogram is in ") + largePageKindText(kind) + ".</p>";
	}
	html += "<br />";
	// Escaping also replaces double quotes, so the address cannot end the href attribute early.
	const QString address = web_site.toHtmlEscaped();
	html += "<a href=\"" + address + "\"><span style=\" text-decoration: underline; color:#ffffff;\">" + address +
		"</span></a>";
	return html;
}

AboutDialog::AboutDialog(QWidget* parent, const QString& web_site) : QDialog(parent)
{
	initAboutResources();
	// The form has to be set up first, because it creates the text widget used next.
	setupUi(this);
	text->setText(aboutText(web_site));
	text->setOpenExternalLinks(true);
}
