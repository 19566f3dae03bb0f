/*
 * Reads the program's arguments into an AppCommandLine, without printing or exiting itself.
 * Arguments are taken left to right: --cache-folder sets a flag and reading goes on, while help,
 * version or the first bad argument settles the action and ends it. Quoted makes a bad argument
 * fit for a one-line message.
 */
#include "app/command_line.h"

#include <cstring>

namespace vandrel {

const char kAppHelp[] =
    "Usage: vandrel [--cache-folder]\n"
    "The self-test of the Vandrel record reversal engine, in a window. Each test pass\n"
    "writes its six scratch files (_KestruneTmp1a.txt to _KestruneTmp3b.txt) into the\n"
    "current folder.\n"
    "\n"
    "      --cache-folder   use ${XDG_CACHE_HOME:-~/.cache}/vandrel instead, created as\n"
    "                       needed (the desktop entry starts vandrel this way)\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n";

namespace {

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

}  // namespace

AppCommandLine ParseAppCommandLine(int argc, const char* const* argv) {
    AppCommandLine line;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--cache-folder") == 0) {
            line.cacheFolder = true;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            line.action = AppCommandLine::Action::kHelp;
            // Later arguments go unread: "--help --bogus" gives kHelp, not an error.
            return line;
        } else if (std::strcmp(arg, "--version") == 0) {
            line.action = AppCommandLine::Action::kVersion;
            return line;
        } else {
            line.action = AppCommandLine::Action::kUsageError;
            // An empty argument has its terminator here and counts as unexpected; a lone "-"
            // counts as an unknown option.
            line.error = arg[0] == '-' ? "unknown option " + Quoted(arg)
                                       : "unexpected argument " + Quoted(arg) +
                                             ": vandrel takes no file names";
            return line;
        }
    }
    return line;
}

}  // namespace vandrel
