// CFileReverser with SetRegularFilesOnly: symbolic links and special files at either path fail
// the operation before anything is written through them; off, links are followed as before.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/file_reverser.h"
#include "engine/test_util.h"

using vandrel::CFileReverser;
using vandrel::ReverseError;

namespace {

using vandrel::testing::CountOpenDescriptors;
using vandrel::testing::Exists;
using vandrel::testing::ReadFile;
using vandrel::testing::TempDir;
using vandrel::testing::WriteFile;

// One reverser goes through the whole table of refused pairs and then two runs that must succeed,
// so a refusal may not leave state behind that spoils a later operation.
TEST(FileReverserRegularOnlyTest, LinksAndSpecialFilesAreRefusedAndLeftAlone) {
    TempDir dir;
    const std::string source = dir / "source.txt";
    const std::string victim = dir / "victim.txt";
    const std::string missing = dir / "missing.txt";
    const std::string source_link = dir / "source-link.txt";  // -> source
    const std::string victim_link = dir / "victim-link.txt";  // -> victim
    const std::string dangling = dir / "dangling.txt";        // -> missing
    const std::string fifo = dir / "fifo";
    const std::string dest = dir / "dest.txt";
    WriteFile(source, "a\r\nb\r\n");
    ASSERT_EQ(::symlink(source.c_str(), source_link.c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), victim_link.c_str()), 0);
    // The target is never created, so if creating the destination followed this link, the missing
    // file would appear.
    ASSERT_EQ(::symlink(missing.c_str(), dangling.c_str()), 0);
    // Nothing holds the other end, and an ordinary blocking open for reading would wait here for a
    // writer instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case {
        std::string from;
        std::string to;
        ReverseError error;
        int err;
    };
    // The error tells which path was refused, and errno tells why: ELOOP for a link, EINVAL for a
    // FIFO or device.
    const Case cases[] = {
        {source_link, dest, ReverseError::kSourceOpen, ELOOP},
        {fifo, dest, ReverseError::kSourceOpen, EINVAL},
        {source, victim_link, ReverseError::kDestCreate, ELOOP},
        {source, dangling, ReverseError::kDestCreate, ELOOP},
        {source, fifo, ReverseError::kDestCreate, EINVAL},
        {source, "/dev/null", ReverseError::kDestCreate, EINVAL},
    };
    CFileReverser reverser(16);
    reverser.SetRegularFilesOnly(true);
    EXPECT_TRUE(reverser.RegularFilesOnly());
    // Taken before the first refusal, so a descriptor leaked by any case shows up in that case's
    // own check.
    const int fds = CountOpenDescriptors();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        // Written afresh for each case; before the first pass the victim does not exist and its
        // link dangles.
        WriteFile(victim, "keep");
        EXPECT_EQ(reverser.ReverseFile(c.from.c_str(), c.to.c_str(), 0, 0, nullptr), 0);
        EXPECT_EQ(reverser.LastError(), c.error);
        EXPECT_EQ(reverser.LastErrno(), c.err);
        EXPECT_EQ(ReadFile(victim), "keep");
        EXPECT_FALSE(Exists(missing));
        EXPECT_EQ(CountOpenDescriptors(), fds);
    }
    EXPECT_EQ(ReadFile(source), "a\r\nb\r\n");

    // Regular files named directly still work; switched off, links are followed again.
    ASSERT_EQ(reverser.ReverseFile(source.c_str(), dest.c_str(), 0, 0, nullptr), 1);
    EXPECT_EQ(ReadFile(dest), "b\r\na\r\n");
    reverser.SetRegularFilesOnly(false);
    // The victim still holds "keep" from the last case, so finding the reversed records there
    // proves that both links were followed and the old content replaced.
    ASSERT_EQ(reverser.ReverseFile(source_link.c_str(), victim_link.c_str(), 0, 0, nullptr), 1);
    EXPECT_EQ(ReadFile(victim), "b\r\na\r\n");
}

}  // namespace
