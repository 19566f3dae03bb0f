/*
 * Runs OutputFile against real files in a fresh temporary folder and compares contents, mode,
 * inode and folder listing before and after. The tests follow the order the class needs: Prepare,
 * Open, write through file(), then Commit, Abandon or destruction. Tables of cases cover the
 * targets that are accepted and those that are refused, and several tests repeat their steps for
 * both kinds of temporary file. Where a test must give up root or die by a signal, a forked child
 * does it and reports through its wait status.
 */
#include "tools/output_file.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/file_test_support.h"
#include "tools/reverse_test_util.h"

namespace {

using vandrel::OutputFile;
using vandrel::OutputPlan;
using vandrel::OutputPurpose;
using vandrel::TemporaryFileKind;
using vandrel::testing::ListFolder;
using vandrel::testing::ReadFile;
using vandrel::testing::TempDir;
using vandrel::testing::WriteFile;

// Uses lstat, so a symbolic link reports its own type and mode rather than those of the file it
// names; the S_ISLNK check on a kept link depends on that. A name that cannot be looked at gives
// 0.
mode_t ModeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Uses stat, so links are followed, unlike in ModeOf. The 0 for a name that leads nowhere doubles
// as "no file was there" in the table test below.
ino_t InodeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The mask can be read only by setting it, hence the second call that puts it back. Between the
// two calls the whole process has a mask of 0, so no other thread may create files meanwhile.
mode_t Umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

bool WriteAll(OutputFile& out, const std::string& bytes) {
    return out.file().Write(bytes.data(), bytes.size());
}

// Asking for the named kind outright exercises the hidden-name path even where O_TMPFILE works.
const TemporaryFileKind kKinds[] = {TemporaryFileKind::kUnnamed,
                                    TemporaryFileKind::kNamedThenUnlinked};

const char* KindName(TemporaryFileKind kind) {
    return kind == TemporaryFileKind::kUnnamed ? "unnamed temporary" : "named temporary";
}

// What a target turns into once the new bytes are committed through the name `target`.
TEST(OutputFileTest, ReplacesWhatTheNameLeadsTo) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> set_up;
        std::string target;    // the name given
        // Differs from `target` when the target is a link. In the hard link case it is the other
        // name, "u", so reading it shows that both names still share one file.
        std::string replaced;  // the file that must hold the new bytes
        OutputPurpose purpose;
        OutputPlan plan;
        // Permission bits only, without the file type, as the comparison masks with 07777.
        mode_t mode;                       // the mode the replaced file must have
        // Compared as a whole, so the order of the names counts, and a hidden name left in the
        // folder fails the case.
        std::vector<std::string> listing;  // the folder afterwards
    };
    // With a umask of 0022 this is 0666 & ~0022 = 0644. Cases whose set-up does no chmod expect it
    // for the existing file too.
    const mode_t fresh = 0666 & ~Umask();
    const Case cases[] = {
        {"a new file",
         [](const TempDir&) {},
         "t",
         "t",
         OutputPurpose::kOutput,
         OutputPlan::kReplace,
         fresh,
         {"t"}},
        {"an existing file keeps its mode",
         [](const TempDir& d) {
             // The chmod follows the write because chmod ignores the umask. Under the common umask
             // 0022 a new file would get 0644, so 0640 shows that the mode was carried over.
             WriteFile(d / "t", "old");
             ::chmod((d / "t").c_str(), 0640);
         },
         "t",
         "t",
         OutputPurpose::kOutput,
         OutputPlan::kReplace,
         0640,
         {"t"}},
        {"in place, an executable keeps its mode",
         [](const TempDir& d) {
             WriteFile(d / "t", "old");
             ::chmod((d / "t").c_str(), 0751);
         },
         "t",
         "t",
         OutputPurpose::kInPlace,
         OutputPlan::kReplace,
         0751,
         {"t"}},
        {"a symbolic link: the file it names, the link kept",
         [](const TempDir& d) {
             WriteFile(d / "real", "old");
             ::chmod((d / "real").c_str(), 0600);
             ::symlink("real", (d / "link").c_str());
         },
         "link",
         "real",
         OutputPurpose::kInPlace,
         OutputPlan::kReplace,
         0600,
         {"link", "real"}},
        {"a chain of relative links through a folder",
         [](const TempDir& d) {
             ::mkdir((d / "sub").c_str(), 0700);
             // Each link text is relative to the folder that holds the link: "outer" leads to
             // "sub/inner", whose "real" means "sub/real" and not a "real" beside "outer".
             WriteFile(d / "sub/real", "old");
             ::symlink("sub/inner", (d / "outer").c_str());
             ::symlink("real", (d / "sub/inner").c_str());
         },
         "outer",
         "sub/real",
         OutputPurpose::kOutput,
         OutputPlan::kReplace,
         fresh,
         {"outer", "sub"}},
        {"a link that names nothing: with -o, that name is made",
         [](const TempDir& d) { ::symlink("made", (d / "link").c_str()); },
         "link",
         "made",
         OutputPurpose::kOutput,
         OutputPlan::kReplace,
         fresh,
         {"link", "made"}},
        {"several hard links with -o: written in place, all names see it",
         [](const TempDir& d) {
             // The second name raises the link count to 2, which turns the plan from kReplace to
             // kInPlace for -o. The same set-up is refused for -i in the next test.
             WriteFile(d / "t", "old");
             ::link((d / "t").c_str(), (d / "u").c_str());
         },
         "t",
         "u",
         OutputPurpose::kOutput,
         OutputPlan::kInPlace,
         fresh,
         {"t", "u"}},
    };
    for (const TemporaryFileKind kind : kKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + KindName(kind));
            TempDir dir;
            c.set_up(dir);
            // Taken before Prepare, to tell later whether the name holds the same file or another
            // one.
            const ino_t before = InodeOf(dir / c.replaced);
            OutputFile out;
            ASSERT_TRUE(out.Prepare(dir / c.target, c.purpose, false)) << out.Error();
            EXPECT_EQ(out.Plan(), c.plan);
            ASSERT_TRUE(out.Open(kind)) << out.Error();
            ASSERT_TRUE(WriteAll(out, "new bytes"));
            // Until the commit the name shows the old bytes, unless written in place.
            const std::string shown = c.plan == OutputPlan::kInPlace ? "new bytes"
                                      : before == 0                  ? ""
                                                                     : "old";
            EXPECT_EQ(ReadFile(dir / c.replaced), shown);
            ASSERT_TRUE(out.Commit(false)) << out.Error();
            EXPECT_EQ(ReadFile(dir / c.replaced), "new bytes");
            // The mask drops the file type but keeps the set-user-id, set-group-id and sticky bits
            // along with the permissions.
            EXPECT_EQ(ModeOf(dir / c.replaced) & 07777, c.mode);
            EXPECT_EQ(ListFolder(dir.path()), c.listing);
            if (c.plan == OutputPlan::kInPlace) {
                // The same inode means that the file itself was rewritten, which is what keeps the
                // other hard link attached to it.
                EXPECT_EQ(InodeOf(dir / c.replaced), before);
                EXPECT_EQ(ReadFile(dir / c.target), "new bytes");
            } else {
                // The old file still exists while the temporary one is made, so the two cannot
                // share an inode number. For a new file `before` is 0, and this just shows that
                // the name now leads to a file.
                EXPECT_NE(InodeOf(dir / c.replaced), before);
            }
            if (c.target != c.replaced && c.plan == OutputPlan::kReplace) {
                // A rename over the link's own name would have left a regular file here.
                EXPECT_TRUE(S_ISLNK(ModeOf(dir / c.target)));
            }
        }
    }
}

// Refused before anything is made, with one line that names the target as it was given.
TEST(OutputFileTest, RefusedTargetsAreLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> set_up;
        std::string target;
        OutputPurpose purpose;
        bool no_clobber;
        // A whole message in which '%' marks the place of the path.
        std::string error;  // after "<dir>/<target>"
    };
    const auto file = [](const TempDir& d) { WriteFile(d / "t", "old"); };
    const Case cases[] = {
        {"-i on a missing file", [](const TempDir&) {}, "t", OutputPurpose::kInPlace, false,
         "cannot read '%': No such file or directory"},
        {"-i on a link that names nothing",
         [](const TempDir& d) { ::symlink("nothing", (d / "t").c_str()); }, "t",
         OutputPurpose::kInPlace, false, "cannot read '%': No such file or directory"},
        {"-i on several hard links",
         [](const TempDir& d) {
             WriteFile(d / "t", "old");
             ::link((d / "t").c_str(), (d / "u").c_str());
         },
         "t", OutputPurpose::kInPlace, false,
         "not replacing '%': it has 2 hard links, and replacing one name would split them"},
        {"-i on a FIFO", [](const TempDir& d) { ::mkfifo((d / "t").c_str(), 0600); }, "t",
         OutputPurpose::kInPlace, false, "cannot reverse '%' in place: it is not a regular file"},
        {"a folder", [](const TempDir& d) { ::mkdir((d / "t").c_str(), 0700); }, "t",
         OutputPurpose::kOutput, false, "cannot write '%': Is a directory"},
        {"-k on an existing file", file, "t", OutputPurpose::kOutput, true,
         "not overwriting '%': it exists (--no-clobber)"},
        {"a missing folder", [](const TempDir&) {}, "none/t", OutputPurpose::kOutput, false,
         "cannot create '%': No such file or directory"},
        {"a link loop",
         [](const TempDir& d) {
             ::symlink("b", (d / "a").c_str());
             ::symlink("a", (d / "b").c_str());
         },
         "a", OutputPurpose::kOutput, false, "cannot write '%': Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.set_up(dir);
        // Taken after the set-up, so that anything Prepare creates or removes by name shows up as
        // a difference.
        const std::vector<std::string> listing = ListFolder(dir.path());
        OutputFile out;
        // Open is not called: Prepare alone has to refuse.
        EXPECT_FALSE(out.Prepare(dir / c.target, c.purpose, c.no_clobber));
        std::string error = c.error;
        // For the target "t", "cannot write '%': Is a directory" becomes "cannot write '<dir>/t':
        // Is a directory". Each case needs one '%'; without it find returns npos and replace
        // throws. In the loop case the path put in is "a", as given, not a link reached on the
        // way.
        error.replace(error.find('%'), 1, dir / c.target);
        EXPECT_EQ(out.Error(), error);
        EXPECT_EQ(ListFolder(dir.path()), listing);
    }
}

// A folder where no file can be made: Open fails with the reason, the target as it was.
TEST(OutputFileTest, AFolderThatTakesNoNewFile) {
    // /proc takes no new files, whoever asks; its files are regular, with one link.
    OutputFile proc;
    // Prepare has to succeed here, since it only looks; the failure belongs to Open.
    ASSERT_TRUE(proc.Prepare("/proc/version", OutputPurpose::kOutput, false)) << proc.Error();
    EXPECT_FALSE(proc.Open());
    // rfind with position 0 can match only at the start, so this is a prefix test. The system's
    // reason after the colon is left open.
    EXPECT_EQ(proc.Error().rfind("cannot create a temporary file in '/proc': ", 0), 0u)
        << proc.Error();
}

TEST(OutputFileTest, AReadOnlyFolder) {
    TempDir dir;
    WriteFile(dir / "t", "old");
    // 0555 stops new names from being made but still lets everyone search the folder, so Prepare
    // can reach "t" after the child has changed user.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    // In a child, which root leaves for nobody first: root is bound by no folder's mode.
    const std::string expected =
        "cannot create a temporary file in '" + dir.path() + "': Permission denied";
    // Giving up root cannot be undone, so it happens in a child and the test process keeps its
    // rights. The child leaves through _exit, which skips destructors, so its copy of `dir` does
    // not clean up the folder the parent still uses. Its exit codes are 2 for "could not change
    // user", 3 for a failed Prepare, 4 for a wrong result from Open and 0 for success.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The order matters: groups and group id go first, because after setuid the process no
        // longer has the right to change them.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(2);
        }
        OutputFile out;
        if (!out.Prepare(dir / "t", OutputPurpose::kInPlace, false)) {
            ::_exit(3);
        }
        ::_exit(!out.Open() && out.Error() == expected ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(dir.path().c_str(), 0700);
    // By now the folder is writable again, so it can be emptied even when the test ends in this
    // skip.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
        GTEST_SKIP() << "running as root, and cannot become nobody";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadFile(dir / "t"), "old");
    EXPECT_EQ(ListFolder(dir.path()), std::vector<std::string>{"t"});
}

// Abandoned, or ended by a signal while it is written: the target as it was, no name left.
TEST(OutputFileTest, NothingIsLeftBehind) {
    for (const TemporaryFileKind kind : kKinds) {
        SCOPED_TRACE(KindName(kind));
        TempDir dir;
        WriteFile(dir / "t", "old");
        {
            OutputFile out;
            ASSERT_TRUE(out.Prepare(dir / "t", OutputPurpose::kOutput, false));
            ASSERT_TRUE(out.Open(kind));
            ASSERT_TRUE(WriteAll(out, "new"));
            // Counts "t" plus the hidden name, if there is one. The 1 for the unnamed kind needs a
            // test folder whose file system has O_TMPFILE, as the fallback makes the hidden name
            // at once.
            EXPECT_EQ(ListFolder(dir.path()).size(),
                      kind == TemporaryFileKind::kUnnamed ? 1u : 2u);  // the hidden name
            // The destructor abandons again at the end of the block, so this also covers a second
            // call with nothing open.
            out.Abandon();
            EXPECT_EQ(ListFolder(dir.path()), std::vector<std::string>{"t"});
        }
        {
            OutputFile out;  // destroyed without Commit
            ASSERT_TRUE(out.Prepare(dir / "t", OutputPurpose::kOutput, false));
            ASSERT_TRUE(out.Open(kind));
        }
        EXPECT_EQ(ListFolder(dir.path()), std::vector<std::string>{"t"});
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(signal);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // The OutputFile is made after the fork, so the temporary file and any handlers for it
            // belong to the child alone.
            if (child == 0) {
                OutputFile out;
                if (!out.Prepare(dir / "t", OutputPurpose::kOutput, false) || !out.Open(kind) ||
                    !WriteAll(out, "new")) {
                    ::_exit(3);
                }
                ::raise(signal);
                ::_exit(4);  // not reached: the signal ends the process
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // The child must have died of the signal itself. A handler that cleaned up and then
            // called exit would give WIFEXITED and fail here.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            EXPECT_EQ(ReadFile(dir / "t"), "old");
            EXPECT_EQ(ListFolder(dir.path()), std::vector<std::string>{"t"});
        }
    }
}

// -k decides at the last step too: a file that appears at the name meanwhile is kept.
TEST(OutputFileTest, NoClobberHoldsUntilTheRename) {
    for (const TemporaryFileKind kind : kKinds) {
        SCOPED_TRACE(KindName(kind));
        TempDir dir;
        OutputFile out;
        ASSERT_TRUE(out.Prepare(dir / "t", OutputPurpose::kOutput, true));
        ASSERT_TRUE(out.Open(kind));
        ASSERT_TRUE(WriteAll(out, "new"));
        // Prepare found the name free and the new bytes are already written, so only Commit is
        // left to notice this file.
        WriteFile(dir / "t", "theirs");
        EXPECT_FALSE(out.Commit(false));
        EXPECT_EQ(out.Error(), "not overwriting '" + dir / "t" + "': it exists (--no-clobber)");
        EXPECT_EQ(ReadFile(dir / "t"), "theirs");
        // Checked while `out` still exists, so the failed Commit itself must have removed the
        // hidden name, not the destructor.
        EXPECT_EQ(ListFolder(dir.path()), std::vector<std::string>{"t"});
        // Without the race, the file is made.
        OutputFile again;
        ASSERT_TRUE(again.Prepare(dir / "u", OutputPurpose::kOutput, true));
        ASSERT_TRUE(again.Open(kind));
        ASSERT_TRUE(WriteAll(again, "new"));
        // Passes true, so the path with the syncs runs for both kinds as well.
        ASSERT_TRUE(again.Commit(true)) << again.Error();
        EXPECT_EQ(ReadFile(dir / "u"), "new");
    }
}

TEST(OutputFileTest, OwnerAndGroupAreKept) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another owner";
    }
    TempDir dir;
    WriteFile(dir / "t", "old");
    // The chown comes before the chmod because changing the owner of an executable file clears its
    // set-group-id bit. Commit faces the same order when it copies both to the new file.
    ASSERT_EQ(::chown((dir / "t").c_str(), 1234, 5678), 0);
    ASSERT_EQ(::chmod((dir / "t").c_str(), 02750), 0);  // set-group-id survives the chown
    OutputFile out;
    ASSERT_TRUE(out.Prepare(dir / "t", OutputPurpose::kInPlace, false));
    ASSERT_TRUE(out.Open());
    // Nothing was written, so an empty file replaces the old one; this test looks only at owner,
    // group and mode.
    ASSERT_TRUE(out.Commit(true)) << out.Error();
    struct stat st;
    ASSERT_EQ(::stat((dir / "t").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
    EXPECT_EQ(st.st_mode & 07777, 02750u);
}

TEST(OutputFileTest, HiddenNamesFitAndDiffer) {
    // 255 bytes is the longest name allowed. The dot, ".vandrel-" and the six random characters
    // take 1 + 9 + 6 = 16 of them, so at most 239 of the n's can stay.
    const std::string long_name(255, 'n');
    const std::string a = OutputFile::HiddenName(long_name), b = OutputFile::HiddenName(long_name);
    EXPECT_LE(a.size(), 255u);
    EXPECT_EQ(a[0], '.');
    // Both calls get the same name, so only the random part can differ.
    EXPECT_NE(a, b);
    // A short name is kept whole, extension included.
    EXPECT_EQ(OutputFile::HiddenName("x.txt").rfind(".x.txt.vandrel-", 0), 0u);
}

}  // namespace
