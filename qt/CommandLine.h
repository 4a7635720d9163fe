#pragma once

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

/// The application-wide dark palette.
QPalette makeDarkPalette();

/// -test and -gen_thumbs: print their line and end the process with exit code 1.
[[noreturn]] void runTestsStub();
[[noreturn]] void generateTransformPreviewsStub();

/// True when no platform was chosen (QT_QPA_PLATFORM unset or empty) and neither an X nor a Wayland display is
/// named in the environment. Read before the application object exists.
bool noDisplayAvailable();
