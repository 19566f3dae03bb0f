#include "harness/file_comparator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "harness/test_support.h"
#include "platform/file.h"

namespace vandrel {
namespace {

using testing::ScopedTempCwd;
using testing::WriteFile;

// Bytes that differ from block to block and within each block, so that a comparison that
// mixed up offsets would notice.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + i / kCompareBlockSize) & 0xFF);
    }
    return bytes;
}

std::string WithByteFlipped(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    return bytes;
}

// True when no handle of this process holds `path` any more: an exclusive open succeeds only
// then.
bool NotHeldOpen(const char* path) {
    return File::Open(path, FileAccess::kReadWrite, FileShare::kNone,
                      FileDisposition::kOpenExisting)
        .IsOpen();
}

constexpr std::size_t kBlock = kCompareBlockSize;

struct CompareCase {
    const char* name;
    std::optional<std::string> first;   // nullopt: the file does not exist
    std::optional<std::string> second;  // likewise
    int status;
    int same;
};

TEST(CompareFilesTest, ComparesContentAndSize) {
    const std::string big = Pattern(3 * kBlock + 17);
    const CompareCase kCases[] = {
        {"both empty", "", "", 1, 1},
        {"one byte", "x", "x", 1, 1},
        {"below one block", Pattern(kBlock - 1), Pattern(kBlock - 1), 1, 1},
        {"exactly one block", Pattern(kBlock), Pattern(kBlock), 1, 1},
        {"exactly two blocks", Pattern(2 * kBlock), Pattern(2 * kBlock), 1, 1},
        {"one block and a byte", Pattern(kBlock + 1), Pattern(kBlock + 1), 1, 1},
        {"several blocks", big, big, 1, 1},
        {"differs in the first byte", big, WithByteFlipped(big, 0), 1, 0},
        {"differs in the first block", big, WithByteFlipped(big, 4000), 1, 0},
        {"differs in a later block", big, WithByteFlipped(big, 2 * kBlock + 5), 1, 0},
        {"differs in the last byte", big, WithByteFlipped(big, big.size() - 1), 1, 0},
        {"differs at a block's last byte", Pattern(2 * kBlock),
         WithByteFlipped(Pattern(2 * kBlock), kBlock - 1), 1, 0},
        {"second shorter", big, big.substr(0, big.size() - 1), 1, 0},
        {"second shorter by whole blocks", Pattern(2 * kBlock), Pattern(kBlock), 1, 0},
        {"second empty", "x", "", 1, 0},
        // A longer second file that begins with all of the first file's bytes is not the
        // same, also where the first file ends on a block boundary or is empty.
        {"second longer", big, big + "y", 1, 0},
        {"second longer after whole blocks", Pattern(kBlock), Pattern(kBlock) + "y", 1, 0},
        {"second longer than an empty first", "", "y", 1, 0},
        {"second missing", big, std::nullopt, 0, 0},
        {"first missing", std::nullopt, big, 0, 0},
    };
    ScopedTempCwd cwd;
    for (const CompareCase& c : kCases) {
        SCOPED_TRACE(c.name);
        std::remove("first.bin");
        std::remove("second.bin");
        if (c.first) {
            WriteFile("first.bin", *c.first);
        }
        if (c.second) {
            WriteFile("second.bin", *c.second);
        }
        int same = -1;
        EXPECT_EQ(CompareFiles("first.bin", "second.bin", &same), c.status);
        EXPECT_EQ(same, c.same);
        // Whatever the outcome, neither file is left open.
        if (c.first) {
            EXPECT_TRUE(NotHeldOpen("first.bin"));
        }
        if (c.second) {
            EXPECT_TRUE(NotHeldOpen("second.bin"));
        }
    }
}

TEST(CompareFilesTest, RefusesBadArgumentsWithoutOpeningAnything) {
    ScopedTempCwd cwd;
    WriteFile("a.bin", "abc");
    struct Case {
        const char* name;
        const char* first;
        const char* second;
    };
    const Case kCases[] = {
        {"empty first path", "", "a.bin"},     {"empty second path", "a.bin", ""},
        {"null first path", nullptr, "a.bin"}, {"null second path", "a.bin", nullptr},
        {"a directory", ".", "a.bin"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        int same = -1;
        EXPECT_EQ(CompareFiles(c.first, c.second, &same), 0);
        EXPECT_EQ(same, 0);
        EXPECT_TRUE(NotHeldOpen("a.bin"));
    }
    // Without a flag to write, nothing is compared at all.
    EXPECT_EQ(CompareFiles("a.bin", "a.bin", nullptr), 0);
}

TEST(CompareFilesTest, AFileMayBeOpenElsewhereMeanwhile) {
    ScopedTempCwd cwd;
    WriteFile("a.bin", Pattern(kBlock + 3));
    // Another handle reading and writing the file does not stop the comparison.
    File writer = CreateGeneratedFile("b.bin");
    ASSERT_TRUE(writer.Write(Pattern(kBlock + 3).data(), kBlock + 3));
    int same = 0;
    EXPECT_EQ(CompareFiles("a.bin", "b.bin", &same), 1);
    EXPECT_EQ(same, 1);
}

// One file under two names is no comparison, however the names reach it; a symbolic link is
// not followed at all. The report says which.
TEST(CompareFilesTest, OneFileUnderTwoNamesAndLinksAreNoMatch) {
    ScopedTempCwd cwd;
    const std::string bytes = Pattern(kBlock + 3);
    WriteFile("a.bin", bytes);
    WriteFile("copy.bin", bytes);
    ASSERT_EQ(link("a.bin", "hard.bin"), 0);
    ASSERT_EQ(symlink("copy.bin", "soft.bin"), 0);
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    struct Case {
        const char* first;
        const char* second;
        CompareFailure failure;
        const char* failed_path;
        int error;
    };
    const Case kCases[] = {
        {"a.bin", "a.bin", CompareFailure::kSameFile, nullptr, 0},
        {"a.bin", "./a.bin", CompareFailure::kSameFile, nullptr, 0},
        {"hard.bin", "a.bin", CompareFailure::kSameFile, nullptr, 0},
        {"a.bin", "soft.bin", CompareFailure::kOpen, "soft.bin", ELOOP},
        {"soft.bin", "a.bin", CompareFailure::kOpen, "soft.bin", ELOOP},
        {"fifo", "a.bin", CompareFailure::kOpen, "fifo", EINVAL},
        {"a.bin", "missing.bin", CompareFailure::kOpen, "missing.bin", ENOENT},
        {"a.bin", "", CompareFailure::kBadArgument, nullptr, 0},
        {"a.bin", "copy.bin", CompareFailure::kNone, nullptr, 0},  // the control: a match
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.first) + " with " + c.second);
        int same = -1;
        const int expected = c.failure == CompareFailure::kNone ? 1 : 0;
        EXPECT_EQ(CompareFiles(c.first, c.second, &same), expected);
        EXPECT_EQ(same, expected);
        const CompareReport report = CompareFilesReporting(c.first, c.second);
        EXPECT_EQ(report.result, expected);
        EXPECT_EQ(report.same, expected);
        EXPECT_EQ(report.failure, c.failure);
        EXPECT_STREQ(report.failed_path != nullptr ? report.failed_path : "(none)",
                     c.failed_path != nullptr ? c.failed_path : "(none)");
        EXPECT_EQ(report.error, c.error);
        EXPECT_TRUE(NotHeldOpen("a.bin"));
    }
}

}  // namespace
}  // namespace vandrel
