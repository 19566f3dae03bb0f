/*
 * Turns an argument vector into a ReverseOptions value or one usage message. ParseReverseOptions
 * walks the arguments once, looks each option up in a constant table through FindLong or
 * FindShort, and hands the row and its argument to Apply, which stores the value or refuses it.
 * What depends on several options waits until the walk is over, so the order of the options does
 * not matter there: first the layout and the default separator are settled, then CheckCombination
 * runs, and only then is standard input filled in as the default operand. Help, version and the
 * first error return early and skip all of that.
 */
#include "tools/reverse_options.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace vandrel {

namespace {

// Every option, one row each. A row with no short name has '\0'.
enum class OptionId {
    // An id stands for an effect, not for a spelling, so two rows of the table may share one.
    kSeparator,
    kBefore,
    kLimit,
    kOutput,
    kInPlace,
    kNoClobber,
    kSync,
    kTerminated,
    kChunkSize,
    kProgress,
    kHelp,
    kVersion,
    kRegex,
};

// The lookups return pointers to rows, which stay valid because the table has static storage.
// `takes_argument` decides how the parser consumes what follows the name, before Apply sees the
// option.
struct OptionSpec {
    const char* long_name;
    char short_name;
    bool takes_argument;
    OptionId id;
};

// A long name added here can make an abbreviation ambiguous that was unique before: "--s" already
// fits both separator and sync, while "--se" finds one row. The usage text is written by hand and
// does not follow this table.
constexpr OptionSpec kOptionTable[] = {
    {"separator", 's', true, OptionId::kSeparator},
    {"delimiter", '\0', true, OptionId::kSeparator},  // the same option under its old name
    {"before", 'b', false, OptionId::kBefore},
    {"limit", 'n', true, OptionId::kLimit},
    {"output", 'o', true, OptionId::kOutput},
    {"in-place", 'i', false, OptionId::kInPlace},
    {"no-clobber", 'k', false, OptionId::kNoClobber},
    {"sync", '\0', false, OptionId::kSync},
    {"terminated", '\0', false, OptionId::kTerminated},
    {"chunk-size", '\0', true, OptionId::kChunkSize},
    {"progress", '\0', false, OptionId::kProgress},
    {"help", 'h', false, OptionId::kHelp},
    {"version", '\0', false, OptionId::kVersion},
    {"regex", 'r', false, OptionId::kRegex},  // known, to be refused with the reason
};

// What the options say beside ReverseOptions, for the checks once all are read.
struct Seen {
    // Tells a typed separator from the default one, so that `--terminated -s $'\n'` keeps its LF
    // instead of being switched to CR LF.
    bool separator = false;
    // `before` and `terminated` are kept apart because ReverseOptions has room for one layout
    // only; if each option wrote the layout directly, the later one would win and the conflict
    // would go unnoticed.
    bool before = false;
    bool terminated = false;
    bool output = false;
};

// A whole decimal number (an optional sign, then digits only) within [min, INT32_MAX].
bool ParseNumber(std::string_view text, std::int64_t min, std::int32_t* value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Refuses an empty text and a sign with no digits after it.
    if (i == text.size()) {
        return false;
    }
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        // `v` is at most INT32_MAX before this step, so the result is at most 21474836479 and fits
        // easily in 64 bits. For "2147483648" the first nine digits give 214748364, the last makes
        // 2147483648, and the check below refuses it.
        v = v * 10 + (text[i] - '0');
        if (v > INT32_MAX) {
            return false;  // also keeps v from overflowing
        }
    }
    // The sign is applied before the comparison with `min`, so "-5" fails a minimum of 0 while
    // "-0" passes as 0. `*value` is written only on success; a refused text leaves the earlier
    // setting in place.
    if (negative) {
        v = -v;
    }
    if (v < min) {
        return false;
    }
    *value = static_cast<std::int32_t>(v);
    return true;
}

std::string ShortName(char c) {
    // The std::string has to be built first: adding a char to the bare literal would move a
    // pointer instead of appending.
    return std::string("-") + c;
}

// Applies one option. False with `*error` set when its argument is refused.
bool Apply(const OptionSpec& row, std::string_view argument, ReverseOptions* options, Seen* seen,
           std::string* error) {
    // Each case returns and there is no default, so a compiler that warns about unhandled
    // enumerators can point out an OptionId added without a case. A repeated option with a value
    // overwrites the earlier one: after `-n 5 -n 7` the limit is 7.
    switch (row.id) {
        case OptionId::kSeparator:
            // Taken as typed, as tac takes it; an empty argument is the NUL byte, the one byte
            // an argument cannot carry.
            options->separator = argument.empty() ? std::string(1, '\0') : std::string(argument);
            // Set for an empty argument too, so `--terminated -s ''` keeps the NUL byte.
            seen->separator = true;
            return true;
        case OptionId::kBefore:
            seen->before = true;
            return true;
        case OptionId::kLimit:
            if (!ParseNumber(argument, 0, &options->limit)) {
                *error = "invalid limit " + QuoteForMessage(argument) +
                         ": a whole number from 0 to 2147483647";
                return false;
            }
            return true;
        case OptionId::kOutput:
            if (argument.empty()) {
                *error = "a file name cannot be empty";
                return false;
            }
            // Only the bare dash is refused; a file of that name can still be given as "./-".
            if (argument == "-") {
                *error = "-o takes a file name; standard output is where the records go without it";
                return false;
            }
            options->output = std::string(argument);
            seen->output = true;
            return true;
        case OptionId::kInPlace:
            options->in_place = true;
            return true;
        case OptionId::kNoClobber:
            options->no_clobber = true;
            return true;
        case OptionId::kSync:
            options->sync = true;
            return true;
        case OptionId::kTerminated:
            seen->terminated = true;
            return true;
        case OptionId::kChunkSize:
            // Only the range is checked here. Whether the chunk can hold the separator is left to
            // CheckCombination, because -s may come later on the command line.
            if (!ParseNumber(argument, 1, &options->chunk_size)) {
                *error = "invalid chunk size " + QuoteForMessage(argument) +
                         ": a whole number from 1 to 2147483647";
                return false;
            }
            return true;
        case OptionId::kProgress:
            options->progress = true;
            return true;
        case OptionId::kHelp:
            // Any action other than kReverse makes the parser return at once, so `-i -h` asks for
            // help instead of complaining that no FILE was given.
            options->action = ReverseAction::kHelp;
            return true;
        case OptionId::kVersion:
            options->action = ReverseAction::kVersion;
            return true;
        // Having a row in the table gives -r, --regex and abbreviations such as --reg this
        // explanation instead of "unknown option". The row takes no argument, so a pattern after
        // it is not looked at.
        case OptionId::kRegex:
            *error =
                "-r/--regex is not supported: a regular expression has no bounded length, so "
                "its backward search has no bounded memory";
            return false;
    }
    return true;
}

// The row for a long option named `name` (without "--"): the exact name, else the one row it
// is a prefix of. Null with `*error` set when there is none or more than one.
const OptionSpec* FindLong(std::string_view name, std::string_view typed, std::string* error) {
    const OptionSpec* found = nullptr;
    std::string candidates;
    int matches = 0;
    for (const OptionSpec& row : kOptionTable) {
        const std::string_view full(row.long_name);
        // An exact match returns straight away, even when earlier rows have already matched as
        // prefixes, so a name that is also the start of a longer one stays usable.
        if (full == name) {
            return &row;
        }
        // An empty name, as in "--=x", is a prefix of every row; the guard makes it unknown rather
        // than ambiguous.
        if (!name.empty() && full.substr(0, name.size()) == name) {
            found = &row;
            ++matches;
            // Collects the names for the ambiguity message, in table order: "--s" yields
            // "--separator, --sync".
            candidates += (candidates.empty() ? "--" : ", --") + std::string(full);
        }
    }
    if (matches == 1) {
        return found;
    }
    if (matches == 0) {
        *error = "unknown option " + QuoteForMessage(typed);
    } else {
        *error = "ambiguous option " + QuoteForMessage(typed) + " (" + candidates + ")";
    }
    return nullptr;
}

const OptionSpec* FindShort(char c) {
    for (const OptionSpec& row : kOptionTable) {
        // '\0' marks a row without a short name, so it must never count as a match; otherwise a
        // '\0' would find the delimiter row.
        if (row.short_name != '\0' && row.short_name == c) {
            return &row;
        }
    }
    return nullptr;
}

bool Stops(const ReverseOptions& options) {
    return options.action != ReverseAction::kReverse;
}

// The combinations that make no sense, checked once every option is read. Empty when none.
std::string CheckCombination(const ReverseOptions& options, const Seen& seen) {
    // The checks run in order and the first that fails gives the message, so a command line with
    // several conflicts reports one at a time.
    if (seen.before && seen.terminated) {
        return "-b and --terminated cannot be combined: they are two different layouts";
    }
    if (options.in_place) {
        if (seen.output) {
            return "-i and -o cannot be combined: -i writes each FILE back into itself";
        }
        if (options.no_clobber) {
            return "-i and -k cannot be combined: -i replaces each FILE by definition";
        }
        // This relies on running before the parser adds "-" for an empty list; afterwards, a bare
        // -i would be told that it cannot take standard input, which nobody typed.
        if (options.files.empty()) {
            return "-i needs at least one FILE";
        }
        for (const std::string& file : options.files) {
            if (file == "-") {
                return "-i cannot take standard input ('-'): it has no file to replace";
            }
        }
    }
    // With -i and -k together the function has already returned above, so this is reached only
    // when -k stands without -i.
    if (options.no_clobber && !seen.output) {
        return "-k needs -o: standard output is never overwritten";
    }
    if (options.sync && !options.in_place && !seen.output) {
        return "--sync needs -o or -i: standard output is not a file this program replaces";
    }
    // The chunk size is at least 1, so the cast keeps its value. Equal lengths pass: the two bytes
    // of CR LF fit `--chunk-size=2` but not 1. The separator must be final by now, including the
    // default that --terminated brings.
    if (options.separator.size() > static_cast<std::size_t>(options.chunk_size)) {
        return "the separator (" + std::to_string(options.separator.size()) +
               " bytes) is longer than the chunk size (" + std::to_string(options.chunk_size) +
               " bytes)";
    }
    return {};
}

}  // namespace

ReverseOptionsResult ParseReverseOptions(int argc, const char* const* argv) {
    ReverseOptionsResult result;
    // `options` and `error` are references into `result`, so each early return hands back what was
    // parsed so far together with the message.
    ReverseOptions& options = result.options;
    std::string& error = result.error;
    Seen seen;
    bool options_ended = false;

    for (int i = 1; i < argc; ++i) {
        // A null entry is read as an empty argument and so ends in the empty file name error, or
        // is refused in the same way after "--".
        const std::string_view arg(argv[i] != nullptr ? argv[i] : "");
        // The size test comes first, which keeps arg[0] from being read on an empty argument and
        // lets "-" through as an operand. After "--" everything is an operand, including "-n" and
        // a second "--".
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            if (arg.empty()) {
                error = "a file name cannot be empty";
                return result;
            }
            options.files.emplace_back(arg);  // "-" alone included
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg[1] == '-') {
            // --name, --name=value or --name value
            const std::string_view body = arg.substr(2);
            // Only the first '=' splits, so "--separator=a=b" has the argument "a=b". Without one,
            // `equals` is npos and the substr below takes the whole body as the name.
            const std::size_t equals = body.find('=');
            const std::string_view name = body.substr(0, equals);
            const std::string_view typed_name = arg.substr(0, 2 + name.size());
            // FindLong searches by the bare name but gets the whole argument for its message, so
            // an unknown option is quoted with its value, as it was typed.
            const OptionSpec* row = FindLong(name, arg, &error);
            if (row == nullptr) {
                return result;
            }
            std::string_view argument;
            if (row->takes_argument) {
                // An attached argument may be empty: "--separator=" passes an empty text, which
                // means NUL, whereas "--separator" as the last argument is an error.
                if (equals != std::string_view::npos) {
                    argument = body.substr(equals + 1);
                } else if (i + 1 < argc && argv[i + 1] != nullptr) {
                    // The next argument is taken whatever it looks like, so "--limit -5" is
                    // reported as an invalid limit, not as an unknown option. Advancing `i` here
                    // keeps the outer loop from reading it a second time.
                    argument = argv[++i];
                } else {
                    error = "option " + QuoteForMessage(typed_name) + " needs an argument";
                    return result;
                }
            } else if (equals != std::string_view::npos) {
                error = "option " + QuoteForMessage(arg) + " takes no argument";
                return result;
            }
            if (!Apply(*row, argument, &options, &seen, &error) || Stops(options)) {
                return result;
            }
            continue;
        }
        // A cluster of short options: -b, -bn5, -n 5.
        for (std::size_t j = 1; j < arg.size(); ++j) {
            const OptionSpec* row = FindShort(arg[j]);
            if (row == nullptr) {
                error = "unknown option " + QuoteForMessage(ShortName(arg[j]));
                return result;
            }
            std::string_view argument;
            bool rest = false;
            if (row->takes_argument) {
                if (j + 1 < arg.size()) {
                    argument = arg.substr(j + 1);
                } else if (i + 1 < argc && argv[i + 1] != nullptr) {
                    argument = argv[++i];
                } else {
                    error = "option " + QuoteForMessage(ShortName(arg[j])) + " needs an argument";
                    return result;
                }
                // The argument used up the rest of the cluster, so the loop must stop after Apply;
                // otherwise the 5 of "-n5" would be looked up as an option.
                rest = true;
            }
            if (!Apply(*row, argument, &options, &seen, &error) || Stops(options)) {
                return result;
            }
            if (rest) {
                break;
            }
        }
    }

    // Derived only now, so -b and --terminated may come in any order. When both were given, the
    // value chosen here does not matter, since CheckCombination reports the conflict.
    options.layout = seen.before       ? ReverseLayout::kBefore
                     : seen.terminated ? ReverseLayout::kTerminated
                                       : ReverseLayout::kSeparator;
    // Has to come before CheckCombination, which measures the separator against the chunk size.
    if (seen.terminated && !seen.separator) {
        options.separator = "\r\n";
    }
    error = CheckCombination(options, seen);
    // Added only after the checks have passed, so a failed parse does not gain an operand and -i
    // never ends up with standard input.
    if (error.empty() && options.files.empty()) {
        options.files.emplace_back("-");
    }
    return result;
}

// Works in two passes: the first looks for a control byte, the second escapes only if there was
// one. An ordinary text with backslashes therefore appears unchanged, while in an escaped one the
// backslash is doubled, so a typed backslash and n cannot be confused with a line feed.
std::string QuoteForMessage(std::string_view text) {
    bool plain = true;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for being
        // below 0x20; the conversion keeps UTF-8 names out of the escapes.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            plain = false;
            break;
        }
    }
    std::string quoted = "'";
    if (plain) {
        quoted += text;
        quoted += '\'';
        return quoted;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            default:
                if (u < 0x20 || u == 0x7f) {
                    quoted += "\\x";
                    // The high four bits come first, then the low four, so there are two digits
                    // each time: 0x1b becomes \x1b and 0x01 becomes \x01.
                    quoted += kHex[u >> 4];
                    quoted += kHex[u & 0xf];
                } else {
                    quoted += c;
                }
                break;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string ReverseUsageText() {
    // The default chunk size is inserted from its constant, so that figure follows a change of the
    // constant; the rest of the text, other defaults included, has to be edited by hand.
    // Backslashes are doubled in the literals so that the reader sees $'\r\n' and not real line
    // ends.
    return "Usage: vandrel-reverse [OPTION]... [FILE]...\n"
           "Writes each FILE to standard output with its records in reverse order, last\n"
           "record first, as tac does. With no FILE, or when FILE is -, reads standard\n"
           "input.\n"
           "Records end with the separator, a line feed by default; nothing is added or\n"
           "dropped, NUL bytes are kept and records may have any length.\n"
           "\n"
           "  -b, --before             the separator starts each record instead of ending it\n"
           "  -s, --separator=STRING   use STRING as the separator, taken literally (no\n"
           "                           escapes: -s $'\\r\\n' for CR LF); '' is the NUL byte;\n"
           "                           --delimiter is the same option\n"
           "  -n, --limit=N            write at most N records of each FILE (0: no limit)\n"
           "  -o, --output=FILE        write every record into FILE instead, replacing it\n"
           "                           only once everything was read and written\n"
           "  -i, --in-place           replace each FILE by its own reversal\n"
           "  -k, --no-clobber         with -o: fail if FILE exists, leaving it untouched\n"
           "      --sync               with -o or -i: make the new file durable before and\n"
           "                           after it replaces the old one\n"
           "      --terminated         this program's own layout: the separator (CR LF by\n"
           "                           default) after every record, empty records at the\n"
           "                           end dropped, and with -n and CR LF the notice\n"
           "                           '[lines skipped - output limited to N lines]'\n"
           "      --chunk-size=N       read N bytes at a time (default " +
           std::to_string(kDefaultReverseChunkSize) +
           "), at least\n"
           "                           the separator's length\n"
           "      --progress           show the progress on standard error when it is a\n"
           "                           terminal\n"
           "  -h, --help               show this help and exit\n"
           "      --version            show the version and exit\n"
           "\n"
           "For a tac user:\n"
           "  matches   -b, -s STRING (literal; '' is NUL), --separator, --before, several\n"
           "            FILEs each reversed on its own, - for standard input, the bytes\n"
           "  extra     -o, -i, -k, --sync, -n, --terminated, --chunk-size, --progress,\n"
           "            --delimiter; the same file as the output is refused\n"
           "  differs   usage errors exit with 2, not 1; standard input that can seek is\n"
           "            reversed from where it stands, as cat would read it (tac starts at\n"
           "            its offset 0); where tac matches a multi-byte separator against\n"
           "            stale bytes past its 8 KiB and 16 KiB read boundaries, this program\n"
           "            finds the occurrences that one backward search of the whole input\n"
           "            finds (see the manual)\n"
           "  missing   -r/--regex: a regular expression has no bounded length, so its\n"
           "            backward search has no bounded memory\n"
           "\n"
           "Examples:\n"
           "  vandrel-reverse a.log b.log          a.log reversed, then b.log reversed\n"
           "  vandrel-reverse -o all.txt a b       both into all.txt, replaced atomically\n"
           "  vandrel-reverse -i *.log             each .log file reversed in place\n"
           "  vandrel-reverse -s $'\\r\\n' dos.txt   a CR LF file, as tac -s $'\\r\\n' does\n"
           "  vandrel-reverse --terminated dos.txt the same records, each ended by CR LF\n"
           "\n"
           "Exit status: 0 when every FILE was reversed, 1 when one could not be (each\n"
           "failure named on standard error; with -o nothing is replaced), 2 on a usage\n"
           "error.\n";
}

}  // namespace vandrel
