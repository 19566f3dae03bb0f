// The desktop program vandrel. The one application object runs the main dialog, and the process
// ends when the dialog closes. The command line is read first, before any Qt application
// exists: --cache-folder (the desktop entry's) moves the scratch files into the program's own
// folder, --help and --version answer without a display, Qt's own options are left for Qt,
// anything else is refused. Without a display the program says so and ends with status 1.
#include <signal.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/command_line.h"
#include "app/test_harness_app.h"
#include "platform/std_descriptors.h"
#include "platform/version.h"
#include "platform/working_folder.h"

using vandrel::CTestHarnessApp;

namespace {

CTestHarnessApp the_app;

// Writes `text` to standard output; false, after saying why, when it could not be written.
bool Print(const char* text) {
    if (vandrel::StandardDescriptorWasClosed(STDOUT_FILENO)) {
        // Started with it closed: what would go to /dev/null in its place is not written.
        std::fprintf(stderr, "vandrel: cannot write standard output: %s\n", std::strerror(EBADF));
        return false;
    }
    if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) {
        return true;
    }
    std::fprintf(stderr, "vandrel: cannot write standard output: %s\n", std::strerror(errno));
    return false;
}

// Whether Qt has a display to start on: an X or Wayland display, or a platform plugin chosen
// by name (offscreen, say), in the environment or on the command line. A named platform that
// cannot start (wayland without a compositor) ends the program in Application::Run.
bool HasDisplay(const vandrel::AppCommandLine& line) {
    if (!line.qt_platform.empty() || !line.qt_display.empty()) {
        return true;
    }
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    vandrel::OpenStandardDescriptorsOrExit();
    // A scratch file written past the file size limit (RLIMIT_FSIZE) then fails with EFBIG and
    // shows as that file's red line in the log, instead of the signal ending the program.
    ::signal(SIGXFSZ, SIG_IGN);
    const vandrel::AppCommandLine line = vandrel::ParseAppCommandLine(argc, argv);
    switch (line.action) {
        case vandrel::AppCommandLine::Action::kRun:
            break;
        case vandrel::AppCommandLine::Action::kHelp:
            return Print(vandrel::kAppHelp) ? 0 : 1;
        case vandrel::AppCommandLine::Action::kVersion:
            return Print((std::string("vandrel ") + vandrel::kVersion + "\n").c_str()) ? 0 : 1;
        case vandrel::AppCommandLine::Action::kUsageError:
            std::fprintf(stderr, "vandrel: %s\nTry 'vandrel --help' for more information.\n",
                         line.error.c_str());
            return 2;
    }
    // Qt ends the process with an abort when it finds no display to connect to; say what is
    // missing instead, before anything is created.
    if (!HasDisplay(line)) {
        std::fprintf(stderr,
                     "vandrel: no display: neither DISPLAY nor WAYLAND_DISPLAY is set "
                     "(vandrel-selftest runs the self-test without a window)\n");
        return 1;
    }
    if (line.cache_folder) {
        std::string error;
        if (!vandrel::EnterWorkingFolder(vandrel::CacheWorkingFolder(), &error)) {
            std::fprintf(stderr, "vandrel: %s\n", error.c_str());
            return 1;
        }
    }
    // Taskbars and Wayland compositors match the window to the installed desktop entry, and
    // so to its icon, through this id.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(vandrel::kDesktopId));
    return vandrel::Application::Instance()->Run(argc, argv);
}
