// vandrel-reverse where tac stands: reading standard input, pipes, FIFOs and process
// substitution, writing to standard output when DEST is left out, the -b layout, all checked
// against GNU tac; the progress line on a pseudo-terminal; a full temporary file system.

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/test_util.h"

namespace {

using vandrel::testing::ReadFile;
using vandrel::testing::RunProgram;
using vandrel::testing::TempDir;
using vandrel::testing::WriteFile;

// What standard input of the tool is.
enum class Stdin {
    kNull,      // /dev/null
    kPipe,      // a pipe the test writes `input` into
    kSlowPipe,  // the same, in small pieces with pauses (at least half a second in all)
    kFile,      // the file `input` names, opened for reading
    kFileAt10,  // that file, read from offset 10 on
};

struct Result {
    int status = -1;
    std::string out;  // what standard output received (empty when it went to a file)
    std::string err;
};

// Runs `args` (args[0] the program) with standard input as `how` says, standard output to
// `out_path` (a scratch file when empty, read back into Result::out).
Result RunTool(const TempDir& dir, std::vector<std::string> args, Stdin how,
               const std::string& input, const std::string& out_path = "") {
    const std::string out = out_path.empty() ? dir / "stdout" : out_path;
    const std::string err = dir / "stderr";
    int ends[2] = {-1, -1};
    if ((how == Stdin::kPipe || how == Stdin::kSlowPipe) && ::pipe(ends) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        int in = -1;
        switch (how) {
            case Stdin::kNull:
                in = ::open("/dev/null", O_RDONLY);
                break;
            case Stdin::kPipe:
            case Stdin::kSlowPipe:
                in = ends[0];
                ::close(ends[1]);
                break;
            case Stdin::kFile:
            case Stdin::kFileAt10:
                in = ::open(input.c_str(), O_RDONLY);
                if (how == Stdin::kFileAt10) {
                    ::lseek(in, 10, SEEK_SET);
                }
                break;
        }
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) {
            ::_exit(126);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    std::thread writer;
    if (ends[1] >= 0) {
        ::close(ends[0]);
        const int fd = ends[1];
        const bool slow = how == Stdin::kSlowPipe;
        writer = std::thread([fd, &input, slow] {
            // A tool that stops reading early (a refused DEST, say) closes the pipe: the
            // write then fails with EPIPE here instead of killing the test with SIGPIPE.
            sigset_t pipe_signal;
            sigemptyset(&pipe_signal);
            sigaddset(&pipe_signal, SIGPIPE);
            ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
            const std::size_t piece = slow ? input.size() / 8 + 1 : 1 << 16;
            for (std::size_t at = 0; at < input.size();) {
                const ssize_t n =
                    ::write(fd, input.data() + at, std::min(piece, input.size() - at));
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n < 0) {
                    break;  // the tool stopped reading
                }
                at += static_cast<std::size_t>(n);
                if (slow) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(80));
                }
            }
            ::close(fd);
        });
    }
    int status = 0;
    const bool exited = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status);
    if (writer.joinable()) {
        writer.join();
    }
    Result r;
    r.status = exited ? WEXITSTATUS(status) : -1;
    r.out = out_path.empty() ? ReadFile(out) : "";
    r.err = ReadFile(err);
    return r;
}

// Records of 0 to `max_record` bytes over an alphabet that holds the delimiters' bytes, each
// followed by `d`, some empty. With `tac_compatible` the input ends with one `d` behind a
// non-empty record and no record makes an extra occurrence of `d`; otherwise it may start or
// end anyhow.
std::string RandomInput(std::mt19937& rng, const std::string& d, std::size_t size,
                        std::size_t max_record, bool tac_compatible) {
    const std::string alphabet = "abxyz \t\r\n*~|";
    std::string out;
    if (!tac_compatible && rng() % 3 == 0) {
        out += d;
    }
    while (out.size() < size) {
        std::string record;
        const std::size_t length = rng() % 4 == 0 ? 0 : rng() % (max_record + 1);
        while (record.size() < length) {
            record += alphabet[rng() % alphabet.size()];
        }
        if (tac_compatible) {
            while (!record.empty() &&
                   std::string(d).append(record).append(d).find(d, 1) != d.size() + record.size()) {
                record.pop_back();
            }
        }
        out += record + d;
    }
    if (tac_compatible) {
        out += "last" + d;
    } else if (rng() % 2 == 0) {
        out += "tail";
    }
    return out;
}

// `block` (a tac-compatible input) repeated up to at least `size` bytes: large inputs made
// quickly, still tac-compatible.
std::string Repeated(const std::string& block, std::size_t size) {
    std::string out;
    out.reserve(size + block.size());
    while (out.size() < size) {
        out += block;
    }
    return out;
}

std::string Tac(const TempDir& dir, const std::vector<std::string>& options,
                const std::string& input) {
    WriteFile(dir / "tac-input", input);
    std::vector<std::string> args = {"tac"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir / "tac-input");
    EXPECT_EQ(RunProgram(args, dir / "tac-output"), 0);
    return ReadFile(dir / "tac-output");
}

// Every way of handing the tool a stream, and DEST left out or given, against tac.
TEST(VandrelReverseStreamTest, StreamsAgreeWithTac) {
    TempDir dir;
    std::mt19937 rng(12);
    const std::string tool = VANDREL_REVERSE_BINARY;
    const std::string small = RandomInput(rng, "\n", 5000, 40, true);
    // Tens of MiB through a pipe, with CR LF as the separator.
    const std::string large = Repeated(RandomInput(rng, "\r\n", 1u << 20, 200, true), 32u << 20);
    WriteFile(dir / "small", small);
    WriteFile(dir / "large", large);
    const std::string lf = Tac(dir, {"-s", "\n"}, small);
    const std::string crlf = Tac(dir, {"-s", "\r\n"}, large);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    struct Case {
        const char* name;
        std::vector<std::string> args;  // after the program
        Stdin how;
        bool large;
        std::string dest;  // where the output goes: "" for standard output
    };
    const std::string out = dir / "out";
    const Case cases[] = {
        {"stdin, no operands", {}, Stdin::kPipe, false, ""},
        {"stdin as -", {"-"}, Stdin::kPipe, false, ""},
        {"stdin twice, then at its end", {"-", "-"}, Stdin::kPipe, false, ""},
        {"stdin to a file", {"-o", out, "-"}, Stdin::kPipe, false, out},
        {"stdin, a regular file", {}, Stdin::kFile, false, ""},
        {"stdin, a slow pipe", {"--progress"}, Stdin::kSlowPipe, false, ""},
        {"tens of MiB through a pipe", {"-s", "\r\n"}, Stdin::kPipe, true, ""},
        {"tens of MiB to a file", {"-s\r\n", "-o", out, "--progress"}, Stdin::kPipe, true, out},
        {"a file", {dir / "small"}, Stdin::kNull, false, ""},
        {"a large file", {"--separator=\r\n", dir / "large"}, Stdin::kNull, true, ""},
        {"/dev/stdin", {"/dev/stdin"}, Stdin::kPipe, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {tool};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string& input = c.large ? large : small;
        const std::string stdin_text =
            c.how == Stdin::kFile ? dir / (c.large ? "large" : "small") : input;
        const std::string stdout_path = dir / "stdout";
        const Result r = RunTool(dir, args, c.how, stdin_text, stdout_path);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");  // --progress draws nothing off a terminal
        const std::string got = ReadFile(c.dest.empty() ? stdout_path : c.dest);
        EXPECT_TRUE(got == (c.large ? crlf : lf)) << got.size();
    }

    // A FIFO by name, and process substitution.
    std::thread feeder([&] {
        const int fd = ::open((dir / "fifo").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, small.data(), small.size()), static_cast<ssize_t>(small.size()));
        ::close(fd);
    });
    Result r = RunTool(dir, {tool, dir / "fifo"}, Stdin::kNull, "");
    feeder.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == lf);
    r = RunTool(dir, {"bash", "-c", "\"$0\" <(cat \"$1\")", tool, dir / "small"}, Stdin::kNull, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == lf);

    // A file on standard input that has been read in part: the rest is reversed.
    r = RunTool(dir, {tool}, Stdin::kFileAt10, dir / "small");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == Tac(dir, {"-s", "\n"}, small.substr(10)));
}

// -b against tac -b -s D on inputs with empty records, a delimiter or none at either end, and
// delimiters that overlap themselves; through a pipe, with chunk sizes small enough that
// records cross chunk boundaries.
TEST(VandrelReverseStreamTest, BeforeAgreesWithTacOnRandomInputs) {
    TempDir dir;
    std::mt19937 rng(31);
    const std::string tool = VANDREL_REVERSE_BINARY;
    const std::string delimiters[] = {"\n", "\r\n", "|", "***~|||", "aa", "aba"};
    for (int round = 0; round < 36; ++round) {
        const std::string& d = delimiters[round % std::size(delimiters)];
        const std::size_t max_record = 1 + rng() % 50;
        const std::string input = RandomInput(rng, d, rng() % 4000, max_record, false);
        const std::string chunk = std::to_string(max_record + 4 + 2 * d.size() + rng() % 30);
        const std::string expected = Tac(dir, {"-b", "-s", d}, input);
        const std::vector<std::string> args =
            round % 2 == 0
                ? std::vector<std::string>{tool, "-b", "-s", d, "--chunk-size=" + chunk}
                : std::vector<std::string>{tool, "--before", "--chunk-size", chunk, "-s", d, "-"};
        const Result r = RunTool(dir, args, Stdin::kPipe, input);
        ASSERT_EQ(r.status, 0) << "round " << round << ": " << r.err;
        ASSERT_TRUE(r.out == expected) << "round " << round;
    }
    // With a limit and CR LF, the notice follows the last piece.
    const Result r =
        RunTool(dir, {tool, "-b", "-n", "2", "-s", "\r\n"}, Stdin::kPipe, "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\r\nd\r\nc\r\n[lines skipped - output limited to 2 lines]\r\n");
}

// What a stream may hold or lack, and what goes wrong around it.
TEST(VandrelReverseStreamTest, EdgesOfStreams) {
    TempDir dir;
    const std::string tool = VANDREL_REVERSE_BINARY;
    // An empty stream gives an empty output, as tac's, and an empty DEST.
    Result r = RunTool(dir, {tool}, Stdin::kNull, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    r = RunTool(dir, {tool, "-o", dir / "empty-out", "-"}, Stdin::kPipe, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(vandrel::testing::Exists(dir / "empty-out"));
    EXPECT_EQ(ReadFile(dir / "empty-out"), "");
    // -k keeps an existing DEST with a stream too.
    WriteFile(dir / "kept", "keep");
    r = RunTool(dir, {tool, "-k", "-o", dir / "kept", "-"}, Stdin::kPipe, "a\r\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vandrel-reverse: not overwriting '" + dir / "kept" +
                         "': it exists (--no-clobber)\n");
    EXPECT_EQ(ReadFile(dir / "kept"), "keep");
    // ... and says so at once for a FIFO that has no writer yet, instead of waiting for one
    // and reading the stream for nothing.
    ASSERT_EQ(::mkfifo((dir / "no-writer").c_str(), 0600), 0);
    r = RunTool(dir, {"timeout", "20", tool, "-k", "-o", dir / "kept", dir / "no-writer"},
                Stdin::kNull, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vandrel-reverse: not overwriting '" + dir / "kept" +
                         "': it exists (--no-clobber)\n");
    EXPECT_EQ(ReadFile(dir / "kept"), "keep");
    // A /proc file reports no size; its content is reversed all the same.
    r = RunTool(dir, {tool, "/proc/version"}, Stdin::kNull, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(r.out.empty());
    EXPECT_EQ(r.out, Tac(dir, {"-s", "\n"}, ReadFile("/proc/version")));
    // A sysfs attribute reports a size (a page) that is not its length, and cannot be mapped:
    // it is read as a stream as well, by name and as standard input.
    for (const char* attribute :
         {"/sys/class/net/lo/mtu", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
        struct stat st;
        const std::string content = ReadFile(attribute);
        if (::stat(attribute, &st) != 0 || st.st_size <= 0 || content.empty()) {
            continue;
        }
        SCOPED_TRACE(attribute);
        const std::string expected = Tac(dir, {"-s", "\n"}, content);
        r = RunTool(dir, {tool, attribute}, Stdin::kNull, "");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected);
        r = RunTool(dir, {tool}, Stdin::kFile, attribute);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected);
    }
    // Standard input that is a regular file and DEST the same file: refused, untouched.
    WriteFile(dir / "same", "x\ny\n");
    r = RunTool(dir, {tool, "-o", dir / "same", "-"}, Stdin::kFile, dir / "same");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vandrel-reverse: cannot read standard input: it is the same file as '" +
                         dir / "same" + "'\n");
    EXPECT_EQ(ReadFile(dir / "same"), "x\ny\n");
    // Stream records far longer than the chunk size come out whole.
    r = RunTool(dir, {tool, "--chunk-size=8"}, Stdin::kPipe,
                std::string(40, 'x') + "\n" + std::string(40, 'y') + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(40, 'y') + "\n" + std::string(40, 'x') + "\n");
    // A temporary folder that does not exist: DEST is left as it was.
    WriteFile(dir / "kept", "keep");
    // (Set through env(1): a checker such as valgrind, tracing the test's children, would
    // look for its own files in that folder, but leaves programs in /usr alone.)
    r = RunTool(dir, {"env", "TMPDIR=" + dir / "none", tool, "-o", dir / "kept"}, Stdin::kPipe,
                "a\r\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vandrel-reverse: cannot create a temporary file in '" + dir / "none" +
                         "': No such file or directory (TMPDIR chooses another folder)\n");
    EXPECT_EQ(ReadFile(dir / "kept"), "keep");
}

// A temporary file system that fills up: a tmpfs of 256 KiB in a mount namespace of its own,
// where unprivileged user namespaces (or root) allow one.
TEST(VandrelReverseStreamTest, AFullTemporaryFileSystemIsAClearError) {
    TempDir dir;
    if (RunProgram({"unshare", "-rm", "true"}, dir / "probe", dir / "probe") != 0) {
        GTEST_SKIP() << "no mount namespace for this user";
    }
    ::mkdir((dir / "small").c_str(), 0700);
    WriteFile(dir / "input", std::string(2u << 20, 'x') + "\r\n");
    const std::string script =
        "mount -t tmpfs -o size=256k tmpfs \"$1\" || exit 99; "
        "cat \"$2\" | TMPDIR=\"$1\" \"$0\" -o \"$3\"";
    const Result r = RunTool(dir,
                             {"unshare", "-rm", "sh", "-c", script, VANDREL_REVERSE_BINARY,
                              dir / "small", dir / "input", dir / "out"},
                             Stdin::kNull, "");
    if (r.status == 99) {
        GTEST_SKIP() << "no tmpfs mount in the namespace: " << r.err;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vandrel-reverse: cannot copy standard input into a temporary file in '" +
                         dir / "small" +
                         "': No space left on device (TMPDIR chooses another folder)\n");
    EXPECT_FALSE(vandrel::testing::Exists(dir / "out"));  // DEST is not touched
}

// Runs the tool on a pseudo-terminal (standard input, output and error) and returns all it
// showed there. `typed` is typed at once, `typed_later` after a pause of 0.6 seconds.
std::string RunOnTerminal(const std::vector<std::string>& args, int* status,
                          unsigned short columns = 0, const std::string& typed = "",
                          const std::string& typed_later = "") {
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    argv.reserve(copies.size() + 1);
    for (std::string& a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    int master = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, columns > 0 ? &size : nullptr);
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    std::string shown;
    if (pid < 0) {
        ADD_FAILURE() << "forkpty failed";
        return shown;
    }
    if (!typed.empty()) {
        EXPECT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    }
    if (!typed_later.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        EXPECT_EQ(::write(master, typed_later.data(), typed_later.size()),
                  static_cast<ssize_t>(typed_later.size()));
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;  // EIO once the child has closed its side
        }
        shown.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(master);
    int waited = 0;
    ::waitpid(pid, &waited, 0);
    *status = WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    return shown;
}

// The progress line: drawn in place while a run lasts, cleared at the end, and left out where
// it would mix with records on the same terminal. A chunk size of 64 bytes makes the reversal
// of 6 MiB take long enough (well over a second here) for several drawings.
TEST(VandrelReverseStreamTest, ProgressLineOnATerminal) {
    TempDir dir;
    std::mt19937 rng(3);
    WriteFile(dir / "src", Repeated(RandomInput(rng, "\n", 1u << 20, 50, true), 6u << 20));
    int status = -1;
    const std::string shown = RunOnTerminal(
        {VANDREL_REVERSE_BINARY, "--progress", "--chunk-size=64", "-o", dir / "dst", dir / "src"},
        &status);
    EXPECT_EQ(status, 0) << shown;
    EXPECT_TRUE(ReadFile(dir / "dst") == Tac(dir, {"-s", "\n"}, ReadFile(dir / "src")));
    const std::string redraw = "\r\x1b[K";
    ASSERT_EQ(shown.rfind(redraw + "reversing ", 0), 0u) << shown;
    // Every drawing: bytes done, the total, the percentage and the rate.
    std::size_t drawings = 0;
    for (std::size_t at = 0; (at = shown.find(redraw + "reversing ", at)) != std::string::npos;) {
        const std::size_t next = shown.find(redraw, at + redraw.size());
        const std::string line = shown.substr(at + redraw.size(), next - at - redraw.size());
        EXPECT_NE(line.find(" of 6.0 MiB ("), std::string::npos) << line;
        EXPECT_NE(line.find("%), "), std::string::npos) << line;
        EXPECT_TRUE(line.ends_with("MiB/s") || line.ends_with("KiB/s")) << line;
        ++drawings;
        at = next;
    }
    EXPECT_GE(drawings, 1u);
    EXPECT_TRUE(shown.ends_with(redraw)) << shown;  // cleared at the end

    // On a terminal of 30 columns each drawing keeps to 29, so that it never wraps.
    const std::string narrow = RunOnTerminal(
        {VANDREL_REVERSE_BINARY, "--progress", "--chunk-size=64", "-o", dir / "dst", dir / "src"},
        &status, 30);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(narrow.rfind(redraw + "reversing ", 0), 0u) << narrow;
    for (std::size_t at = 0; (at = narrow.find(redraw, at)) != std::string::npos;) {
        const std::size_t next = narrow.find(redraw, at + redraw.size());
        const std::size_t end = next == std::string::npos ? narrow.size() : next;
        EXPECT_LE(end - at - redraw.size(), 29u) << narrow.substr(at, end - at);
        at = end;
    }

    // DEST standard output on the same terminal: no line among the records.
    WriteFile(dir / "few", "a\nb\n");
    const std::string plain =
        RunOnTerminal({VANDREL_REVERSE_BINARY, "--progress", dir / "few"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(plain, "b\r\na\r\n");  // the terminal turns each line feed into CR LF
}

// Standard input from a terminal is read to its end (Ctrl-D at the start of a line), as tac
// reads it.
TEST(VandrelReverseStreamTest, StandardInputFromATerminal) {
    TempDir dir;
    int status = -1;
    const std::string shown = RunOnTerminal({VANDREL_REVERSE_BINARY, "-o", dir / "dst", "-"},
                                            &status, 0, "one\ntwo\n\x04");
    EXPECT_EQ(status, 0) << shown;
    EXPECT_EQ(ReadFile(dir / "dst"), "two\none\n");
}

// While standard input is still arriving, the line shows what has been read and the rate (the
// total is not known yet), also while the writer pauses.
// Records typed on the terminal that would show the line: nothing is drawn, so that the line
// does not mix with what is typed (and echoed) there.
TEST(VandrelReverseStreamTest, NoProgressLineWhileReadingTheSameTerminal) {
    TempDir dir;
    int status = -1;
    const std::string shown =
        RunOnTerminal({VANDREL_REVERSE_BINARY, "--progress", "-o", dir / "dst", "-"}, &status, 0,
                      "a\nb\n", "c\n\x04");
    EXPECT_EQ(status, 0) << shown;
    EXPECT_EQ(ReadFile(dir / "dst"), "c\nb\na\n");
    EXPECT_EQ(shown.find("reading"), std::string::npos) << shown;
}

// A reader that goes away ends the run by SIGPIPE, as it ends tac's; the progress line is
// erased first, so that the terminal is not left with a line about a run that is over.
TEST(VandrelReverseStreamTest, ProgressLineIsErasedWhenSigpipeEndsTheRun) {
    TempDir dir;
    std::mt19937 rng(5);
    WriteFile(dir / "src", Repeated(RandomInput(rng, "\n", 1u << 20, 50, true), 6u << 20));
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The reader takes 1 MiB over a second (long enough for drawings), then leaves.
    std::thread reader([&dir] {
        const int fd = ::open((dir / "fifo").c_str(), O_RDONLY);
        std::vector<char> buffer(1 << 16);
        for (int i = 0; fd >= 0 && i < 16; ++i) {
            if (::read(fd, buffer.data(), buffer.size()) <= 0) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        if (fd >= 0) {
            ::close(fd);
        }
    });
    int status = -1;
    const std::string shown = RunOnTerminal({"/bin/sh", "-c",
                                             std::string("exec '") + VANDREL_REVERSE_BINARY +
                                                 "' --progress --chunk-size=64 -o \"$1\" \"$0\"",
                                             dir / "src", dir / "fifo"},
                                            &status);
    // Should the tool have ended without opening the FIFO, a writer of our own lets the
    // reader's open return (and read the end of file) instead of waiting for ever.
    const int unblock = ::open((dir / "fifo").c_str(), O_WRONLY | O_NONBLOCK);
    if (unblock >= 0) {
        ::close(unblock);
    }
    reader.join();
    const std::string redraw = "\r\x1b[K";
    EXPECT_NE(shown.find(redraw + "reversing "), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with(redraw)) << shown;
    EXPECT_EQ(status, -1);  // killed by the signal, not exited
}

TEST(VandrelReverseStreamTest, ProgressWhileReadingAStream) {
    TempDir dir;
    std::mt19937 rng(4);
    WriteFile(dir / "src", RandomInput(rng, "\n", 1u << 20, 50, true));
    const std::string script =
        "{ head -c 500000 \"$1\"; sleep 1; tail -c +500001 \"$1\"; } | \"$0\" --progress "
        "-o \"$2\"";
    int status = -1;
    const std::string shown = RunOnTerminal(
        {"/bin/sh", "-c", script, VANDREL_REVERSE_BINARY, dir / "src", dir / "dst"}, &status);
    EXPECT_EQ(status, 0) << shown;
    // Drawn during the pause, with the first half's count.
    const std::size_t at = shown.find("\r\x1b[Kreading standard input: 488.2 KiB, ");
    ASSERT_NE(at, std::string::npos) << shown;
    const std::string line = shown.substr(at + 3, shown.find('\r', at + 1) - at - 3);
    EXPECT_TRUE(line.ends_with("B/s")) << line;
    EXPECT_TRUE(shown.ends_with("\r\x1b[K")) << shown;
    EXPECT_TRUE(ReadFile(dir / "dst") == Tac(dir, {"-s", "\n"}, ReadFile(dir / "src")));
}

}  // namespace
