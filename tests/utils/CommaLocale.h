#pragma once

// Puts the process into a locale whose decimal separator is a comma, as a Qt application does on Linux when the
// user's locale is German, so tests can show that number text does not follow the locale. The machine need not
// have a German locale installed: one is compiled with localedef once per user into a cache folder under the
// temporary directory and found through LOCPATH.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace CommaLocale
{

inline bool decimalPointIsComma()
{
	char buf[16];
	std::snprintf(buf, sizeof(buf), "%.1f", 1.5);
	return std::string(buf) == "1,5";
}

inline bool trySetGerman()
{
	for (const char* name : { "de_DE.UTF-8", "de_DE.utf8", "de_DE" })
		if (std::setlocale(LC_ALL, name) && decimalPointIsComma())
			return true;
	std::setlocale(LC_ALL, "C");
	return false;
}

// Compiles de_DE.UTF-8 into `root`; a process that loses the race to another one simply uses the winner's copy.
inline bool buildLocale(const std::string& root, std::string& why_not)
{
	if (std::system("command -v localedef >/dev/null 2>&1") != 0)
	{
		why_not = "localedef is not available";
		return false;
	}
	mkdir(root.c_str(), 0700);
	std::string scratch = root + "/build-XXXXXX";
	if (!mkdtemp(&scratch[0]))
	{
		why_not = "cannot create a folder under " + root;
		return false;
	}
	const std::string built = scratch + "/de_DE.UTF-8";
	const std::string command = "localedef -c -i de_DE -f UTF-8 '" + built + "' >/dev/null 2>&1";
	std::system(command.c_str());
	std::error_code ec;
	if (std::filesystem::exists(built + "/LC_NUMERIC", ec))
		std::filesystem::rename(built, root + "/de_DE.UTF-8", ec);
	std::filesystem::remove_all(scratch, ec);
	if (!std::filesystem::exists(root + "/de_DE.UTF-8/LC_NUMERIC", ec))
	{
		why_not = "localedef could not build de_DE.UTF-8";
		return false;
	}
	return true;
}

/// Switches LC_ALL to a comma-decimal locale. On failure returns false with the reason in why_not.
inline bool enter(std::string& why_not)
{
	if (trySetGerman())
		return true;
	const char* tmp = std::getenv("TMPDIR");
	const std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/nebulith-test-locale-" +
		std::to_string(getuid());
	if (!std::filesystem::exists(root + "/de_DE.UTF-8/LC_NUMERIC") && !buildLocale(root, why_not))
		return false;
	setenv("LOCPATH", root.c_str(), 1);
	if (trySetGerman())
		return true;
	why_not = "the de_DE.UTF-8 locale built in " + root + " could not be selected";
	return false;
}

/// Back to the "C" locale.
inline void leave()
{
	std::setlocale(LC_ALL, "C");
}

} // namespace CommaLocale

/// Skips the current test when no comma locale can be had, else switches to it for the test's scope.
#define ENTER_COMMA_LOCALE_OR_SKIP() \
	std::string comma_locale_why_not; \
	if (!CommaLocale::enter(comma_locale_why_not)) \
		GTEST_SKIP() << "No comma-decimal locale: " << comma_locale_why_not; \
	struct CommaLocaleLeaver { ~CommaLocaleLeaver() { CommaLocale::leave(); } } comma_locale_leaver
