/*
 * Reads the command line of vandrel-reverse into a ReverseOptions, or into an error text that says
 * why it is refused. ParseReverseOptions walks the arguments once, finds each option's row in
 * kOptionTable, takes an argument if the row asks for one and hands both to Apply, which checks
 * and stores the value. Operands are gathered on the way and checked after the walk, as is the
 * delimiter's length against the chunk size. The first error ends the walk, and so does a help or
 * version option.
 */
#include "tools/reverse_options.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace vandrel {

namespace {

// Every option, one row each. A row with no short name has '\0'; one with no long name has
// nullptr.
enum class OptionId {
    kDelimiter,
    kLimit,
    kNoClobber,
    kChunkSize,
    kHelp,
    kVersion,
    kBefore,
    kProgress,
    kRegex,
};

// takesArgument steers the parser: when it is false, a long option with "=value" is refused, and
// the letters after a short option are read as further options.
struct OptionSpec {
    const char* longName;
    char shortName;
    bool takesArgument;
    OptionId id;
};

// A new row also needs a case in Apply. The long names now all begin with different letters, so
// even "--l" finds limit; a new name sharing a first letter makes such short forms ambiguous.
constexpr OptionSpec kOptionTable[] = {
    {"delimiter", 's', true, OptionId::kDelimiter},
    {"limit", 'n', true, OptionId::kLimit},
    {"no-clobber", 'k', false, OptionId::kNoClobber},
    {"chunk-size", '\0', true, OptionId::kChunkSize},
    {"help", 'h', false, OptionId::kHelp},
    {"version", '\0', false, OptionId::kVersion},
    {"before", 'b', false, OptionId::kBefore},
    {"progress", '\0', false, OptionId::kProgress},
    {"regex", 'r', false, OptionId::kRegex},  // known, to be refused with the reason
};

// The value of a hexadecimal digit in either case, or -1, which DecodeDelimiter takes to mean that
// there is no escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A whole decimal number (an optional sign, then digits only) within [min, INT32_MAX].
bool ParseNumber(std::string_view text, std::int64_t min, std::int32_t* value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // An empty text or a lone sign has no digits and is no number.
    if (i == text.size()) {
        return false;
    }
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        v = v * 10 + (text[i] - '0');
        if (v > INT32_MAX) {
            return false;  // also keeps v from overflowing
        }
    }
    if (negative) {
        v = -v;
    }
    // The value is stored only after this check, so a refused number leaves the option as it was.
    // "-0" counts as 0 and passes a minimum of 0.
    if (v < min) {
        return false;
    }
    *value = static_cast<std::int32_t>(v);
    return true;
}

std::string ShortName(char c) {
    // The string is made first because adding a char to a bare literal would move a pointer
    // instead of joining text.
    return std::string("-") + c;
}

// Applies one option. False with `*error` set when its argument is refused.
bool Apply(const OptionSpec& row, std::string_view argument, ReverseOptions* options,
           std::string* error) {
    // An option given twice is stored twice, so the last one stands: -n 5 -n 7 gives a limit of 7.
    switch (row.id) {
        case OptionId::kDelimiter: {
            std::string decoded;
            // Decoded into a local string, so a refused delimiter does not disturb the one already
            // in the options.
            if (!DecodeDelimiter(argument, &decoded)) {
                *error = "the delimiter cannot hold a NUL byte";
                return false;
            }
            if (decoded.empty()) {
                *error = "the delimiter cannot be empty";
                return false;
            }
            options->delimiter = std::move(decoded);
            return true;
        }
        case OptionId::kLimit:
            if (!ParseNumber(argument, 0, &options->limit)) {
                *error = "invalid limit " + QuoteForMessage(argument) +
                         ": a whole number from 0 to 2147483647";
                return false;
            }
            return true;
        case OptionId::kNoClobber:
            options->noClobber = true;
            return true;
        case OptionId::kChunkSize:
            if (!ParseNumber(argument, 1, &options->chunkSize)) {
                *error = "invalid chunk size " + QuoteForMessage(argument) +
                         ": a whole number from 1 to 2147483647";
                return false;
            }
            return true;
        case OptionId::kHelp:
            // Only noted here; the parser asks Stops after each option and returns when this is
            // set.
            options->action = ReverseAction::kHelp;
            return true;
        case OptionId::kVersion:
            options->action = ReverseAction::kVersion;
            return true;
        case OptionId::kBefore:
            options->before = true;
            return true;
        case OptionId::kProgress:
            options->progress = true;
            return true;
        case OptionId::kRegex:
            *error =
                "-r/--regex is not supported: a record must fit a chunk, and a regular "
                "expression has no bounded length";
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
        if (row.longName == nullptr) {
            continue;
        }
        const std::string_view full(row.longName);
        // An exact name wins at once, so a name that is also the beginning of a longer one can
        // still be given.
        if (full == name) {
            return &row;
        }
        // "--=x" has an empty name. It would be a prefix of every row and be called ambiguous;
        // this test makes it an unknown option.
        if (!name.empty() && full.substr(0, name.size()) == name) {
            found = &row;
            ++matches;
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

// Null when no row has the letter; the caller then writes the message. The '\0' of a row without a
// short name marks its absence and must not match.
const OptionSpec* FindShort(char c) {
    for (const OptionSpec& row : kOptionTable) {
        if (row.shortName != '\0' && row.shortName == c) {
            return &row;
        }
    }
    return nullptr;
}

// True once help or version has been applied. The parser then returns without looking at what
// follows, so "--help --bogus" asks for help, while "--bogus --help" is an error.
bool Stops(const ReverseOptions& options) {
    return options.action != ReverseAction::kReverse;
}

}  // namespace

// Each refusal returns with the error set. The source and destination names are filled in only at
// the very end, after all the checks, so an early return leaves them at their defaults. Until then
// the operands are views into argv; the final copies make the result independent of it.
ReverseOptionsResult ParseReverseOptions(int argc, const char* const* argv) {
    ReverseOptionsResult result;
    ReverseOptions& options = result.options;
    std::string& error = result.error;
    std::vector<std::string_view> operands;
    bool optionsEnded = false;

    for (int i = 1; i < argc; ++i) {
        // A null entry is read as an empty argument. That makes it an operand, and an empty SOURCE
        // or DEST is refused after the walk.
        const std::string_view arg(argv[i] != nullptr ? argv[i] : "");
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);  // "-" alone included
            continue;
        }
        // Only the first "--" ends the options. After it, the test above takes every argument as
        // an operand, a second "--" and names such as "-x" included.
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg[1] == '-') {
            // --name, --name=value or --name value
            const std::string_view body = arg.substr(2);
            const std::size_t equals = body.find('=');
            // Without "=", equals is npos and the whole body is the name. For "--limit=5" the name
            // is "limit" and typedName is "--limit", the form quoted when an argument is wanting.
            const std::string_view name = body.substr(0, equals);
            const std::string_view typedName = arg.substr(0, 2 + name.size());
            const OptionSpec* row = FindLong(name, arg, &error);
            if (row == nullptr) {
                return result;
            }
            std::string_view argument;
            if (row->takesArgument) {
                // "--limit=" has an argument, though an empty one, so the next word is not used in
                // its place.
                if (equals != std::string_view::npos) {
                    argument = body.substr(equals + 1);
                } else if (i + 1 < argc && argv[i + 1] != nullptr) {
                    // The next word is taken whatever it looks like: "--delimiter --" makes "--"
                    // the delimiter and does not end the options. Moving i on keeps the loop from
                    // reading that word again.
                    argument = argv[++i];
                } else {
                    error = "option " + QuoteForMessage(typedName) + " needs an argument";
                    return result;
                }
            } else if (equals != std::string_view::npos) {
                error = "option " + QuoteForMessage(arg) + " takes no argument";
                return result;
            }
            if (!Apply(*row, argument, &options, &error)) {
                return result;
            }
            if (Stops(options)) {
                return result;
            }
            continue;
        }
        // A cluster of short options: -k, -kn5, -n 5.
        for (std::size_t j = 1; j < arg.size(); ++j) {
            const OptionSpec* row = FindShort(arg[j]);
            if (row == nullptr) {
                error = "unknown option " + QuoteForMessage(ShortName(arg[j]));
                return result;
            }
            std::string_view argument;
            bool rest = false;
            // The first option in the cluster that takes an argument uses up the rest of the word.
            // "-kn5" sets noClobber and a limit of 5, while "-nk5" hands "k5" to the limit, which
            // refuses it.
            if (row->takesArgument) {
                if (j + 1 < arg.size()) {
                    argument = arg.substr(j + 1);
                } else if (i + 1 < argc && argv[i + 1] != nullptr) {
                    argument = argv[++i];
                } else {
                    error = "option " + QuoteForMessage(ShortName(arg[j])) + " needs an argument";
                    return result;
                }
                // Ends the cluster: going on would read the letters of an attached argument as
                // options.
                rest = true;
            }
            if (!Apply(*row, argument, &options, &error)) {
                return result;
            }
            if (Stops(options)) {
                return result;
            }
            if (rest) {
                break;
            }
        }
    }

    if (operands.size() > 2) {
        error = "extra operand " + QuoteForMessage(operands[2]) +
                ": only SOURCE and DEST are taken (several SOURCE files are not supported)";
        return result;
    }
    while (operands.size() < 2) {
        operands.push_back("-");  // standard input, then standard output
    }
    // Both operands exist by now, given or filled in, so the two indexes are valid whatever was
    // typed.
    if (operands[0].empty() || operands[1].empty()) {
        error = "a file name cannot be empty";
        return result;
    }
    // Checked after the walk because either option may come last, and because one alone can break
    // the rule: "--chunk-size=1" does not fit the default delimiter CR LF, which has 2 bytes.
    // ParseNumber keeps a given chunk size at 1 or more, so the cast does not change it.
    if (options.delimiter.size() > static_cast<std::size_t>(options.chunkSize)) {
        error = "the delimiter (" + std::to_string(options.delimiter.size()) +
                " bytes) is longer than the chunk size (" + std::to_string(options.chunkSize) +
                " bytes)";
        return result;
    }
    options.source = std::string(operands[0]);
    options.dest = std::string(operands[1]);
    return result;
}

// Gives false only for a NUL byte, raw or written as \x00, and *out then holds just the bytes
// before it. An empty text succeeds with an empty result, which Apply refuses itself.
bool DecodeDelimiter(std::string_view text, std::string* out) {
    out->clear();
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '\0') {
            return false;
        }
        // A backslash at the very end has nothing to escape and stands for itself. This test also
        // keeps the look at text[i + 1] below within the text.
        if (c != '\\' || i + 1 == n) {
            out->push_back(c);
            continue;
        }
        switch (text[i + 1]) {
            case 'r':
                out->push_back('\r');
                ++i;
                break;
            case 'n':
                out->push_back('\n');
                ++i;
                break;
            case 't':
                out->push_back('\t');
                ++i;
                break;
            case '\\':
                out->push_back('\\');
                ++i;
                break;
            case 'x': {
                // Both digits must be there. "\x41" gives 4 * 16 + 1 = 65, the byte 'A', and i
                // moves over all four characters. "\x4" or "\x4g" is no escape: only the backslash
                // is added, and the "x4" after it is copied by the next rounds.
                const int high = i + 2 < n ? HexValue(text[i + 2]) : -1;
                const int low = high >= 0 && i + 3 < n ? HexValue(text[i + 3]) : -1;
                if (low < 0) {
                    out->push_back('\\');  // not an escape: taken as it is
                    break;
                }
                const char byte = static_cast<char>(high * 16 + low);
                if (byte == '\0') {
                    return false;
                }
                out->push_back(byte);
                i += 3;
                break;
            }
            default:
                // An unknown escape keeps both its characters: for "\q" the backslash is added
                // here and the q in the next round, as i has not moved past it.
                out->push_back('\\');
                break;
        }
    }
    return true;
}

std::string QuoteForMessage(std::string_view text) {
    // Text without control bytes is quoted unchanged, backslashes included. One control byte
    // switches the whole text to the escaped form, where backslashes are doubled, so that a
    // newline, shown as \n, differs from a typed backslash and n.
    bool plain = true;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control bytes;
        // as unsigned they do not, so UTF-8 text is kept as it is.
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
                    // Two digits, high half first: the escape byte 0x1b becomes \x1b.
                    quoted += "\\x";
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
    // The option list is written by hand, so a change to kOptionTable has to be made here too. The
    // sizes come from kDefaultReverseChunkSize and follow it: with CR LF, 2 bytes, the longest
    // record is N - 2 + 1 = N - 1.
    return "Usage: vandrel-reverse [OPTIONS] [SOURCE [DEST]]\n"
           "Writes the records of SOURCE to DEST in reverse order, last record first.\n"
           "SOURCE omitted or - is standard input; DEST omitted or - is standard output. A\n"
           "SOURCE that is not a regular file (a pipe, a FIFO, a terminal, a /proc file) is\n"
           "first copied into an unnamed temporary file in $TMPDIR (default /tmp).\n"
           "\n"
           "  -s, --delimiter=STR   record delimiter, default CR LF; the escapes \\r \\n \\t \\\\ "
           "\\xHH\n"
           "                        are decoded, other bytes are taken as they are\n"
           "  -b, --before          the delimiter stands before each record instead of after\n"
           "                        it, as with tac -b; nothing is added or dropped\n"
           "  -n, --limit=N         stop after N records (0: no limit); with CR LF the notice\n"
           "                        follows the last record\n"
           "  -k, --no-clobber      fail if DEST exists, leaving it untouched\n"
           "      --chunk-size=N    chunk size in bytes, default " +
           std::to_string(kDefaultReverseChunkSize) +
           "; at least the delimiter's length\n"
           "                        (a record may have up to N bytes less the delimiter's\n"
           "                        length plus one: " +
           std::to_string(kDefaultReverseChunkSize - 1) +
           " with CR LF by default)\n"
           "      --progress        show the progress on standard error when it is a terminal\n"
           "  -h, --help            show this help and exit\n"
           "      --version         show the version and exit\n"
           "\n"
           "Not supported: -r/--regex (a record must fit a chunk, and a regular expression has\n"
           "no bounded length) and several SOURCE files.\n"
           "\n"
           "Exit status: 0 on success, 1 when the reversal fails, 2 on a usage error.\n";
}

}  // namespace vandrel
