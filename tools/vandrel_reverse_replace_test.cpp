// vandrel-reverse -o and -i: the target is replaced only when every source was read and
// everything written, and otherwise left exactly as it was, with no temporary file behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/test_util.h"
#include "tools/reverse_test_util.h"

// Runs the vandrel-reverse program as a child process and checks what it leaves behind: exit
// status, standard error, file contents, modes and the names in the folder. The table of cases
// goes through Shell, which lets a case use redirections. The tests of modes and of folders that
// take no new file call RunProgram directly. The signal test starts its child with posix_spawn,
// passing on this environment, because it needs the process id while the child still runs. Each
// test works in a TempDir of its own, so no file carries over between tests.
extern char** environ;

namespace {

using vandrel::testing::Exists;
using vandrel::testing::ListFolder;
using vandrel::testing::ReadFile;
using vandrel::testing::RunProgram;
using vandrel::testing::TempDir;
using vandrel::testing::WriteFile;

// What a Shell call yields: the status RunProgram returned, and the full text of both streams,
// read back once the script has ended.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs `script` with sh in `dir`, $0 being the tool: for redirections such as `< f` and `>> f`.
Result Shell(const TempDir& dir, const std::string& script) {
    Result r;
    // With sh -c, the first argument after the command string becomes $0 and the next $1, so the
    // script can name the tool as "$0". The tool is started after the cd, so a relative path to it
    // would be resolved from the test folder.
    r.status =
        RunProgram({"sh", "-c", "cd \"$1\" && " + script, VANDREL_REVERSE_BINARY, dir.path()},
                   dir / ".out", dir / ".err");
    // Both captures sit in the tested folder under names with a leading dot. They are read and
    // then unlinked before returning, because the table test treats such a name as a leftover
    // temporary file.
    r.out = ReadFile(dir / ".out");
    r.err = ReadFile(dir / ".err");
    ::unlink((dir / ".out").c_str());
    ::unlink((dir / ".err").c_str());
    return r;
}

// Uses lstat, so a symbolic link is described itself and not the file it names. The result holds
// the file type bits as well as the permissions. A failed lstat gives 0, which matches no file
// type, so S_ISLNK is false for a missing path.
mode_t ModeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Every case starts from the same folder: a, b (two small files), and what `setUp` adds.
TEST(VandrelReverseReplaceTest, TargetsAndTheirFailures) {
    // One row of the table. `files` lists only the names worth checking, not the whole folder;
    // with an empty list, the row still checks the status, both streams and the absence of dotted
    // names.
    struct Case {
        const char* name;
        // Called after a and b are written, so it may link to them, and before the script starts.
        std::function<void(const TempDir&)> set_up;
        std::string script;  // $0 is the tool, run in the folder
        int status;
        std::string err;                                         // the whole standard error
        std::vector<std::pair<std::string, std::string>> files;  // name and content afterwards
    };
    const auto none = [](const TempDir&) {};
    // Gives the target earlier content, so that a failing run which truncated or rewrote it can be
    // told from one that left it alone.
    const auto old = [](const TempDir& d) { WriteFile(d / "t", "old\n"); };
    // Sources are reversed one by one and joined in the order given: a is 1, 2 and b is 3, 4, so
    // `-o t a b` gives 2, 1, 4, 3 and not 4, 3, 2, 1. Naming a twice with -i turns 1, 2 into 2, 1
    // and back again. In the rows with `read -r x`, the shell takes the only line of t first, so
    // the tool starts at the end of that file and must still refuse it.
    const Case cases[] = {
        {"-o, several sources in order",
         none,
         "\"$0\" -o t a b",
         0,
         "",
         {{"t", "2\n1\n4\n3\n"}, {"a", "1\n2\n"}}},
        {"-o replaces an existing file",
         old,
         "\"$0\" -o t a - < b",
         0,
         "",
         {{"t", "2\n1\n4\n3\n"}}},
        {"-o, a missing second source: nothing replaced",
         old,
         "\"$0\" -o t a missing",
         1,
         "vandrel-reverse: cannot read 'missing': No such file or directory\n",
         {{"t", "old\n"}}},
        {"-o, a folder as a source",
         old,
         "mkdir d && \"$0\" -o t a d",
         1,
         "vandrel-reverse: cannot read 'd': Is a directory\n",
         {{"t", "old\n"}}},
        {"-o, the target among the sources",
         old,
         "\"$0\" -o t a t",
         1,
         "vandrel-reverse: cannot read 't': it is the same file as 't'\n",
         {{"t", "old\n"}}},
        {"-o, the target as standard input",
         old,
         "\"$0\" -o t a - < t",
         1,
         "vandrel-reverse: cannot read standard input: it is the same file as 't'\n",
         {{"t", "old\n"}}},
        {"-o, the target as standard input read in part",
         old,
         "{ read -r x; \"$0\" -o t -; } < t",
         1,
         "vandrel-reverse: cannot read standard input: it is the same file as 't'\n",
         {{"t", "old\n"}}},
        {"-o, the target under another name",
         old,
         "ln -s t link && \"$0\" -o link a t",
         1,
         "vandrel-reverse: cannot read 't': it is the same file as 'link'\n",
         {{"t", "old\n"}}},
        {"standard output appending to standard input's file",
         old,
         "{ read -r x; \"$0\" -; } < t >> t",
         1,
         "vandrel-reverse: cannot read standard input: it is the same file as standard output\n",
         {{"t", "old\n"}}},
        {"-o -k keeps an existing file",
         old,
         "\"$0\" -k -o t a",
         1,
         "vandrel-reverse: not overwriting 't': it exists (--no-clobber)\n",
         {{"t", "old\n"}}},
        {"-o -k makes a new one", none, "\"$0\" -k -o t a", 0, "", {{"t", "2\n1\n"}}},
        {"-o, an empty source gives an empty file",
         old,
         "\"$0\" -o t - < /dev/null",
         0,
         "",
         {{"t", ""}}},
        {"-o into a missing folder",
         none,
         "\"$0\" -o none/t a",
         1,
         "vandrel-reverse: cannot create 'none/t': No such file or directory\n",
         {}},
        {"-o through a link that names nothing: the file it names is made",
         [](const TempDir& d) { ::symlink("made", (d / "link").c_str()); },
         "\"$0\" -o link a",
         0,
         "",
         {{"made", "2\n1\n"}}},
        {"-o into several hard links: in place, both names",
         [](const TempDir& d) {
             // Two names for one file. Both are expected to show the new content, which holds only
             // if the file itself is written: renaming a new file over t would leave u with the
             // old text.
             WriteFile(d / "t", "old\n");
             ::link((d / "t").c_str(), (d / "u").c_str());
         },
         "\"$0\" -o t a",
         0,
         "",
         {{"t", "2\n1\n"}, {"u", "2\n1\n"}}},
        {"-o into /dev/full",
         none,
         "\"$0\" -o /dev/full a",
         1,
         "vandrel-reverse: cannot write '/dev/full': No space left on device\n",
         {}},
        {"-i, each file on its own",
         none,
         "\"$0\" -i a b",
         0,
         "",
         {{"a", "2\n1\n"}, {"b", "4\n3\n"}}},
        {"-i, --sync", none, "\"$0\" -i --sync a", 0, "", {{"a", "2\n1\n"}}},
        {"-i, a missing one is named, the others done",
         none,
         "\"$0\" -i a missing b",
         1,
         "vandrel-reverse: cannot read 'missing': No such file or directory\n",
         {{"a", "2\n1\n"}, {"b", "4\n3\n"}}},
        {"-i through a link: the file it names, the link kept",
         [](const TempDir& d) { ::symlink("a", (d / "link").c_str()); },
         "\"$0\" -i link",
         0,
         "",
         {{"a", "2\n1\n"}}},
        {"-i on a link that names nothing",
         [](const TempDir& d) { ::symlink("nothing", (d / "link").c_str()); },
         "\"$0\" -i link",
         1,
         "vandrel-reverse: cannot read 'link': No such file or directory\n",
         {}},
        {"-i on several hard links: refused, untouched",
         [](const TempDir& d) { ::link((d / "a").c_str(), (d / "u").c_str()); },
         "\"$0\" -i a b",
         1,
         "vandrel-reverse: not replacing 'a': it has 2 hard links, and replacing one name would "
         "split them\n",
         {{"a", "1\n2\n"}, {"u", "1\n2\n"}, {"b", "4\n3\n"}}},
        {"-i on a FIFO",
         [](const TempDir& d) { ::mkfifo((d / "f").c_str(), 0600); },
         "\"$0\" -i f",
         1,
         "vandrel-reverse: cannot reverse 'f' in place: it is not a regular file\n",
         {}},
        {"-i, the same file twice: reversed twice",
         none,
         "\"$0\" -i a a",
         0,
         "",
         {{"a", "1\n2\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, since rows reuse names such as t, u and link.
        TempDir dir;
        WriteFile(dir / "a", "1\n2\n");
        WriteFile(dir / "b", "3\n4\n");
        c.set_up(dir);
        const Result r = Shell(dir, c.script);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        // Holds for the row that redirects standard output too, as its output would go to t and
        // not to the capture.
        EXPECT_EQ(r.out, "");
        for (const auto& [name, content] : c.files) {
            EXPECT_EQ(ReadFile(dir / name), content) << name;
        }
        for (const std::string& name : ListFolder(dir.path())) {
            EXPECT_NE(name[0], '.') << "a temporary file is left: " << name;
        }
    }
}

// The replacement takes the mode (and, where permitted, the owner) of the file it replaces;
// a link stays a link.
TEST(VandrelReverseReplaceTest, ModeOwnerAndLinksAreKept) {
    TempDir dir;
    for (const mode_t mode : {0600, 0640, 0755, 0444}) {
        // The trace prints the mode in decimal: 0640 shows as 416.
        SCOPED_TRACE(mode);
        for (const char* option : {"-o", "-i"}) {
            // Written anew on each pass because the run before left it reversed. This needs a
            // writable file, hence the return to 0600 at the end of the pass, without which 0444
            // would stop an ordinary user here.
            WriteFile(dir / "t", "1\n2\n");
            ASSERT_EQ(::chmod((dir / "t").c_str(), mode), 0);
            // -o needs a source other than its target, as a target among the sources is refused;
            // -i takes t as both.
            const std::vector<std::string> args =
                option[1] == 'o'
                    ? std::vector<std::string>{VANDREL_REVERSE_BINARY, "-o", dir / "t", dir / "t2"}
                    : std::vector<std::string>{VANDREL_REVERSE_BINARY, "-i", dir / "t"};
            WriteFile(dir / "t2", "1\n2\n");
            ASSERT_EQ(RunProgram(args, ""), 0) << option;
            EXPECT_EQ(ReadFile(dir / "t"), "2\n1\n");
            // The mask drops the file type bits: a regular file's 0100640 becomes 0640.
            EXPECT_EQ(ModeOf(dir / "t") & 07777, mode);
            ::chmod((dir / "t").c_str(), 0600);
        }
    }
    // The link's text is relative, so it is resolved from the folder holding the link. At this
    // point t still holds 2, 1 from the last pass, and reversing it through the link gives 1, 2.
    ASSERT_EQ(::symlink("t", (dir / "link").c_str()), 0);
    ASSERT_EQ(RunProgram({VANDREL_REVERSE_BINARY, "-i", dir / "link"}, ""), 0);
    EXPECT_TRUE(S_ISLNK(ModeOf(dir / "link")));
    EXPECT_EQ(ReadFile(dir / "t"), "1\n2\n");
    // Giving a file to another owner takes root; for other users the test ends with the link
    // checks.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((dir / "t").c_str(), 4321, 8765), 0);
        ASSERT_EQ(RunProgram({VANDREL_REVERSE_BINARY, "-i", dir / "t"}, ""), 0);
        struct stat st;
        ASSERT_EQ(::stat((dir / "t").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 8765u);
    }
}

// A folder where no temporary file can be made: status 1 with the reason, nothing touched.
TEST(VandrelReverseReplaceTest, AFolderThatTakesNoNewFile) {
    TempDir dir;
    WriteFile(dir / "a", "1\n2\n");
    // /proc takes no new files, whoever asks.
    ASSERT_EQ(
        RunProgram({VANDREL_REVERSE_BINARY, "-o", "/proc/version", dir / "a"}, "", dir / "err"), 1);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the system's reason after the colon open.
    EXPECT_EQ(ReadFile(dir / "err")
                  .rfind("vandrel-reverse: cannot create a temporary file in '/proc': ", 0),
              0u)
        << ReadFile(dir / "err");
}

// In a folder of mode 0555 the existing file can be read but no name can be added, so both -o and
// -i must fail and leave t as it was.
TEST(VandrelReverseReplaceTest, AReadOnlyFolder) {
    TempDir dir;
    WriteFile(dir / "a", "1\n2\n");
    // Root is bound by no folder's mode: it runs the tool as nobody where it can.
    std::vector<std::string> as;
    if (::geteuid() == 0) {
        // A trial run of `true` shows whether setpriv is present and may change the user.
        if (RunProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "true"},
                       "") != 0) {
            GTEST_SKIP() << "running as root, and setpriv cannot drop to nobody";
        }
        as = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        // Lets the other user pass through the folder to reach a and ro/t.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    }
    ::mkdir((dir / "ro").c_str(), 0700);
    // Must come before the mode 0555, which would keep an ordinary user from creating t.
    WriteFile(dir / "ro/t", "old\n");
    ASSERT_EQ(::chmod((dir / "ro").c_str(), 0555), 0);
    for (const std::vector<std::string>& tail :
         {std::vector<std::string>{VANDREL_REVERSE_BINARY, "-o", dir / "ro/t", dir / "a"},
          std::vector<std::string>{VANDREL_REVERSE_BINARY, "-i", dir / "ro/t"}}) {
        // For root the command line becomes setpriv with its options, then the tool; otherwise
        // `as` is empty and the tool runs directly.
        std::vector<std::string> args = as;
        args.insert(args.end(), tail.begin(), tail.end());
        ASSERT_EQ(RunProgram(args, "", dir / "err"), 1) << ReadFile(dir / "err");
        EXPECT_EQ(ReadFile(dir / "err"), "vandrel-reverse: cannot create a temporary file in '" +
                                             dir / "ro" + "': Permission denied\n");
        EXPECT_EQ(ReadFile(dir / "ro/t"), "old\n");
    }
    ::chmod((dir / "ro").c_str(), 0700);
    // Compares the whole listing, so a leftover is noticed even without a leading dot.
    EXPECT_EQ(ListFolder(dir / "ro"), std::vector<std::string>{"t"});
}

// A signal while the run waits on its source (a FIFO, half fed): the run ends by the signal,
// the target is as it was and no temporary file is left.
TEST(VandrelReverseReplaceTest, ASignalMidRunLeavesTheTargetAsItWas) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        WriteFile(dir / "t", "old\n");
        WriteFile(dir / "a", "1\n2\n");
        ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
        // Taken before the run starts, to be compared with the folder after the signal.
        const std::vector<std::string> listed = ListFolder(dir.path());
        const std::vector<std::string> argv = {VANDREL_REVERSE_BINARY, "-o", dir / "t", dir / "a",
                                               dir / "fifo"};
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& a : argv) {
            // The pointers refer to the strings in `argv`, which must stay unchanged until the
            // spawn; posix_spawn also needs the closing null.
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        // An ignored signal stays ignored across exec, as SIGHUP does under nohup. The child
        // therefore starts with the default action for this signal, which takes effect only with
        // POSIX_SPAWN_SETSIGDEF set.
        sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, args[0], nullptr, &attributes, args.data(), environ), 0);
        posix_spawnattr_destroy(&attributes);
        // The open returns once the run reads the FIFO: a's records are written by then.
        const int feed = ::open((dir / "fifo").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(feed, 0);
        // `feed` stays open until the child has been waited for. Closing it sooner would give the
        // run its end of file, and it could finish and replace t before the signal arrived.
        ASSERT_EQ(::write(feed, "3\n", 2), 2);
        ASSERT_EQ(::kill(pid, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ::close(feed);
        // WTERMSIG has a meaning only when WIFSIGNALED is true. A run that caught SIGINT and
        // exited with 130 would not pass.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(ReadFile(dir / "t"), "old\n");
        EXPECT_EQ(ListFolder(dir.path()), listed);
    }
}

}  // namespace
