// The command line of vandrel-reverse, parsed without side effects.
//
// ParseReverseOptions turns the arguments into a ReverseOptions value or a usage-error message.
// It does no I/O, never exits, reads no environment and keeps no state between calls (unlike
// getopt), so it can be called any number of times, from tests and fuzzers alike.
//
// Syntax, as GNU getopt_long accepts it: short options may be clustered (-bn5), a short
// option's argument may be attached (-n5) or the next argument (-n 5); a long option's argument
// follows '=' or is the next argument; a long option may be abbreviated to any unique prefix
// (an exact name always wins); options and operands may be mixed; "--" ends the options and
// "-" alone is an operand.
//
// Messages name what was typed, with control bytes escaped (see QuoteForMessage), and never
// end with a newline; the caller prefixes the program name.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel {

// The chunk size vandrel-reverse uses when --chunk-size is not given: 1 MiB, a multiple of
// the page size. Large chunks need few map, copy and unmap steps per file (1,024 per GiB); the
// self-test keeps its 65,536. Records of any length are reversed whatever the chunk size.
inline constexpr std::int32_t kDefaultReverseChunkSize = 1 << 20;

// What the command line asks for.
enum class ReverseAction {
    kReverse,  // reverse the FILEs
    kHelp,     // print the usage text and exit
    kVersion,  // print the version and exit
};

// Where each record's separator stands.
enum class ReverseLayout {
    kSeparator,   // tac's: the separator ends a record; nothing added or dropped
    kBefore,      // -b: the separator starts a record, as with tac -b
    kTerminated,  // --terminated: the separator after every record, trailing empty records
                  // dropped, the CR LF notice after the limit-th record
};

struct ReverseOptions {
    ReverseAction action = ReverseAction::kReverse;
    ReverseLayout layout = ReverseLayout::kSeparator;
    // The separator's bytes exactly as typed (no escapes), never empty: `-s ''` is the one NUL
    // byte. LF by default, CR LF by default with --terminated.
    std::string separator = "\n";
    std::int32_t limit = 0;  // 0: no limit; never negative; counted per FILE
    std::int32_t chunk_size = kDefaultReverseChunkSize;  // at least 1 and at least the
                                                         // separator's length
    bool no_clobber = false;                             // -k: only with -o
    bool progress = false;  // --progress: a live progress line when standard error is a terminal
    bool in_place = false;  // -i: each FILE replaced by its own reversal
    bool sync = false;      // --sync: only with -o or -i
    std::string output;     // -o FILE, never "-"; empty without -o
    // The FILE operands, in order, none of them empty; "-" is standard input. Without any,
    // "-" alone (never with -i, which needs at least one FILE and refuses "-").
    std::vector<std::string> files;
};

// A parse: `error` is empty on success, else the usage error (one line, no newline) and
// `options` holds whatever was parsed before it.
struct ReverseOptionsResult {
    ReverseOptions options;
    std::string error;
    bool ok() const { return error.empty(); }
};

// Parses argv[1] .. argv[argc - 1] (argv[0], the program name, is skipped). Stops at the first
// --help or --version (the rest is not looked at) and at the first error.
ReverseOptionsResult ParseReverseOptions(int argc, const char* const* argv);

// `text` in single quotes for a message, kept on one line: when it holds a control byte
// (below 0x20, or 0x7f), those are written as \n \r \t or \xHH and backslashes as \\;
// otherwise it is quoted as it is.
std::string QuoteForMessage(std::string_view text);

// The text --help prints.
std::string ReverseUsageText();

}  // namespace vandrel
