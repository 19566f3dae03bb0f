// The command line of the desktop program vandrel. Qt-free, so that it is read before any Qt
// application exists (a wrong argument is reported without a display).
//
//   vandrel [--cache-folder] [QT-OPTION...]
//   vandrel --help | --version
//
// Arguments are taken exactly as written. Qt's own options (those QApplication reads, such as
// -style NAME, -stylesheet FILE, -reverse, -platform NAME, and the X11 platform's -display and
// -name; with one dash or two, and -style=NAME) are accepted and left in place for Qt to read;
// an option that takes a value must have one. Anything else is a usage error.
#pragma once

#include <string>

namespace vandrel {

struct AppCommandLine {
    enum class Action {
        kRun,         // start the program
        kHelp,        // print kAppHelp on standard output, exit 0
        kVersion,     // print "vandrel VERSION" on standard output, exit 0
        kUsageError,  // print `error` and a hint on standard error, exit 2
    };
    Action action = Action::kRun;
    // --cache-folder: the test passes write their scratch files into the program's folder in
    // the user's cache folder (see platform/working_folder.h), not into the current folder.
    bool cache_folder = false;
    // The values of Qt's -platform and -display options (the last of each), empty without one:
    // either names where the window goes, so the program starts without DISPLAY or
    // WAYLAND_DISPLAY then.
    std::string qt_platform;
    std::string qt_display;
    // For kUsageError: what was wrong, one line without the program name.
    std::string error;
};

// Reads argv[1] .. argv[argc - 1]. The first --help or --version wins over what follows it;
// the first unknown argument makes the whole line a usage error.
AppCommandLine ParseAppCommandLine(int argc, const char* const* argv);

// The --help text, ending in a newline.
extern const char kAppHelp[];

}  // namespace vandrel
