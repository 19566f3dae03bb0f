#include "harness/failure_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "harness/file_comparator.h"
#include "harness/test_support.h"

namespace vandrel {
namespace {

using testing::ScopedTempCwd;
using testing::WriteFile;

TEST(FailureTextTest, OpenFailureReasonSaysWhatTheNameHoldsForRefusedNames) {
    ScopedTempCwd cwd;
    WriteFile("regular.txt", "x");
    ASSERT_EQ(symlink("regular.txt", "link.txt"), 0);
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    struct Case {
        const char* path;
        int error;
        std::string reason;
    };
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
        const char* failedPath;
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
        CompareReport report;
        report.failure = c.failure;
        report.failedPath = c.failedPath;
        report.error = c.error;
        EXPECT_EQ(ComparisonFailureLine(report, "r.txt", "o.txt"), c.line);
    }
}

}  // namespace
}  // namespace vandrel
