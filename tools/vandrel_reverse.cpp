// vandrel-reverse: the record reversal engine on the command line.
//
// SOURCE omitted or "-" is standard input, DEST omitted or "-" standard output. The engine maps
// its source, so a source that is not a regular file with a size (a pipe, a FIFO, a terminal,
// a /proc file) is first copied into an unnamed temporary file (tools/stream_spool.h), which
// the engine then reverses through its descriptor. An empty stream gives an empty output.
//
// Exit status: 0 when the reversal succeeds, 1 when it fails (one line on standard error names
// the file and the reason), 2 on a usage error.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "engine/file_reverser.h"
#include "platform/file.h"
#include "platform/std_descriptors.h"
#include "platform/version.h"
#include "tools/progress_line.h"
#include "tools/reverse_options.h"
#include "tools/stream_spool.h"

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

// How messages name a SOURCE operand.
std::string SourceName(const char* source) {
    return std::strcmp(source, "-") == 0 ? std::string("standard input") : Quoted(source);
}

// Whether descriptor `fd` is the terminal that standard error is.
bool OnStderrTerminal(int fd) {
    struct stat err, other;
    return ::isatty(fd) == 1 && ::fstat(STDERR_FILENO, &err) == 0 && ::fstat(fd, &other) == 0 &&
           err.st_rdev == other.st_rdev;
}

// Whether --progress may draw: standard error is a terminal, and the records neither go to
// that same terminal (DEST standard output), where the line would tear them apart, nor are
// typed on it (SOURCE standard input), where the line would mix with their echo.
bool ProgressMayDraw(bool toStdout, bool fromStdin) {
    if (::isatty(STDERR_FILENO) != 1) {
        return false;
    }
    return !(toStdout && OnStderrTerminal(STDOUT_FILENO)) &&
           !(fromStdin && OnStderrTerminal(STDIN_FILENO));
}

// SIGPIPE while the progress line is up: the line is erased, then the signal ends the run at
// its default action, as it ends tac's. Only async-signal-safe calls.
void EraseProgressAndDie(int signal) {
    static const char kErase[] = "\r\x1b[K";
    const ssize_t ignored = ::write(STDERR_FILENO, kErase, sizeof kErase - 1);
    (void)ignored;
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered as the handler returns
}

void ShowReverseProgress(void* context, std::uint64_t done, std::uint64_t total) {
    static_cast<vandrel::ProgressLine*>(context)->Update(done, total,
                                                         vandrel::ProgressLine::Clock::now());
}

// Opens `path` to copy it. Blocks on a FIFO until it has a writer, as any reader of a FIFO does.
int OpenForSpooling(const char* path, bool* ownDescriptor) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    *ownDescriptor = fd >= 0;
    return fd;
}

// The descriptor to spool when `source` is a stream: standard input unless it is a regular
// file read from its start, or a path that names anything but a regular file or a directory
// (opened here). -1 with errno 0 when the engine takes `source` as it is (a regular file, which
// it also checks for a size of 0 that hides content); -1 with errno when the open failed.
int OpenStream(const char* source, bool* ownDescriptor) {
    *ownDescriptor = false;
    struct stat st;
    if (std::strcmp(source, "-") == 0) {
        // A regular file from its start is reversed in place, without a copy.
        const bool inPlace = ::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) &&
                             st.st_size > 0 && ::lseek(STDIN_FILENO, 0, SEEK_CUR) == 0;
        errno = 0;
        return inPlace ? -1 : STDIN_FILENO;
    }
    if (::stat(source, &st) != 0 || S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) {
        errno = 0;
        return -1;  // the engine opens it, or says why it cannot
    }
    return OpenForSpooling(source, ownDescriptor);
}

// The one line that explains a failed reversal.
void ReportFailure(const CFileReverser& reverser, const char* source, const char* dest) {
    const bool toStdout = std::strcmp(dest, "-") == 0;
    const std::string destName = toStdout ? std::string("standard output") : Quoted(dest);
    const std::string sourceName = SourceName(source);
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
    if (vandrel::StandardDescriptorWasClosed(STDOUT_FILENO)) {
        // Started with it closed: what went to /dev/null in its place was not written.
        std::fprintf(stderr, "%s: write error: %s\n", kProgram, std::strerror(EBADF));
        return kExitFailure;
    }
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
            std::printf("%s %s\n", kProgram, vandrel::kVersion);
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

    // Started with standard input or output closed, the stream the records come from or go to
    // is missing: /dev/null stands there only to keep other files off the descriptor. Fail as
    // on the closed descriptor itself, before anything is read or written.
    if (std::strcmp(dest, "-") == 0 && vandrel::StandardDescriptorWasClosed(STDOUT_FILENO)) {
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", kProgram,
                     std::strerror(EBADF));
        return kExitFailure;
    }
    if (std::strcmp(source, "-") == 0 && vandrel::StandardDescriptorWasClosed(STDIN_FILENO)) {
        std::fprintf(stderr, "%s: cannot read standard input: %s\n", kProgram,
                     std::strerror(EBADF));
        return kExitFailure;
    }

    const bool drawProgress = options.progress && ProgressMayDraw(std::strcmp(dest, "-") == 0,
                                                                  std::strcmp(source, "-") == 0);
    winsize window{};
    const std::size_t columns =
        drawProgress && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &window) == 0 ? window.ws_col : 0;
    vandrel::ProgressLine progress(stderr, drawProgress, columns);
    CFileReverser reverser(chunkSize);
    reverser.SetLayout(options.before ? RecordLayout::kDelimiterBefore
                                      : RecordLayout::kDelimiterAfter);
    if (drawProgress) {
        reverser.SetProgressCallback(&ShowReverseProgress, &progress);
        struct sigaction current = {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            ::signal(SIGPIPE, &EraseProgressAndDie);  // left alone when ignored
        }
    }

    // The source: by its path, standard input as it is, or a stream's spooled copy.
    vandrel::File openSource;
    // Copies `stream` into openSource; false, with the message given, when that fails.
    const auto spool = [&](int stream) {
        const std::string directory = vandrel::TemporaryDirectory();
        progress.Start("reading " + SourceName(source), vandrel::ProgressLine::Clock::now());
        vandrel::SpoolResult copy =
            vandrel::SpoolStream(stream, directory, [&progress](std::uint64_t n) {
                progress.Update(n, vandrel::kUnknownTotal, vandrel::ProgressLine::Clock::now());
            });
        if (copy.ok()) {
            openSource = std::move(copy.file);
            return true;
        }
        progress.Clear();
        const char* reason = std::strerror(copy.error);
        const std::string where = Quoted(directory.c_str());
        switch (copy.failure) {
            case vandrel::SpoolStage::kRead:
                std::fprintf(stderr, "%s: cannot read %s: %s\n", kProgram,
                             SourceName(source).c_str(), reason);
                break;
            case vandrel::SpoolStage::kCreate:
                std::fprintf(stderr,
                             "%s: cannot create a temporary file in %s: %s (TMPDIR chooses "
                             "another folder)\n",
                             kProgram, where.c_str(), reason);
                break;
            default:
                std::fprintf(stderr,
                             "%s: cannot copy %s into a temporary file in %s: %s (TMPDIR "
                             "chooses another folder)\n",
                             kProgram, SourceName(source).c_str(), where.c_str(), reason);
                break;
        }
        return false;
    };
    const auto openAndSpool = [&](int stream, bool ownDescriptor) {
        if (stream < 0) {
            std::fprintf(stderr, "%s: cannot open %s: %s\n", kProgram, SourceName(source).c_str(),
                         std::strerror(errno));
            return false;
        }
        const bool spooled = spool(stream);
        if (ownDescriptor) {
            ::close(stream);
        }
        return spooled;
    };

    // With -k, an existing DEST is refused before a stream SOURCE (a pipe, a FIFO, a device)
    // is read or waited for, so that the stream is not consumed for nothing. The engine's
    // exclusive create still decides for a DEST that appears meanwhile; a regular SOURCE is
    // checked first, as always.
    if (noClobber && std::strcmp(dest, "-") != 0) {
        struct stat in, out;
        const bool fromStdin = std::strcmp(source, "-") == 0;
        const bool streamSource =
            (fromStdin ? ::fstat(STDIN_FILENO, &in) : ::stat(source, &in)) == 0 &&
            !S_ISREG(in.st_mode) && !S_ISDIR(in.st_mode);
        if (streamSource && ::lstat(dest, &out) == 0) {
            std::fprintf(stderr, "%s: not overwriting %s: it exists (--no-clobber)\n", kProgram,
                         Quoted(dest).c_str());
            return kExitFailure;
        }
    }

    bool ownDescriptor = false;
    bool stdinInPlace = false;  // standard input, a regular file, reversed without a copy
    const int stream = OpenStream(source, &ownDescriptor);
    if (stream >= 0 || errno != 0) {
        if (!openAndSpool(stream, ownDescriptor)) {
            return kExitFailure;
        }
    } else if (std::strcmp(source, "-") == 0) {
        // Standard input is a regular file read from its start: registered, so that a DEST
        // that is the same file is refused instead of truncated under it.
        openSource = vandrel::File::Adopt(::dup(STDIN_FILENO), vandrel::FileAccess::kRead,
                                          vandrel::FileShare::kRead);
        if (!openSource) {
            std::fprintf(stderr, "%s: cannot read standard input: %s\n", kProgram,
                         std::strerror(errno));
            return kExitFailure;
        }
        stdinInPlace = true;
    }

    // 1 on success, 0 when the engine failed (LastError says why), -1 when a message has been
    // given already.
    const auto reverse = [&]() {
        const bool byDescriptor = openSource.IsOpen();
        progress.Start("reversing", vandrel::ProgressLine::Clock::now());
        if (std::strcmp(dest, "-") != 0) {
            return byDescriptor ? reverser.ReverseOpenFile(openSource, dest, noClobber ? 1 : 0,
                                                           limit, delimiter.c_str())
                                : reverser.ReverseFile(source, dest, noClobber ? 1 : 0, limit,
                                                       delimiter.c_str());
        }
        // Our own descriptor for standard output, registered so that a source that is the
        // file behind standard output is refused instead of read while it grows.
        vandrel::File out = vandrel::File::Adopt(::dup(STDOUT_FILENO), vandrel::FileAccess::kWrite,
                                                 vandrel::FileShare::kNone);
        if (!out) {
            const std::string reason = errno == EBUSY && byDescriptor
                                           ? BusyReason("standard input")
                                           : std::string(std::strerror(errno));
            progress.Clear();  // the reading line may still stand
            std::fprintf(stderr, "%s: cannot write standard output: %s\n", kProgram,
                         reason.c_str());
            return -1;
        }
        const int done = byDescriptor
                             ? reverser.ReverseOpenFileTo(openSource, out, limit, delimiter.c_str())
                             : reverser.ReverseFileTo(source, out, limit, delimiter.c_str());
        if (!out.Close() && done == 1) {
            const int err = errno;
            progress.Clear();
            std::fprintf(stderr, "%s: cannot write standard output: %s\n", kProgram,
                         std::strerror(err));
            return -1;
        }
        return done;
    };

    int ok = reverse();
    // A /proc or /sys file that reports 0 bytes and holds some, or a sysfs attribute whose
    // file system cannot map it (ENODEV; it reports a page's size whatever it holds): read it
    // as a stream. The engine refused it before touching DEST. Standard input is read from
    // where it stands, which the engine's checks of a file with a size did not move.
    const bool unmappable = (reverser.LastError() == ReverseError::kMapping ||
                             reverser.LastError() == ReverseError::kView) &&
                            reverser.LastErrno() == ENODEV;
    const bool spooled = openSource.IsOpen() && !stdinInPlace;
    if (ok == 0 && !spooled &&
        (reverser.LastError() == ReverseError::kSourceNoSize || unmappable)) {
        openSource = vandrel::File();
        const int stream = stdinInPlace ? STDIN_FILENO : OpenForSpooling(source, &ownDescriptor);
        if (!openAndSpool(stream, !stdinInPlace && ownDescriptor)) {
            return kExitFailure;
        }
        ok = reverse();
    }
    progress.Clear();
    if (ok < 0) {
        return kExitFailure;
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
    // A write past the file size limit (RLIMIT_FSIZE) then fails with EFBIG, so that DEST is
    // cut back to whole records and the run ends with a message, instead of being killed in
    // the middle of a record.
    ::signal(SIGXFSZ, SIG_IGN);
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory (a smaller --chunk-size needs less)\n", kProgram);
        return kExitFailure;
    }
}
