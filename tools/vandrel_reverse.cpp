// vandrel-reverse: the record reversal engine on the command line.
//
// Exit status: 0 when the reversal succeeds, 1 when it fails (one line on standard error names
// the file and the reason), 2 on a usage error.

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/file_reverser.h"
#include "platform/file.h"

#ifndef VANDREL_VERSION
#define VANDREL_VERSION "unknown"
#endif

namespace {

constexpr char kProgram[] = "vandrel-reverse";
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "Usage: vandrel-reverse [OPTIONS] SOURCE DEST\n"
    "Writes the records of SOURCE to DEST in reverse order, last record first.\n"
    "A DEST of - writes to standard output.\n"
    "\n"
    "  -s, --delimiter=STR   record delimiter, default CR LF; the escapes \\r \\n \\t \\\\ \\xHH\n"
    "                        are decoded, other bytes are taken as they are\n"
    "  -n, --limit=N         stop after N records (0: no limit); with CR LF the notice follows\n"
    "  -k, --no-clobber      fail if DEST exists, leaving it untouched\n"
    "      --chunk-size=N    chunk size in bytes, default 65536, any positive value\n"
    "  -h, --help            show this help and exit\n"
    "      --version         show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when the reversal fails, 2 on a usage error.\n";

int UsageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                 message.c_str(), kProgram);
    return kExitUsage;
}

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

// Decodes \r \n \t \\ and \xHH (two hex digits); any other byte, a backslash before anything
// else included, stands for itself. False when the result would hold a NUL byte.
bool DecodeDelimiter(const char* text, std::string* out) {
    out->clear();
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '\\') {
            out->push_back(*p);
            continue;
        }
        switch (p[1]) {
            case 'r':
                out->push_back('\r');
                ++p;
                break;
            case 'n':
                out->push_back('\n');
                ++p;
                break;
            case 't':
                out->push_back('\t');
                ++p;
                break;
            case '\\':
                out->push_back('\\');
                ++p;
                break;
            case 'x': {
                const int high = p[2] != '\0' ? HexValue(p[2]) : -1;
                const int low = high >= 0 ? HexValue(p[3]) : -1;
                if (low < 0) {
                    out->push_back('\\');  // not an escape: taken as it is
                    break;
                }
                const char byte = static_cast<char>(high * 16 + low);
                if (byte == '\0') {
                    return false;
                }
                out->push_back(byte);
                p += 3;
                break;
            }
            default:
                out->push_back('\\');
                break;
        }
    }
    return true;
}

// Parses a whole decimal number within [min, INT32_MAX].
bool ParseNumber(const char* text, long long min, std::int32_t* value) {
    if (*text == '\0') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > INT32_MAX) {
        return false;
    }
    *value = static_cast<std::int32_t>(v);
    return true;
}

std::string Quoted(const char* path) {
    return std::string("'") + path + "'";
}

// The one line that explains a failed reversal.
void ReportFailure(const CFileReverser& reverser, const char* source, const char* dest) {
    const bool toStdout = std::strcmp(dest, "-") == 0;
    const std::string destName = toStdout ? std::string("standard output") : Quoted(dest);
    const std::string sourceName = Quoted(source);
    const char* reason = std::strerror(reverser.LastErrno());
    const bool aboutDest = reverser.LastErrorFile() == ReverseErrorFile::kDestination;
    std::string line;
    switch (reverser.LastError()) {
        case ReverseError::kNone:
            line = "failed for an unknown reason";
            break;
        case ReverseError::kBadArgument:
        case ReverseError::kPathTooLong:
        case ReverseError::kSourceAccess:
        case ReverseError::kSourceSize:
            line = aboutDest ? "cannot write " + destName + ": " + reason
                             : "cannot read " + sourceName + ": " + reason;
            break;
        case ReverseError::kSourceOpen:
            if (reverser.LastErrno() == EBUSY) {
                line = "cannot read " + sourceName + ": it is the same file as " + destName;
            } else {
                line = "cannot open " + sourceName + ": " + reason;
            }
            break;
        case ReverseError::kDestExists:
            line = "not overwriting " + destName + ": it exists (--no-clobber)";
            break;
        case ReverseError::kDestCreate:
            if (reverser.LastErrno() == EBUSY) {
                line = "cannot write " + destName + ": it is the same file as " + sourceName;
            } else {
                line = "cannot create " + destName + ": " + reason;
            }
            break;
        case ReverseError::kEmptySource: {
            // A pipe or a device reports no size: the engine maps its source, so only a
            // regular file can be reversed; say so rather than call a pipe empty.
            struct stat st;
            const bool regular = ::stat(source, &st) != 0 || S_ISREG(st.st_mode);
            line = "cannot reverse " + sourceName +
                   (regular ? ": it is empty"
                            : ": not a regular file (pipes and devices cannot be mapped)");
            break;
        }
        case ReverseError::kMapping:
        case ReverseError::kView:
            line = "cannot map " + sourceName + ": " + reason;
            break;
        case ReverseError::kRecordTooLong:
            line = "cannot reverse " + sourceName + ": a record is longer than the chunk size (" +
                   std::to_string(reverser.ChunkSize) +
                   " bytes) allows; the delimiter may be wrong (the default is CR LF; use -s "
                   "'\\n' for LF files)";
            break;
        case ReverseError::kWrite:
            line = "cannot write " + destName + ": " + reason;
            break;
    }
    std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
}

int Run(int argc, char** argv) {
    enum { kChunkSizeOption = 256, kVersionOption };
    static const option kOptions[] = {
        {"delimiter", required_argument, nullptr, 's'},
        {"limit", required_argument, nullptr, 'n'},
        {"no-clobber", no_argument, nullptr, 'k'},
        {"chunk-size", required_argument, nullptr, kChunkSizeOption},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersionOption},
        {nullptr, 0, nullptr, 0},
    };

    std::string delimiter = "\r\n";
    std::int32_t limit = 0;
    std::int32_t chunkSize = CFileReverser::kDefaultChunkSize;
    bool noClobber = false;

    opterr = 0;  // our own messages, with our own prefix
    int c;
    while ((c = getopt_long(argc, argv, ":s:n:kh", kOptions, nullptr)) != -1) {
        switch (c) {
            case 's':
                if (!DecodeDelimiter(optarg, &delimiter)) {
                    return UsageError("the delimiter cannot hold a NUL byte");
                }
                if (delimiter.empty()) {
                    return UsageError("the delimiter cannot be empty");
                }
                break;
            case 'n':
                if (!ParseNumber(optarg, 0, &limit)) {
                    return UsageError("invalid limit " + Quoted(optarg) +
                                      ": a whole number from 0 to 2147483647");
                }
                break;
            case 'k':
                noClobber = true;
                break;
            case kChunkSizeOption:
                if (!ParseNumber(optarg, 1, &chunkSize)) {
                    return UsageError("invalid chunk size " + Quoted(optarg) +
                                      ": a whole number from 1 to 2147483647");
                }
                break;
            case 'h':
                std::fputs(kUsage, stdout);
                return 0;
            case kVersionOption:
                std::printf("%s %s\n", kProgram, VANDREL_VERSION);
                return 0;
            case ':':
                return UsageError(std::string("option ") + argv[optind - 1] + " needs an argument");
            default:
                if (optopt != 0) {
                    return UsageError(std::string("unknown option -") + static_cast<char>(optopt));
                }
                return UsageError(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    if (argc - optind != 2) {
        return UsageError(argc - optind < 2 ? "SOURCE and DEST are needed"
                                            : "too many arguments: only SOURCE and DEST");
    }
    const char* source = argv[optind];
    const char* dest = argv[optind + 1];
    if (*source == '\0' || *dest == '\0') {
        return UsageError("a file name cannot be empty");
    }

    CFileReverser reverser(chunkSize);
    int ok;
    if (std::strcmp(dest, "-") == 0) {
        // Our own descriptor for standard output, registered so that a source that is the
        // file behind standard output is refused instead of read while it grows.
        vandrel::File out = vandrel::File::Adopt(::dup(STDOUT_FILENO), vandrel::FileAccess::kWrite,
                                                 vandrel::FileShare::kNone);
        if (!out) {
            std::fprintf(stderr, "%s: cannot write standard output: %s\n", kProgram,
                         std::strerror(errno));
            return kExitFailure;
        }
        ok = reverser.ReverseFileTo(source, out, limit, delimiter.c_str());
        if (!out.Close() && ok) {
            std::fprintf(stderr, "%s: cannot write standard output: %s\n", kProgram,
                         std::strerror(errno));
            return kExitFailure;
        }
    } else {
        ok = reverser.ReverseFile(source, dest, noClobber ? 1 : 0, limit, delimiter.c_str());
    }
    if (!ok) {
        ReportFailure(reverser, source, dest);
        return kExitFailure;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory (a smaller --chunk-size needs less)\n", kProgram);
        return kExitFailure;
    }
}
