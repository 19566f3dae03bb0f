// The call-site opens with OpenTarget::kRegularOnly: a symbolic link or a file that is not
// regular is refused before anything is created, truncated or written through it. And
// File::IsSameFileAs, which tells one file under two names.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file.h"
#include "platform/file_test_support.h"

namespace vandrel {
namespace {

using testing::CountOpenDescriptors;
using testing::Exists;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

using TargetOpener = File (*)(const char*, OpenTarget);

// The table lets one loop run all four opens. Their parameter lists differ (the destination open
// takes a bool before the target), so captureless lambdas bring them to the single TargetOpener
// signature.
const struct {
    const char* name;
    TargetOpener open;
    bool creates;  // creates the file when the name is free
} kOpeners[] = {
    {"source", [](const char* p, OpenTarget t) { return OpenSourceFile(p, t); }, false},
    {"destination", [](const char* p, OpenTarget t) { return CreateDestinationFile(p, false, t); },
     true},
    {"generated", [](const char* p, OpenTarget t) { return CreateGeneratedFile(p, t); }, true},
    {"compared", [](const char* p, OpenTarget t) { return OpenComparedFile(p, t); }, false},
};

TEST(FileOpenTargetTest, RegularOnlyRefusesLinksAndSpecialFilesAndTouchesNothing) {
    TempDir dir;
    const std::string victim = dir / "victim.txt";      // what a planted link points at
    const std::string missing = dir / "not-there.txt";  // a dangling link's target
    const std::string linked = dir / "linked.txt";      // symlink to victim
    const std::string dangling = dir / "dangling.txt";  // symlink to missing
    const std::string fifo = dir / "fifo";
    const std::string regular = dir / "regular.txt";
    // symlink(2) does not look at its target, so this link can be made before the loop first
    // writes the victim.
    ASSERT_EQ(::symlink(victim.c_str(), linked.c_str()), 0);
    ASSERT_EQ(::symlink(missing.c_str(), dangling.c_str()), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Taken before the first open, so a descriptor leaked by any opener, on a refused path too,
    // shows in the comparison after the loop.
    const int before = CountOpenDescriptors();

    for (const auto& opener : kOpeners) {
        SCOPED_TRACE(opener.name);
        // Both files are written anew for each opener: a creating open leaves the regular file
        // empty, and each round ends by unlinking it.
        WriteFile(victim, "keep");
        WriteFile(regular, "data");
        struct Case {
            std::string path;
            int error;  // 0: opens
        };
        // A link fails with ELOOP whether or not its target exists; the fifo and the device are
        // reached under their own names and fail with EINVAL.
        const Case cases[] = {
            {linked, ELOOP}, {dangling, ELOOP}, {fifo, EINVAL}, {"/dev/null", EINVAL}, {regular, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            // Cleared for each case, so that an ELOOP left by the case before cannot pass for this
            // one's error.
            errno = 0;
            File file = opener.open(c.path.c_str(), OpenTarget::kRegularOnly);
            EXPECT_EQ(file.IsOpen(), c.error == 0);
            if (c.error != 0) {
                EXPECT_EQ(errno, c.error);
            }
        }
        EXPECT_EQ(ReadFile(victim), "keep");
        // A creating open that followed the dangling link would have made this file.
        EXPECT_FALSE(Exists(missing));
        // The regular file opened; the creating opens truncated it, the others left it.
        EXPECT_EQ(ReadFile(regular), opener.creates ? "" : "data");
        ::unlink(regular.c_str());
        // The name is free now, so this shows that refusing links does not keep a creating open
        // from making a new file.
        if (opener.creates) {
            File created = opener.open(regular.c_str(), OpenTarget::kRegularOnly);
            EXPECT_TRUE(created.IsOpen());
            EXPECT_TRUE(Exists(regular));
        }
    }
    EXPECT_EQ(CountOpenDescriptors(), before);
}

TEST(FileOpenTargetTest, TheDefaultFollowsLinks) {
    TempDir dir;
    const std::string victim = dir / "target.txt";
    const std::string linked = dir / "linked.txt";
    WriteFile(victim, "old");
    ASSERT_EQ(::symlink(victim.c_str(), linked.c_str()), 0);
    {
        // The inner scope closes the file before the victim is read back. Had the open replaced
        // the link instead of following it, the victim would still hold "old".
        File file = CreateGeneratedFile(linked.c_str());
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(file.Write("new", 3));
    }
    EXPECT_EQ(ReadFile(victim), "new");
    EXPECT_TRUE(OpenSourceFile(linked.c_str(), OpenTarget::kAny).IsOpen());
}

TEST(FileOpenTargetTest, IsSameFileAsSeesThroughLinksAndNames) {
    TempDir dir;
    const std::string a = dir / "a.txt";
    const std::string b = dir / "b.txt";
    const std::string hard = dir / "hard.txt";
    const std::string soft = dir / "soft.txt";
    WriteFile(a, "same bytes");
    // Same content as the first file, so a comparison by bytes or size would wrongly call the two
    // one file.
    WriteFile(b, "same bytes");
    ASSERT_EQ(::link(a.c_str(), hard.c_str()), 0);
    ASSERT_EQ(::symlink(a.c_str(), soft.c_str()), 0);
    const File first = OpenComparedFile(a.c_str());
    struct Case {
        std::string other;
        bool same;
    };
    const Case cases[] = {
        {a, true}, {hard, true}, {soft, true}, {dir / "./a.txt", true}, {b, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other);
        const File second = OpenComparedFile(c.other.c_str());
        // Starts as the opposite of the expected answer, so a call that returns true without
        // setting it fails the test.
        bool same = !c.same;
        ASSERT_TRUE(first.IsSameFileAs(second, &same));
        EXPECT_EQ(same, c.same);
    }
    // Starts true, so the last check proves that the failing call itself stored false.
    bool same = true;
    errno = 0;
    EXPECT_FALSE(first.IsSameFileAs(File(), &same));
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(same);
}

}  // namespace
}  // namespace vandrel
