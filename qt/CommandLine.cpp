/*
 * Turns the argument words into settings and works out from the environment which display platform
 * can be tried. parseCommandLine applies the option table, then readCommandLine copies the results
 * out and checks what the table cannot express. The display functions read environment variables
 * and nothing else, so they work before a Qt application exists. The palette and the two stubs
 * that end the process stand apart from this.
 */
#include "qt/CommandLine.h"

#include "utils/ConsolePrint.h"
#include "utils/StringUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

const char* const NEBULITH_VERSION = "2.0.19";
const char* const SETTINGS_ORGANISATION = "Tarnwell Technologies";
const char* const SETTINGS_APPLICATION = "Nebulith2";
const char* const RECENT_FILES_SETTINGS_KEY = "MainWindow/recentFiles";
const double DEFAULT_HALT_SAMPLING_LEVEL = 8.0;

ArgumentParser parseCommandLine(const std::vector<std::string>& args)
{
	// An empty type list marks a plain flag, one entry an option followed by a value of that type.
	// The table only makes an option known; readCommandLine has to copy its value out.
	ArgumentParser::SyntaxTable syntax;
	syntax["-test"] = {};
	syntax["-gen_thumbs"] = {};
	syntax["-list_variations"] = {};
	syntax["-silent"] = {};
	syntax["-batch"] = {};
	syntax["-haltsl"] = { ArgumentParser::ArgType_double };
	syntax["-o"] = { ArgumentParser::ArgType_string };
	return ArgumentParser(args, syntax);
}

CommandLineSettings readCommandLine(const std::vector<std::string>& args)
{
	const ArgumentParser parser = parseCommandLine(args);
	CommandLineSettings settings;
	settings.run_tests = parser.isArgPresent("-test");
	settings.gen_thumbs = parser.isArgPresent("-gen_thumbs");
	settings.silent = parser.isArgPresent("-silent");
	settings.world_path = parser.getFreeStandingArg();
	RenderControl& control = settings.render_control;
	if(parser.isArgPresent("-o"))
	{
		settings.output_image_path = parser.getArgStringValue("-o");
		// The one value fills both fields, with or without -batch.
		control.batch_output_dir = settings.output_image_path;
	}
	control.batch_mode = parser.isArgPresent("-batch");
	// The record's own default (-1) only means "unset".
	control.halt_sampling_level = DEFAULT_HALT_SAMPLING_LEVEL;
	if(parser.isArgPresent("-haltsl"))
	{
		const double level = parser.getArgDoubleValue("-haltsl");
		// NaN makes every ordered comparison false and a finite level never reaches infinity, so
		// neither can serve as a stopping level.
		if(!std::isfinite(level))
			throw ArgumentParserExcep("The value of -haltsl must be a finite number, not '" + doubleToString(level) + "'.");
		control.halt_sampling_level = level;
	}
	return settings;
}

bool asksForUnattendedRun(const std::vector<std::string>& args)
{
	// Skips the program path; the test for an empty list keeps the start from moving past the end.
	return std::any_of(args.begin() + (args.empty() ? 0 : 1), args.end(),
		[](const std::string& word) { return word == "-silent" || word == "-batch"; });
}

QPalette makeDarkPalette()
{
	QPalette palette;
	// Without a colour group, setColor sets the role for active, inactive and disabled widgets
	// alike.
	const auto set = [&](QPalette::ColorRole role, int r, int g, int b) { palette.setColor(role, QColor(r, g, b, 255)); };
	set(QPalette::Window, 66, 67, 68);
	set(QPalette::WindowText, 224, 224, 224);
	set(QPalette::Button, 64, 66, 68);
	set(QPalette::ButtonText, 192, 192, 192);
	set(QPalette::Light, 110, 110, 110);
	set(QPalette::Midlight, 120, 120, 120);
	set(QPalette::Mid, 70, 70, 70);
	set(QPalette::Dark, 35, 35, 35);
	set(QPalette::Shadow, 12, 12, 12);
	set(QPalette::Text, 192, 192, 192);
	set(QPalette::BrightText, 255, 255, 255);
	set(QPalette::Base, 92, 92, 92);
	set(QPalette::AlternateBase, 97, 92, 92);
	set(QPalette::Highlight, 244, 160, 28);
	set(QPalette::HighlightedText, 255, 255, 255);
	return palette;
}

void runTestsStub()
{
	consolePrint("BUILD_TESTS is not enabled, tests cannot be run.");
	std::exit(1);
}

void generateTransformPreviewsStub()
{
	consolePrint("BUILD_TESTS is not enabled, cannot generate transform previews.");
	std::exit(1);
}

namespace
{

std::string environmentValue(const char* name)
{
	// getenv returns null for an unset variable; from here on unset and empty count as the same.
	const char* value = std::getenv(name);
	return value ? std::string(value) : std::string();
}

} // namespace

bool noDisplayAvailable()
{
	return environmentValue("QT_QPA_PLATFORM").empty() && environmentValue("DISPLAY").empty() &&
		environmentValue("WAYLAND_DISPLAY").empty();
}

std::string platformsWithOffscreenFallback()
{
	// Qt 5.15 on Linux tries the session's platform first and then its default, xcb.
	return environmentValue("XDG_SESSION_TYPE") == "wayland" ? "wayland;xcb;offscreen" : "xcb;offscreen";
}

std::string namedDisplays()
{
	std::string text;
	for(const char* name : { "DISPLAY", "WAYLAND_DISPLAY" })
	{
		const std::string value = environmentValue(name);
		if(value.empty())
			continue;
		// Joins only when a name is already there, so a lone WAYLAND_DISPLAY gets no leading " and
		// ".
		if(!text.empty())
			text += " and ";
		text += std::string(name) + " \"" + value + "\"";
	}
	return text;
}
