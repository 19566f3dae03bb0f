#include "app/command_line.h"

#include <cstring>

namespace vandrel {

const char kAppHelp[] =
    "Usage: vandrel [--cache-folder] [QT-OPTION...]\n"
    "The self-test of the Vandrel record reversal engine, in a window. Each test pass\n"
    "writes its six scratch files (_KestruneTmp1a.txt to _KestruneTmp3b.txt) into the\n"
    "current folder.\n"
    "\n"
    "      --cache-folder   use ${XDG_CACHE_HOME:-~/.cache}/vandrel instead, created as\n"
    "                       needed (the desktop entry starts vandrel this way)\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Qt's own options pass through to Qt: -style NAME, -stylesheet FILE, -reverse,\n"
    "-platform NAME[:OPTIONS] and the others a Qt application takes (with one dash or\n"
    "two). Without DISPLAY and WAYLAND_DISPLAY vandrel says there is no display and\n"
    "ends with status 1, unless -platform (or QT_QPA_PLATFORM) names the platform to\n"
    "use, or -display names an X display: -platform offscreen runs with no screen at\n"
    "all, and -platform wayland needs a running compositor (status 1 without one).\n";

namespace {

// The options QApplication takes for itself, with the X11 platform's, and whether each takes
// the next argument as its value. Qt reads them with one leading dash or two.
struct QtOption {
    const char* name;  // without its dashes
    bool takes_value;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"session", true},
    {"style", true},
    {"stylesheet", true},
    {"display", true},
    {"geometry", true},
    {"title", true},
    {"icon", true},
    {"name", true},
    {"reverse", false},
    {"widgetcount", false},
    {"testability", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
};
// Options Qt also takes as -NAME=VALUE.
constexpr const char* kQtJoinedOptions[] = {"style=", "stylesheet=", "qmljsdebugger="};

// `arg` without one or two leading dashes, or null when it does not start with a dash.
const char* OptionName(const char* arg) {
    if (arg[0] != '-') {
        return nullptr;
    }
    return arg[1] == '-' ? arg + 2 : arg + 1;
}

// `arg` in quotes, with control bytes shown as '?' so that a message stays one line.
std::string Quoted(const char* arg) {
    std::string quoted = "'";
    for (const char* p = arg; *p != '\0'; ++p) {
        // Unsigned, because where char is signed the bytes from 0x80 up, as in UTF-8 text, would
        // be negative and pass the < 0x20 test.
        const auto byte = static_cast<unsigned char>(*p);
        quoted.push_back(byte < 0x20 || byte == 0x7F ? '?' : *p);
    }
    return quoted + "'";
}

const QtOption* FindQtOption(const char* arg) {
    const char* name = OptionName(arg);
    if (name == nullptr) {
        return nullptr;
    }
    for (const QtOption& option : kQtOptions) {
        if (std::strcmp(name, option.name) == 0) {
            return &option;
        }
    }
    return nullptr;
}

bool IsJoinedQtOption(const char* arg) {
    const char* name = OptionName(arg);
    if (name == nullptr) {
        return false;
    }
    for (const char* prefix : kQtJoinedOptions) {
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

AppCommandLine ParseAppCommandLine(int argc, const char* const* argv) {
    AppCommandLine line;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--cache-folder") == 0) {
            line.cache_folder = true;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            line.action = AppCommandLine::Action::kHelp;
            return line;
        } else if (std::strcmp(arg, "--version") == 0) {
            line.action = AppCommandLine::Action::kVersion;
            return line;
        } else if (const QtOption* option = FindQtOption(arg)) {
            if (option->takes_value) {
                if (i + 1 >= argc) {
                    line.action = AppCommandLine::Action::kUsageError;
                    line.error = "option " + Quoted(arg) + " needs a value";
                    return line;
                }
                ++i;
                if (std::strcmp(option->name, "platform") == 0) {
                    line.qt_platform = argv[i];
                } else if (std::strcmp(option->name, "display") == 0) {
                    line.qt_display = argv[i];
                }
            }
        } else if (IsJoinedQtOption(arg)) {
            // Qt reads it itself.
        } else {
            line.action = AppCommandLine::Action::kUsageError;
            line.error = arg[0] == '-' ? "unknown option " + Quoted(arg)
                                       : "unexpected argument " + Quoted(arg) +
                                             ": vandrel takes no file names";
            return line;
        }
    }
    return line;
}

}  // namespace vandrel
