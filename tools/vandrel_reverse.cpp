// vandrel-reverse: the record reversal engine on the command line.
//
// Exit status: 0 when the reversal succeeds, 1 when it fails (one line on standard error names
// the file and the reason), 2 on a usage error.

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
#include "platform/std_descriptors.h"
#include "tools/reverse_options.h"

#ifndef VANDREL_VERSION
#define VANDREL_VERSION "unknown"
#endif

namespace {

constexpr char kProgram[] = "vandrel-reverse";
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int UsageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                 message.c_str(), kProgram);
    return kExitUsage;
}

std::string Quoted(const char* path) {
    return vandrel::QuoteForMessage(path);
}

// The reason for EBUSY from an open: the file is taken by another process, or by a handle of
// this one (then `sameAs`).
std::string BusyReason(const std::string& sameAs) {
    if (vandrel::LastShareConflict() == vandrel::ShareConflict::kOtherProcess) {
        return "it is in use by another process";
    }
    return "it is the same file as " + sameAs;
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
                line = "cannot read " + sourceName + ": " + BusyReason(destName);
            } else {
                line = "cannot open " + sourceName + ": " + reason;
            }
            break;
        case ReverseError::kDestExists:
            line = "not overwriting " + destName + ": it exists (--no-clobber)";
            break;
        case ReverseError::kDestCreate:
            if (reverser.LastErrno() == EBUSY) {
                line = "cannot write " + destName + ": " + BusyReason(sourceName);
            } else {
                line = "cannot create " + destName + ": " + reason;
            }
            break;
        case ReverseError::kEmptySource:
            // Not a failure for the tool (see Run); kept for completeness.
            line = "cannot reverse " + sourceName + ": it is empty";
            break;
        case ReverseError::kNotRegular:
            line = "cannot reverse " + sourceName +
                   ": not a regular file (pipes and devices cannot be mapped)";
            break;
        case ReverseError::kSourceNoSize:
            line = "cannot reverse " + sourceName + ": it reports no size, so it cannot be mapped";
            break;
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
        case ReverseError::kSourceChanged:
            line = "cannot reverse " + sourceName + ": it changed size while it was being reversed";
            break;
    }
    std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
}

// Flushes what was printed to standard output; a write error (a full disk, a closed pipe with
// SIGPIPE ignored) is reported and fails the run, as it does in the coreutils.
int FinishStdout() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        const int err = errno;
        if (err != 0) {
            std::fprintf(stderr, "%s: write error: %s\n", kProgram, std::strerror(err));
        } else {
            std::fprintf(stderr, "%s: write error\n", kProgram);
        }
        return kExitFailure;
    }
    return 0;
}

int Run(int argc, char** argv) {
    const vandrel::ReverseOptionsResult parsed = vandrel::ParseReverseOptions(argc, argv);
    if (!parsed.ok()) {
        return UsageError(parsed.error);
    }
    const vandrel::ReverseOptions& options = parsed.options;
    switch (options.action) {
        case vandrel::ReverseAction::kHelp:
            std::fputs(vandrel::ReverseUsageText().c_str(), stdout);
            return FinishStdout();
        case vandrel::ReverseAction::kVersion:
            std::printf("%s %s\n", kProgram, VANDREL_VERSION);
            return FinishStdout();
        case vandrel::ReverseAction::kReverse:
            break;
    }
    const char* source = options.source.c_str();
    const char* dest = options.dest.c_str();
    const std::string& delimiter = options.delimiter;
    const std::int32_t limit = options.limit;
    const std::int32_t chunkSize = options.chunkSize;
    const bool noClobber = options.noClobber;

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
    if (!ok && reverser.LastError() == ReverseError::kEmptySource) {
        ok = 1;  // an empty source reverses to an empty DEST, as with tac
    }
    if (!ok) {
        ReportFailure(reverser, source, dest);
        return kExitFailure;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    vandrel::OpenStandardDescriptorsOrExit();
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory (a smaller --chunk-size needs less)\n", kProgram);
        return kExitFailure;
    }
}
