// The command line of the desktop program vandrel. Qt-free, so that it is read before any Qt
// application exists (a wrong argument is reported without a display).
//
//   vandrel [--cache-folder]
//   vandrel --help | --version
//
// Arguments are taken exactly as written; anything else is a usage error. Qt's own options
// (-platform and the like) are not accepted either: the QT_* environment variables do their
// work.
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
    bool cacheFolder = false;
    // For kUsageError: what was wrong, one line without the program name.
    std::string error;
};

// Reads argv[1] .. argv[argc - 1]. The first --help or --version wins over what follows it;
// the first unknown argument makes the whole line a usage error.
AppCommandLine ParseAppCommandLine(int argc, const char* const* argv);

// The --help text, ending in a newline.
extern const char kAppHelp[];

}  // namespace vandrel
