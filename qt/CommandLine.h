#pragma once

#include "render/RenderControl.h"
#include "utils/ArgumentParser.h"

#include <QPalette>
#include <string>
#include <vector>

/// The program's version, shown in the banner and the About dialog.
extern const char* const NEBULITH_VERSION;
/// Organisation and application names of every QSettings of the program.
extern const char* const SETTINGS_ORGANISATION;
extern const char* const SETTINGS_APPLICATION;
/// Settings key of the recent-files list.
extern const char* const RECENT_FILES_SETTINGS_KEY;

/// Parses the program's arguments (args[0], the program path, is skipped) against the option table of the
/// program. Throws ArgumentParserExcep for a second free-standing argument, a missing value or a value of the
/// wrong type.
ArgumentParser parseCommandLine(const std::vector<std::string>& args);

/// The stopping sampling level of every mode when -haltsl is not given.
extern const double DEFAULT_HALT_SAMPLING_LEVEL;

/// What the program takes from its command line.
struct CommandLineSettings
{
	std::string world_path;        // empty: no world file
	std::string output_image_path; // the value of -o
	bool silent = false;
	bool run_tests = false;
	bool gen_thumbs = false;
	/// Batch flag, batch output folder (the value of -o, else ".") and halt sampling level (the value of -haltsl,
	/// else DEFAULT_HALT_SAMPLING_LEVEL); the other fields at their defaults.
	RenderControl render_control;
};

/// Parses the arguments (args[0] skipped) and derives the settings. Throws ArgumentParserExcep, also for a
/// -haltsl value that is not finite.
CommandLineSettings readCommandLine(const std::vector<std::string>& args);

/// True when a word of the arguments is -silent or -batch. Read without parsing, so that a command line that
/// fails to parse is still known to be a run that nobody attends.
bool asksForUnattendedRun(const std::vector<std::string>& args);

/// The application-wide dark palette.
QPalette makeDarkPalette();

/// -test and -gen_thumbs: print their line and end the process with exit code 1.
[[noreturn]] void runTestsStub();
[[noreturn]] void generateTransformPreviewsStub();

/// True when no platform was chosen (QT_QPA_PLATFORM unset or empty) and neither an X nor a Wayland display is
/// named in the environment. Read before the application object exists.
bool noDisplayAvailable();

/// The platform list for QT_QPA_PLATFORM when none was chosen but a display is named: the platforms Qt would try
/// by itself ("wayland;xcb" when XDG_SESSION_TYPE is "wayland", else "xcb") followed by "offscreen". A display
/// that cannot be opened (nothing listening, a refused authorisation) then leaves the application object on the
/// offscreen platform instead of aborting in its constructor.
std::string platformsWithOffscreenFallback();

/// The displays the environment names, for messages: DISPLAY ":0", WAYLAND_DISPLAY "wayland-0" or both, joined
/// by " and ".
std::string namedDisplays();
