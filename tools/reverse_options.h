// The command line of vandrel-reverse, parsed without side effects.
//
// ParseReverseOptions turns the arguments into a ReverseOptions value or a usage-error message.
// It does no I/O, never exits, reads no environment and keeps no state between calls (unlike
// getopt), so it can be called any number of times, from tests and fuzzers alike.
//
// Syntax, as GNU getopt_long accepts it: short options may be clustered (-kn5), a short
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
// the page size. Large chunks need few map, copy and unmap steps per file (1,024 per GiB) and
// leave any record of up to 1 MiB less the delimiter's length minus one byte within the
// record-length limit, for about 3 MiB of buffers; the self-test keeps its 65,536.
inline constexpr std::int32_t kDefaultReverseChunkSize = 1 << 20;

// What the command line asks for.
enum class ReverseAction {
    kReverse,  // reverse SOURCE into DEST
    kHelp,     // print the usage text and exit
    kVersion,  // print the version and exit
};

struct ReverseOptions {
    ReverseAction action = ReverseAction::kReverse;
    std::string delimiter = "\r\n";  // decoded; never empty, never holds a NUL byte
    std::int32_t limit = 0;          // 0: no limit; never negative
    std::int32_t chunkSize = kDefaultReverseChunkSize;  // at least 1 and at least the
                                                        // delimiter's length
    bool noClobber = false;
    bool before = false;    // -b: each record's delimiter in front of it, as tac -b has it
    bool progress = false;  // --progress: a live progress line when standard error is a terminal
    // The operands, in order. With kReverse they are SOURCE and DEST, both non-empty; an
    // operand left out is "-" (standard input for SOURCE, standard output for DEST).
    std::string source;
    std::string dest;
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

// Decodes the escapes of a delimiter argument: \r \n \t \\ and \xHH (exactly two hex digits);
// every other byte, a backslash before anything else included, stands for itself. False when
// the decoded text would hold a NUL byte (`*out` is then unspecified).
bool DecodeDelimiter(std::string_view text, std::string* out);

// `text` in single quotes for a message, kept on one line: when it holds a control byte
// (below 0x20, or 0x7f), those are written as \n \r \t or \xHH and backslashes as \\;
// otherwise it is quoted as it is.
std::string QuoteForMessage(std::string_view text);

// The text --help prints.
std::string ReverseUsageText();

}  // namespace vandrel
