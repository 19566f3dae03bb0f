/*
 * Checks the exact wording of the harness's failure texts, character for character. The first two
 * tests hand in error numbers and hand-built reports, so they reach reasons that are hard to
 * provoke for real. The last one runs a real reverser into each failure and asks for the line
 * afterwards. The expected system texts are glibc's English ones, so another C library or message
 * locale would need other strings.
 */
#include "harness/failure_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "engine/file_reverser.h"
#include "harness/file_comparator.h"
#include "harness/test_support.h"

namespace vandrel {
namespace {

using testing::ScopedTempCwd;
using testing::WriteFile;

TEST(FailureTextTest, OpenFailureReasonSaysWhatTheNameHoldsForRefusedNames) {
    ScopedTempCwd cwd;
    WriteFile("regular.txt", "x");
    // Both calls fail with EEXIST when the name is taken, so the test needs a directory without
    // these names.
    ASSERT_EQ(symlink("regular.txt", "link.txt"), 0);
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    struct Case {
        const char* path;
        int error;
        std::string reason;
    };
    // Path and error decide together: link.txt with ELOOP is called a symbolic link, but with
    // EACCES it gets the system's text, as does regular.txt with ELOOP. A null path leaves only
    // the error to go by.
    const Case kCases[] = {
        {"link.txt", ELOOP, "it is a symbolic link"},
        {"fifo", EINVAL, "it is not a regular file"},
        // The error of a regular file speaks for itself, whatever it is.
        {"regular.txt", ELOOP, "Too many levels of symbolic links"},
        {"regular.txt", EINVAL, "Invalid argument"},
        {"link.txt", EACCES, "Permission denied"},
        {"missing.txt", ENOENT, "No such file or directory"},
        {nullptr, ELOOP, "Too many levels of symbolic links"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
        EXPECT_EQ(OpenFailureReason(c.path, c.error), c.reason);
    }
}

TEST(FailureTextTest, ComparisonFailureLines) {
    ScopedTempCwd cwd;
    struct Case {
        CompareFailure failure;
        const char* failed_path;
        int error;
        std::string line;
    };
    const Case kCases[] = {
        {CompareFailure::kNone, nullptr, 0, ""},
        {CompareFailure::kSameFile, nullptr, 0, "    ERROR: 'r.txt' and 'o.txt' are the same file"},
        {CompareFailure::kOpen, "o.txt", ENOENT,
         "    ERROR: cannot open 'o.txt' to compare it: No such file or directory"},
        {CompareFailure::kSize, "r.txt", EIO,
         "    ERROR: cannot take the size of 'r.txt' to compare it: Input/output error"},
        {CompareFailure::kRead, "o.txt", EIO,
         "    ERROR: cannot read 'o.txt' to compare it: Input/output error"},
        {CompareFailure::kIdentity, "r.txt", EBADF,
         "    ERROR: cannot identify 'r.txt' to compare it: Bad file descriptor"},
        {CompareFailure::kBadArgument, nullptr, 0,
         "    ERROR: cannot compare 'r.txt' with 'o.txt': a path is missing"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        // A fresh report keeps `result` at 0 in every row, even for kNone, so the empty line
        // expected there follows from `failure` alone.
        CompareReport report;
        report.failure = c.failure;
        report.failed_path = c.failed_path;
        report.error = c.error;
        EXPECT_EQ(ComparisonFailureLine(report, "r.txt", "o.txt"), c.line);
    }
}

// Real failures of a reverser that opens only regular files, and the line each one gives.
TEST(FailureTextTest, ReversalFailureLinesNameTheFileConcerned) {
    ScopedTempCwd cwd;
    WriteFile("fine.txt", "a\r\nb\r\n");
    WriteFile("empty.txt", "");
    // Each record takes 102 bytes with its CR LF, against the 16 given to the reverser below;
    // those of fine.txt take 3.
    WriteFile("long.txt", std::string(100, 'x') + "\r\n" + std::string(100, 'y') + "\r\n");
    ASSERT_EQ(symlink("fine.txt", "link.txt"), 0);
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    struct Case {
        const char* source;
        const char* dest;
        std::string line;
    };
    // Rows about the destination use fine.txt as source, so that nothing on the source side fails
    // first.
    const Case kCases[] = {
        {"missing.txt", "out.txt",
         "    ERROR: cannot read 'missing.txt': No such file or directory"},
        {"link.txt", "out.txt", "    ERROR: cannot open 'link.txt': it is a symbolic link"},
        {"fine.txt", "link.txt", "    ERROR: cannot create 'link.txt': it is a symbolic link"},
        {"fine.txt", "fifo", "    ERROR: cannot create 'fifo': it is not a regular file"},
        {"fine.txt", "missing-dir/out.txt",
         "    ERROR: cannot create 'missing-dir/out.txt': No such file or directory"},
        {"empty.txt", "out.txt", "    ERROR: 'empty.txt' is empty"},
        {"long.txt", "out.txt", "    ERROR: 'long.txt' has a record longer than a chunk allows"},
    };
    // One reverser serves all rows, so each line must describe the latest failure and carry
    // nothing over from the row before.
    CFileReverser reverser(16);
    reverser.SetRegularFilesOnly(true);
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.dest);
        ASSERT_EQ(reverser.ReverseFile(c.source, c.dest, 0, 0, nullptr), 0);
        EXPECT_EQ(ReversalFailureLine(reverser, c.source, c.dest), c.line);
    }
}

}  // namespace
}  // namespace vandrel
