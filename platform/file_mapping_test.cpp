#include "platform/file_mapping.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_test_support.h"

namespace vandrel {
namespace {

using testing::TempDir;
using testing::WriteFile;

std::string Pattern(std::size_t size) {
    std::string content;
    for (std::size_t i = 0; i < size; ++i) {
        content.push_back(static_cast<char>('a' + (i * 7 + i / 13) % 26));
    }
    return content;
}

TEST(MappedViewCopyTest, CopiesAnyStretchOfTheView) {
    TempDir dir;
    const std::string path = dir / "data.bin";
    const std::string content = Pattern(2 * 4096 + 300);
    WriteFile(path, content);
    File file = OpenSourceFile(path.c_str());
    FileMapping mapping = FileMapping::Create(file);
    ASSERT_TRUE(mapping.IsOpen());
    const std::size_t view_offset = 4000;  // not page-aligned: the view starts inside a page
    const std::size_t view_length = content.size() - view_offset;
    MappedView view = mapping.MapView(view_offset, view_length);
    ASSERT_TRUE(view.IsMapped());
    struct Case {
        std::size_t offset;
        std::size_t length;
    };
    for (const Case& c : {Case{0, view_length}, Case{0, 1}, Case{95, 4097},
                          Case{view_length - 1, 1}, Case{view_length, 0}}) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
        std::string copy(c.length, '\0');
        EXPECT_TRUE(view.CopyTo(copy.data(), c.offset, c.length));
        EXPECT_EQ(copy, content.substr(view_offset + c.offset, c.length));
    }
    // Stretches outside the view copy nothing.
    for (const Case& c : {Case{0, view_length + 1}, Case{view_length + 1, 0}, Case{1, SIZE_MAX}}) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
        char canary = '#';
        errno = 0;
        EXPECT_FALSE(view.CopyTo(&canary, c.offset, c.length));
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(canary, '#');
    }
    MappedView empty;
    errno = 0;
    EXPECT_FALSE(empty.CopyTo(nullptr, 0, 1));
    EXPECT_EQ(errno, EINVAL);
}

// Another process would truncate; truncate(2) by name bypasses our share modes the same way.
TEST(MappedViewCopyTest, FileCutUnderAMappedViewFailsTheCopyWithEstale) {
    TempDir dir;
    const std::string path = dir / "shrinks.bin";
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::string content = Pattern(4 * page);
    WriteFile(path, content);
    File file = OpenSourceFile(path.c_str());
    FileMapping mapping = FileMapping::Create(file);
    ASSERT_TRUE(mapping.IsOpen());
    MappedView view = mapping.MapView(0, content.size());
    ASSERT_TRUE(view.IsMapped());
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(page + 10)), 0);

    std::vector<char> copy(content.size());
    for (int round = 0; round < 3; ++round) {  // the guard holds up more than once
        SCOPED_TRACE(round);
        errno = 0;
        EXPECT_FALSE(view.CopyTo(copy.data(), 0, content.size()));
        EXPECT_EQ(errno, ESTALE);
        errno = 0;
        EXPECT_FALSE(view.CopyTo(copy.data(), 3 * page, 1));
        EXPECT_EQ(errno, ESTALE);
    }
    // The pages that still hold file bytes copy as before.
    ASSERT_TRUE(view.CopyTo(copy.data(), 0, page + 10));
    EXPECT_EQ(std::string(copy.data(), page + 10), content.substr(0, page + 10));
    // A later view of the lost part is refused before it is mapped.
    errno = 0;
    EXPECT_FALSE(mapping.MapView(2 * page, page).IsMapped());
    EXPECT_EQ(errno, ESTALE);
}

TEST(FileMappingCopyOutTest, CopiesTheFileBytesOrSaysTheFileShrank) {
    TempDir dir;
    const std::string path = dir / "data.bin";
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::string content = Pattern(3 * page + 17);
    WriteFile(path, content);
    File file = OpenSourceFile(path.c_str());
    FileMapping mapping = FileMapping::Create(file);
    ASSERT_TRUE(mapping.IsOpen());
    const int maps = testing::CountMappingsOf(path);
    std::string copy(content.size(), '\0');
    ASSERT_TRUE(mapping.CopyOut(0, content.size(), copy.data()));
    EXPECT_EQ(copy, content);
    ASSERT_TRUE(mapping.CopyOut(page - 3, 10, copy.data()));
    EXPECT_EQ(copy.substr(0, 10), content.substr(page - 3, 10));
    EXPECT_EQ(testing::CountMappingsOf(path), maps);  // each view is gone again

    errno = 0;
    EXPECT_FALSE(mapping.CopyOut(content.size() - 1, 2, copy.data()));
    EXPECT_EQ(errno, EINVAL);
    // Cut inside the last page: the page stays mapped but reads zeros behind the new end.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(3 * page + 5)), 0);
    errno = 0;
    EXPECT_FALSE(mapping.CopyOut(3 * page, 17, copy.data()));
    EXPECT_EQ(errno, ESTALE);
    ASSERT_TRUE(mapping.CopyOut(3 * page, 5, copy.data()));
    EXPECT_EQ(copy.substr(0, 5), content.substr(3 * page, 5));
    EXPECT_EQ(testing::CountMappingsOf(path), maps);
}

// True for a child that died of SIGBUS, or (under AddressSanitizer, whose own handler reports
// the fault) exited with a failure.
bool DiedOfSigbus(int status) {
    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) ||
           (WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

// Reads one byte the file no longer backs, outside any guarded copy.
void TouchCutPage(const std::string& path) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    WriteFile(path, Pattern(2 * page));
    File file = OpenSourceFile(path.c_str());
    FileMapping mapping = FileMapping::Create(file);
    MappedView view = mapping.MapView(0, 2 * page);
    if (!view || ::truncate(path.c_str(), 1) != 0) {
        ::_exit(3);
    }
    std::printf("%d\n", static_cast<int>(*static_cast<const volatile char*>(view.Data() + page)));
    ::_exit(0);
}

// The guard claims only its own copies: other faults end the process as before, and a SIGBUS
// sent by someone else is not swallowed.
TEST(MappedViewCopyTest, FaultsOutsideAGuardedCopyStillKill) {
    TempDir dir;
    const std::string path = dir / "cut.bin";
    EXPECT_EXIT(TouchCutPage(path), DiedOfSigbus, "");
    EXPECT_EXIT(
        {
            File file = OpenSourceFile("/proc/self/exe");
            FileMapping mapping = FileMapping::Create(file);
            (void)mapping.MapView(0, 1);  // installs the guard
            ::raise(SIGBUS);
            ::_exit(0);
        },
        DiedOfSigbus, "");
}

volatile sig_atomic_t g_own_handler_ran = 0;

void OwnSigbusHandler(int) {
    g_own_handler_ran = 1;
    ::_exit(42);
}

// A handler the program installed before the first view keeps getting the faults that are
// not the guard's. The child is a fresh process, so the guard is installed after that handler.
TEST(MappedViewCopyTest, OtherFaultsReachTheHandlerInstalledBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const std::string path = dir / "cut.bin";
    EXPECT_EXIT(
        {
            struct sigaction own;
            std::memset(&own, 0, sizeof own);
            own.sa_handler = OwnSigbusHandler;
            sigemptyset(&own.sa_mask);
            ::sigaction(SIGBUS, &own, nullptr);
            TouchCutPage(path);
        },
        ::testing::ExitedWithCode(42), "");
}

}  // namespace
}  // namespace vandrel
