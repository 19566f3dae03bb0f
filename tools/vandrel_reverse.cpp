// vandrel-reverse: the record reversal engine on the command line, where tac stands.
//
// Each FILE (standard input for none or "-") is reversed on its own, one after another, into
// standard output, into the one file of -o, or with -i back into itself. The engine maps its
// source, so a source that is not a regular file with a size (a pipe, a FIFO, a terminal, a
// /proc file), and standard input that has been read from already, is first copied into an
// unnamed temporary file (tools/stream_spool.h), which the engine then reverses through its
// descriptor. An -o or -i target is replaced atomically (tools/output_file.h).
//
// A source is compared with the output, as open files (device and inode), before any of its
// bytes is copied or written: a source that is the output's own file under any name is
// refused, since reading it while it is written would corrupt both.
//
// Exit status: 0 when every FILE was reversed, 1 when one was not (a line on standard error
// names the file and the reason each time), 2 on a usage error.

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
#include <string_view>
#include <utility>

#include "engine/file_reverser.h"
#include "platform/file.h"
#include "platform/pipe_buffer.h"
#include "platform/std_descriptors.h"
#include "platform/version.h"
#include "tools/output_file.h"
#include "tools/progress_line.h"
#include "tools/reverse_options.h"
#include "tools/stream_spool.h"

using vandrel::CFileReverser;
using vandrel::RecordLayout;
using vandrel::ReverseError;
using vandrel::ReverseErrorFile;

namespace {

constexpr char kProgram[] = "vandrel-reverse";
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int UsageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                 message.c_str(), kProgram);
    return kExitUsage;
}

void Say(const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
}

std::string Quoted(const std::string& path) {
    return vandrel::QuoteForMessage(path);
}

// How messages name a FILE operand.
std::string SourceName(const std::string& source) {
    return source == "-" ? std::string("standard input") : Quoted(source);
}

// The reason for EBUSY from an open: the file is taken by another process, or by a handle of
// this one (then `same_as`).
std::string BusyReason(const std::string& same_as) {
    if (vandrel::LastShareConflict() == vandrel::ShareConflict::kOtherProcess) {
        return "it is in use by another process";
    }
    return "it is the same file as " + same_as;
}

// The output's file when it is a regular file, the one kind a source can be the same file as
// while both are open (a terminal or a pipe is read and written by its two ends).
struct OutputIdentity {
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;

    static OutputIdentity Of(const struct stat& st) {
        OutputIdentity id;
        id.regular = S_ISREG(st.st_mode);
        id.device = st.st_dev;
        id.inode = st.st_ino;
        return id;
    }
    bool Matches(const struct stat& st) const {
        return regular && S_ISREG(st.st_mode) && st.st_dev == device && st.st_ino == inode;
    }
};

// Whether descriptor `fd` is the terminal that standard error is.
bool OnStderrTerminal(int fd) {
    struct stat err, other;
    return ::isatty(fd) == 1 && ::fstat(STDERR_FILENO, &err) == 0 && ::fstat(fd, &other) == 0 &&
           err.st_rdev == other.st_rdev;
}

// Whether --progress may draw: standard error is a terminal, and the records neither go to
// that same terminal (standard output), where the line would tear them apart, nor are typed
// on it (standard input), where the line would mix with their echo.
bool ProgressMayDraw(bool to_stdout, bool from_stdin) {
    if (::isatty(STDERR_FILENO) != 1) {
        return false;
    }
    return !(to_stdout && OnStderrTerminal(STDOUT_FILENO)) &&
           !(from_stdin && OnStderrTerminal(STDIN_FILENO));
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

// What became of one source.
enum class Outcome {
    kDone,          // reversed into the output
    kSourceFailed,  // not read (said why); the output is still good for the next one
    kOutputFailed,  // the output failed (said why); no further source can go there
};

// The one line that explains a failed reversal.
void ReportFailure(const CFileReverser& reverser, const std::string& source_name,
                   const std::string& dest_name) {
    const char* reason = std::strerror(reverser.LastErrno());
    const bool about_dest = reverser.LastErrorFile() == ReverseErrorFile::kDestination;
    std::string line;
    switch (reverser.LastError()) {
        case ReverseError::kNone:
            line = "failed for an unknown reason";
            break;
        case ReverseError::kBadArgument:
        case ReverseError::kPathTooLong:
        case ReverseError::kSourceAccess:
        case ReverseError::kSourceSize:
        case ReverseError::kSourceOpen:
            line = about_dest ? "cannot write " + dest_name + ": " + reason
                              : "cannot read " + source_name + ": " + reason;
            if (!about_dest && reverser.LastErrno() == EBUSY) {
                line = "cannot read " + source_name + ": " + BusyReason(dest_name);
            }
            break;
        case ReverseError::kDestExists:
            line = "not overwriting " + dest_name + ": it exists (--no-clobber)";
            break;
        case ReverseError::kDestCreate:
            line = reverser.LastErrno() == EBUSY
                       ? "cannot write " + dest_name + ": " + BusyReason(source_name)
                       : "cannot create " + dest_name + ": " + reason;
            break;
        case ReverseError::kEmptySource:
            line = "cannot reverse " + source_name + ": it is empty";  // not a failure (Reverse)
            break;
        case ReverseError::kNotRegular:
            line = "cannot reverse " + source_name +
                   ": not a regular file (pipes and devices cannot be mapped)";
            break;
        case ReverseError::kSourceNoSize:
            line = "cannot reverse " + source_name + ": it reports no size, so it cannot be mapped";
            break;
        case ReverseError::kMapping:
        case ReverseError::kView:
            line = "cannot map " + source_name + ": " + reason;
            break;
        case ReverseError::kRecordTooLong:
            line = "cannot reverse " + source_name + ": a record is longer than the chunk size (" +
                   std::to_string(reverser.ChunkSize) + " bytes) allows";
            break;
        case ReverseError::kWrite:
            line = "cannot write " + dest_name + ": " + reason;
            break;
        case ReverseError::kSourceChanged:
            line =
                "cannot reverse " + source_name + ": it changed size while it was being reversed";
            break;
    }
    Say(line);
}

// Flushes what was printed to standard output; a write error (a full disk, a closed pipe with
// SIGPIPE ignored) is reported and fails the run, as it does in the coreutils.
int FinishStdout() {
    if (vandrel::StandardDescriptorWasClosed(STDOUT_FILENO)) {
        // Started with it closed: what went to /dev/null in its place was not written.
        Say(std::string("write error: ") + std::strerror(EBADF));
        return kExitFailure;
    }
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        const int err = errno;
        Say(err != 0 ? std::string("write error: ") + std::strerror(err) : "write error");
        return kExitFailure;
    }
    return 0;
}

// One run: the options, the engine and the progress line, shared by every source.
class Runner {
  public:
    Runner(const vandrel::ReverseOptions& options, vandrel::ProgressLine& progress)
        : options_(options), progress_(progress), reverser_(options.chunk_size) {
        switch (options.layout) {
            case vandrel::ReverseLayout::kSeparator:
                reverser_.SetLayout(RecordLayout::kSeparator);
                break;
            case vandrel::ReverseLayout::kBefore:
                reverser_.SetLayout(RecordLayout::kDelimiterBefore);
                break;
            case vandrel::ReverseLayout::kTerminated:
                reverser_.SetLayout(RecordLayout::kDelimiterAfter);
                break;
        }
        reverser_.SetUnboundedRecords(true);
    }

    void ShowProgress() { reverser_.SetProgressCallback(&ShowReverseProgress, &progress_); }

    // Opens the FILE operand `name`, checks it against the output and reverses it into `out`
    // (appended after what `out` holds). `dest_name` names the output in messages.
    Outcome ReverseInto(const std::string& name, vandrel::File& out, const OutputIdentity& out_id,
                        const std::string& dest_name) {
        const bool from_stdin = name == "-";
        const std::string source_name = SourceName(name);
        vandrel::File source;
        int stream = -1;
        bool own_stream = false;
        struct stat st;
        if (from_stdin) {
            if (vandrel::StandardDescriptorWasClosed(STDIN_FILENO)) {
                return SourceFailed("cannot read standard input: " +
                                    std::string(std::strerror(EBADF)));
            }
            if (::fstat(STDIN_FILENO, &st) != 0) {
                return SourceFailed("cannot read standard input: " +
                                    std::string(std::strerror(errno)));
            }
            if (out_id.Matches(st)) {
                return SourceFailed("cannot read standard input: it is the same file as " +
                                    dest_name);
            }
            // A regular file read from its start is reversed where it lies, without a copy;
            // one that has been read from already is copied from where it stands.
            if (S_ISREG(st.st_mode) && st.st_size > 0 && ::lseek(STDIN_FILENO, 0, SEEK_CUR) == 0) {
                source = vandrel::File::Adopt(::dup(STDIN_FILENO), vandrel::FileAccess::kRead,
                                              vandrel::FileShare::kRead);
                if (!source) {
                    return SourceFailed("cannot read standard input: " +
                                        (errno == EBUSY ? BusyReason(dest_name)
                                                        : std::string(std::strerror(errno))));
                }
            } else {
                stream = STDIN_FILENO;
            }
        } else {
            if (::stat(name.c_str(), &st) != 0) {
                return SourceFailed("cannot read " + source_name + ": " + std::strerror(errno));
            }
            if (S_ISDIR(st.st_mode)) {
                return SourceFailed("cannot read " + source_name + ": " + std::strerror(EISDIR));
            }
            if (S_ISREG(st.st_mode)) {
                source = vandrel::OpenSourceFile(name.c_str());
                if (!source) {
                    return SourceFailed("cannot read " + source_name + ": " +
                                        (errno == EBUSY ? BusyReason(dest_name)
                                                        : std::string(std::strerror(errno))));
                }
                if (::fstat(source.Descriptor(), &st) != 0) {
                    return SourceFailed("cannot read " + source_name + ": " + std::strerror(errno));
                }
            } else {
                // Blocks on a FIFO until it has a writer, as any reader of a FIFO does.
                stream = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
                if (stream < 0) {
                    return SourceFailed("cannot read " + source_name + ": " + std::strerror(errno));
                }
                own_stream = true;
                if (::fstat(stream, &st) != 0) {
                    st = {};
                }
            }
            if (out_id.Matches(st)) {
                if (own_stream) {
                    ::close(stream);
                }
                return SourceFailed("cannot read " + source_name + ": it is the same file as " +
                                    dest_name);
            }
        }
        bool spooled = false;
        if (stream >= 0) {
            spooled = Spool(stream, source_name, &source);
            if (own_stream) {
                ::close(stream);
            }
            if (!spooled) {
                return Outcome::kSourceFailed;
            }
        }
        int done = Reverse(source, out);
        // A /proc or /sys file that reports 0 bytes and holds some, or a sysfs attribute whose
        // file system cannot map it (ENODEV; it reports a page's size whatever it holds): read
        // it as a stream. The engine refused it before writing anything. Standard input is read
        // from where it stands, which the engine's checks did not move.
        const bool unmappable = (reverser_.LastError() == ReverseError::kMapping ||
                                 reverser_.LastError() == ReverseError::kView) &&
                                reverser_.LastErrno() == ENODEV;
        if (done == 0 && !spooled &&
            (reverser_.LastError() == ReverseError::kSourceNoSize || unmappable)) {
            source = vandrel::File();
            stream =
                from_stdin ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
            if (stream < 0) {
                return SourceFailed("cannot read " + source_name + ": " + std::strerror(errno));
            }
            spooled = Spool(stream, source_name, &source);
            if (!from_stdin) {
                ::close(stream);
            }
            if (!spooled) {
                return Outcome::kSourceFailed;
            }
            done = Reverse(source, out);
        }
        return Settle(done, source_name, dest_name);
    }

    // Reverses `source`, a regular file opened by the caller, into `out`.
    Outcome ReverseOpen(vandrel::File& source, const std::string& source_name, vandrel::File& out,
                        const std::string& dest_name) {
        return Settle(Reverse(source, out), source_name, dest_name);
    }

  private:
    Outcome SourceFailed(const std::string& line) {
        progress_.Clear();
        Say(line);
        return Outcome::kSourceFailed;
    }

    int Reverse(vandrel::File& source, vandrel::File& out) {
        progress_.Start("reversing", vandrel::ProgressLine::Clock::now());
        const int done = reverser_.ReverseOpenFileTo(source, out, options_.limit,
                                                     std::string_view(options_.separator));
        progress_.Clear();
        return done;
    }

    Outcome Settle(int done, const std::string& source_name, const std::string& dest_name) {
        if (done != 0 || reverser_.LastError() == ReverseError::kEmptySource) {
            return Outcome::kDone;  // an empty source reverses to nothing, as with tac
        }
        ReportFailure(reverser_, source_name, dest_name);
        const bool output = reverser_.LastError() == ReverseError::kWrite ||
                            reverser_.LastErrorFile() == ReverseErrorFile::kDestination;
        return output ? Outcome::kOutputFailed : Outcome::kSourceFailed;
    }

    // Copies `stream` into a temporary file, then `*source`; false, with the message given,
    // when that fails.
    bool Spool(int stream, const std::string& source_name, vandrel::File* source) {
        const std::string directory = vandrel::TemporaryDirectory();
        progress_.Start("reading " + source_name, vandrel::ProgressLine::Clock::now());
        vandrel::SpoolResult copy =
            vandrel::SpoolStream(stream, directory, [this](std::uint64_t n) {
                progress_.Update(n, vandrel::kUnknownTotal, vandrel::ProgressLine::Clock::now());
            });
        progress_.Clear();
        if (copy.ok()) {
            *source = std::move(copy.file);
            return true;
        }
        const char* reason = std::strerror(copy.error);
        const std::string where = Quoted(directory);
        switch (copy.failure) {
            case vandrel::SpoolStage::kRead:
                Say("cannot read " + source_name + ": " + reason);
                break;
            case vandrel::SpoolStage::kCreate:
                Say("cannot create a temporary file in " + where + ": " + reason +
                    " (TMPDIR chooses another folder)");
                break;
            default:
                Say("cannot copy " + source_name + " into a temporary file in " + where + ": " +
                    reason + " (TMPDIR chooses another folder)");
                break;
        }
        return false;
    }

    const vandrel::ReverseOptions& options_;
    vandrel::ProgressLine& progress_;
    CFileReverser reverser_;
};

// Every FILE, one after another, to standard output. A FILE that cannot be read is named and
// skipped; an output that fails ends the run.
int ToStandardOutput(const vandrel::ReverseOptions& options, Runner& runner) {
    const std::string dest_name = "standard output";
    // Started with standard output closed, the records would go to the /dev/null that stands
    // there only to keep other files off the descriptor: fail as on the closed descriptor.
    if (vandrel::StandardDescriptorWasClosed(STDOUT_FILENO)) {
        Say("cannot write standard output: " + std::string(std::strerror(EBADF)));
        return kExitFailure;
    }
    // Our own descriptor for standard output, registered unshared, so that a source that is
    // the file behind standard output is refused instead of read while it grows.
    vandrel::File out = vandrel::File::Adopt(::dup(STDOUT_FILENO), vandrel::FileAccess::kWrite,
                                             vandrel::FileShare::kNone);
    struct stat st;
    if (!out || ::fstat(out.Descriptor(), &st) != 0) {
        Say("cannot write standard output: " + std::string(std::strerror(errno)));
        return kExitFailure;
    }
    const OutputIdentity out_id = OutputIdentity::Of(st);
    // Into a pipe, a buffer larger than its default 64 KiB spares a wait on the reader every
    // 64 KiB; nothing changes for any other kind of output.
    if (S_ISFIFO(st.st_mode)) {
        vandrel::RaisePipeBuffer(out.Descriptor());
    }
    int status = 0;
    for (const std::string& name : options.files) {
        const Outcome outcome = runner.ReverseInto(name, out, out_id, dest_name);
        if (outcome != Outcome::kDone) {
            status = kExitFailure;
        }
        if (outcome == Outcome::kOutputFailed) {
            return status;
        }
    }
    if (!out.Close()) {
        Say("cannot write standard output: " + std::string(std::strerror(errno)));
        return kExitFailure;
    }
    return status;
}

// Every FILE, one after another, into the one file of -o, which is replaced only when all went
// well. Every FILE is looked at before anything is read, so a missing one or the output's own
// file stops the run before a stream is consumed.
int ToOutputFile(const vandrel::ReverseOptions& options, Runner& runner) {
    vandrel::OutputFile target;
    if (!target.Prepare(options.output, vandrel::OutputPurpose::kOutput, options.no_clobber)) {
        Say(target.Error());
        return kExitFailure;
    }
    OutputIdentity out_id;
    out_id.regular = target.IsRegular();
    out_id.device = target.Device();
    out_id.inode = target.Inode();
    const std::string dest_name = Quoted(options.output);
    for (const std::string& name : options.files) {
        struct stat st;
        const bool from_stdin = name == "-";
        if (from_stdin && vandrel::StandardDescriptorWasClosed(STDIN_FILENO)) {
            Say("cannot read standard input: " + std::string(std::strerror(EBADF)));
            return kExitFailure;
        }
        if ((from_stdin ? ::fstat(STDIN_FILENO, &st) : ::stat(name.c_str(), &st)) != 0) {
            Say("cannot read " + SourceName(name) + ": " + std::strerror(errno));
            return kExitFailure;
        }
        if (S_ISDIR(st.st_mode)) {
            Say("cannot read " + SourceName(name) + ": " + std::strerror(EISDIR));
            return kExitFailure;
        }
        if (out_id.Matches(st)) {
            Say("cannot read " + SourceName(name) + ": it is the same file as " + dest_name);
            return kExitFailure;
        }
    }
    if (!target.Open()) {
        Say(target.Error());
        return kExitFailure;
    }
    for (const std::string& name : options.files) {
        if (runner.ReverseInto(name, target.file(), out_id, dest_name) != Outcome::kDone) {
            target.Abandon();
            return kExitFailure;
        }
    }
    if (!target.Commit(options.sync)) {
        Say(target.Error());
        return kExitFailure;
    }
    return 0;
}

// Each FILE replaced by its own reversal. A FILE that fails is named and left as it was; the
// others are still done.
int InPlace(const vandrel::ReverseOptions& options, Runner& runner) {
    int status = 0;
    for (const std::string& name : options.files) {
        vandrel::OutputFile target;
        if (!target.Prepare(name, vandrel::OutputPurpose::kInPlace, false)) {
            Say(target.Error());
            status = kExitFailure;
            continue;
        }
        const std::string source_name = Quoted(name);
        vandrel::File source = vandrel::OpenSourceFile(name.c_str());
        struct stat st;
        if (!source || ::fstat(source.Descriptor(), &st) != 0) {
            Say("cannot read " + source_name + ": " +
                (errno == EBUSY ? BusyReason("another FILE being written")
                                : std::string(std::strerror(errno))));
            status = kExitFailure;
            continue;
        }
        if (st.st_dev != target.Device() || st.st_ino != target.Inode()) {
            Say("cannot reverse " + source_name + " in place: it was replaced while it was opened");
            status = kExitFailure;
            continue;
        }
        if (!target.Open()) {
            Say(target.Error());
            status = kExitFailure;
            continue;
        }
        if (runner.ReverseOpen(source, source_name, target.file(), source_name) != Outcome::kDone) {
            target.Abandon();
            status = kExitFailure;
            continue;
        }
        source = vandrel::File();
        if (!target.Commit(options.sync)) {
            Say(target.Error());
            status = kExitFailure;
        }
    }
    return status;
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

    const bool to_stdout = options.output.empty() && !options.in_place;
    bool from_stdin = false;
    for (const std::string& name : options.files) {
        from_stdin = from_stdin || name == "-";
    }
    const bool draw_progress = options.progress && ProgressMayDraw(to_stdout, from_stdin);
    winsize window{};
    const std::size_t columns =
        draw_progress && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &window) == 0 ? window.ws_col : 0;
    vandrel::ProgressLine progress(stderr, draw_progress, columns);
    Runner runner(options, progress);
    if (draw_progress) {
        runner.ShowProgress();
        struct sigaction current = {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            ::signal(SIGPIPE, &EraseProgressAndDie);  // left alone when ignored
        }
    }
    if (options.in_place) {
        return InPlace(options, runner);
    }
    if (!options.output.empty()) {
        return ToOutputFile(options, runner);
    }
    return ToStandardOutput(options, runner);
}

}  // namespace

int main(int argc, char** argv) {
    vandrel::OpenStandardDescriptorsOrExit();
    // A write past the file size limit (RLIMIT_FSIZE) then fails with EFBIG, so that the run
    // ends with a message (and an -o or -i target as it was) instead of being killed.
    ::signal(SIGXFSZ, SIG_IGN);
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        Say("out of memory (a smaller --chunk-size needs less)");
        return kExitFailure;
    }
}
