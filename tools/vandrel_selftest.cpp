// vandrel-selftest: the engine's self-test without a window.
//
//   vandrel-selftest [--passes N] [--limit L] [--verdicts | --no-verdicts]
//                    [--color=auto|always|never]
//   vandrel-selftest --help | --version
//
// Runs N test passes (default 1) in the current directory exactly as the dialog's run commands
// do: the title line, then for each pass the pass itself and the progress update, and after a
// run of more than one pass one more update. Each log line's text goes to standard output, one
// line each, in the log's text colours when colour is on (auto: when standard output is a
// terminal whose TERM is not "dumb"). When standard error is a terminal, a live status line
// there shows the elapsed time and the pass count. Verdicts are reported by default when L is
// 0 and not otherwise; the last of --verdicts and --no-verdicts wins.
//
// Exit status: 0 when no Red line was logged (every reported verdict matched and nothing
// failed), 1 when one was (a mismatch, or a scratch file that could not be written, reversed
// or compared) or when standard output could not be written, 2 on a usage error.

#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness/terminal_sinks.h"
#include "harness/test_harness.h"
#include "platform/colors.h"
#include "platform/std_descriptors.h"
#include "platform/version.h"

namespace {

constexpr char kProgram[] = "vandrel-selftest";
// getopt's short options: ':' first for our own missing-value message, then -h.
constexpr char kShortOptions[] = ":h";
constexpr char kUsage[] =
    "Usage: vandrel-selftest [--passes N] [--limit L] [--verdicts | --no-verdicts]\n"
    "                        [--color=auto|always|never]\n";
constexpr char kHelp[] =
    "Runs the self-test of the record reversal engine in the current directory and prints\n"
    "its log. Each pass writes, reverses twice and compares two test files there\n"
    "(_KestruneTmp1a.txt to _KestruneTmp3b.txt, overwritten by every pass).\n"
    "\n"
    "  --passes N        number of passes (default 1)\n"
    "  --limit L         line limit of each file's first reversal (default 0, none)\n"
    "  --verdicts        report whether each file came back intact (default when L is 0)\n"
    "  --no-verdicts     do not (default when L is not 0)\n"
    "  --color=WHEN      colour the log lines: auto (default), always or never\n"
    "  -h, --help        show this help and exit\n"
    "      --version     show the version and exit\n"
    "\n"
    "The dialog's three buttons are --passes 1, --passes 100 and --passes 100 --limit 200.\n"
    "Exit status: 0 when every reported verdict matched and nothing failed, 1 when a\n"
    "verdict did not match or a file could not be written, reversed or compared (a red\n"
    "line in the log), 2 on a usage error.\n";

enum class ColorMode { kAuto, kAlways, kNever };

enum OptionId {
    kOptPasses = 256,
    kOptLimit,
    kOptVerdicts,
    kOptNoVerdicts,
    kOptColor,
    kOptVersion,
};

// `text` with control bytes shown as '?', so that a message stays one line.
std::string Printable(const char* text) {
    std::string out = text;
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    return out;
}

int UsageError(const char* message, const char* value) {
    if (value != nullptr) {
        std::fprintf(stderr, "%s: %s '%s'\n", kProgram, message, Printable(value).c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", kProgram, message);
    }
    std::fputs(kUsage, stderr);
    return 2;
}

// A whole decimal number from 0 to INT_MAX.
bool ParseCount(const char* text, int* value) {
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed > INT_MAX) {
        return false;
    }
    *value = static_cast<int>(parsed);
    return true;
}

// Ends a run that only printed (help, version): 0 when standard output took it all, else 1
// with a message, as a truncated help text must not pass for a shown one.
int FinishOutput() {
    if (vandrel::StandardDescriptorWasClosed(STDOUT_FILENO)) {
        // Started with it closed: what went to /dev/null in its place was not written.
        std::fprintf(stderr, "%s: write error: %s\n", kProgram, std::strerror(EBADF));
        return 1;
    }
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) {
        return 0;
    }
    std::fprintf(stderr, "%s: write error: %s\n", kProgram, std::strerror(errno));
    return 1;
}

bool TerminalTakesColor() {
    const char* term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) == 1 && (term == nullptr || std::strcmp(term, "dumb") != 0);
}

// Hands the harness's progress on to the status line and, after each pass, ends the run once
// the log can no longer be written (a full disk, a reader gone while SIGPIPE is ignored): the
// passes still to come would only be lost, and the coreutils stop at their first write error
// too. Between passes no scratch file is open, so nothing is left half done.
class StopWhenLogFails : public vandrel::ProgressSink {
  public:
    explicit StopWhenLogFails(vandrel::TerminalStatusLine& status) : status_(status) {}

    void ShowProgress(const char* time_text, const char* count_text) override {
        status_.ShowProgress(time_text, count_text);
        // errno as the failed write of the log left it (each log line is flushed at once).
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            const int err = errno;
            status_.Finish();
            std::fprintf(stderr, "%s: could not write the log: %s\n", kProgram,
                         std::strerror(err != 0 ? err : EIO));
            std::exit(1);
        }
    }

  private:
    vandrel::TerminalStatusLine& status_;
};

// The long options that `arg` ("--ver", "--v=1") is a prefix of, when it is a prefix of more
// than one ("--verdicts or --version"); "" otherwise.
std::string AmbiguousChoices(const char* arg, const option* options) {
    if (std::strncmp(arg, "--", 2) != 0) {
        return "";
    }
    const char* name = arg + 2;
    const std::size_t length = std::strcspn(name, "=");
    std::vector<std::string> matches;
    for (const option* o = options; o->name != nullptr; ++o) {
        if (length > 0 && std::strncmp(o->name, name, length) == 0) {
            matches.push_back(std::string("--") + o->name);
        }
    }
    if (matches.size() < 2) {
        return "";
    }
    std::string choices = matches[0];
    for (std::size_t i = 1; i < matches.size(); ++i) {
        choices += (i + 1 == matches.size() ? " or " : ", ") + matches[i];
    }
    return choices;
}

}  // namespace

int main(int argc, char** argv) {
    vandrel::OpenStandardDescriptorsOrExit();
    // A write past the file size limit (RLIMIT_FSIZE) then fails with EFBIG and becomes that
    // file's Red line, instead of killing the run before it reports anything.
    ::signal(SIGXFSZ, SIG_IGN);
    static const option kOptions[] = {
        {"passes", required_argument, nullptr, kOptPasses},
        {"limit", required_argument, nullptr, kOptLimit},
        {"verdicts", no_argument, nullptr, kOptVerdicts},
        {"no-verdicts", no_argument, nullptr, kOptNoVerdicts},
        {"color", required_argument, nullptr, kOptColor},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kOptVersion},
        {nullptr, 0, nullptr, 0},
    };
    int passes = 1;
    int limit = 0;
    int verdicts = -1;  // not chosen: follows the limit
    ColorMode color = ColorMode::kAuto;

    opterr = 0;
    int option = 0;
    while ((option = getopt_long(argc, argv, kShortOptions, kOptions, nullptr)) != -1) {
        switch (option) {
            case kOptPasses:
                if (!ParseCount(optarg, &passes)) {
                    return UsageError("invalid number of passes", optarg);
                }
                break;
            case kOptLimit:
                if (!ParseCount(optarg, &limit)) {
                    return UsageError("invalid line limit", optarg);
                }
                break;
            case kOptVerdicts:
                verdicts = 1;
                break;
            case kOptNoVerdicts:
                verdicts = 0;
                break;
            case kOptColor:
                if (std::strcmp(optarg, "auto") == 0) {
                    color = ColorMode::kAuto;
                } else if (std::strcmp(optarg, "always") == 0) {
                    color = ColorMode::kAlways;
                } else if (std::strcmp(optarg, "never") == 0) {
                    color = ColorMode::kNever;
                } else {
                    return UsageError("invalid colour mode", optarg);
                }
                break;
            case 'h':
                std::fputs(kUsage, stdout);
                std::fputs(kHelp, stdout);
                return FinishOutput();
            case kOptVersion:
                std::printf("%s %s\n", kProgram, vandrel::kVersion);
                return FinishOutput();
            case ':':
                // Only long options take values, and they always move optind past themselves.
                return UsageError("missing value for", argv[optind - 1]);
            default:
                // An unknown character of a short option cluster ("-xy") is named by itself:
                // optind may still point at its cluster, or past it. Every other error is a long
                // option, which optind has passed; optopt then holds the option's own value ('h'
                // for --help=x, 256 and up for the others) when it was given a value it does not
                // take, or 0 when the name is unknown.
                if (optopt > 0 && optopt < 256 && optopt != 'h') {
                    const char short_option[] = {'-', static_cast<char>(optopt), '\0'};
                    return UsageError("unknown option", short_option);
                }
                if (optopt != 0) {
                    return UsageError("the option takes no value:", argv[optind - 1]);
                }
                {
                    const std::string choices = AmbiguousChoices(argv[optind - 1], kOptions);
                    if (!choices.empty()) {
                        const std::string message = "(" + choices + ")";
                        std::fprintf(stderr, "%s: ambiguous option '%s' %s\n", kProgram,
                                     Printable(argv[optind - 1]).c_str(), message.c_str());
                        std::fputs(kUsage, stderr);
                        return 2;
                    }
                }
                return UsageError("unknown option", argv[optind - 1]);
        }
    }
    if (optind < argc) {
        return UsageError("unexpected argument", argv[optind]);
    }
    if (verdicts < 0) {
        verdicts = limit == 0 ? 1 : 0;
    }

    const bool use_color =
        color == ColorMode::kAlways || (color == ColorMode::kAuto && TerminalTakesColor());
    const bool status_on_terminal = isatty(STDERR_FILENO) == 1;
    vandrel::TerminalStatusLine status(stderr, status_on_terminal);
    // The status line has to make room for log lines only when both share a terminal.
    const bool shared = status_on_terminal && isatty(STDOUT_FILENO) == 1;
    vandrel::TerminalLogSink log(stdout, use_color, shared ? &status : nullptr);
    StopWhenLogFails progress(status);
    vandrel::CTestHarness harness(log, progress);

    if (vandrel::StandardDescriptorWasClosed(STDOUT_FILENO)) {
        // Started with it closed: the log would go to the /dev/null standing in its place.
        std::fprintf(stderr, "%s: cannot write the log: %s\n", kProgram, std::strerror(EBADF));
        return 1;
    }
    log.AddLine(vandrel::Blue, vandrel::White, vandrel::CTestHarness::kTitleLine);
    harness.RunPasses(passes, verdicts, limit);
    status.Finish();

    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: could not write the log: %s\n", kProgram, std::strerror(errno));
        return 1;
    }
    return harness.RedLines() == 0 ? 0 : 1;
}
