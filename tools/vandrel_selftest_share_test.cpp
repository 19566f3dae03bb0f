// Two self-tests in one folder at once: their scratch files are shared between them, so each
// may see the other's files in use or changed, and says so; neither dies of a signal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/file_test_support.h"

extern char** environ;

namespace {

using vandrel::testing::TempDir;

TEST(SelftestShareTest, TwoRunsInOneFolderEndNormally) {
    TempDir dir;
    const std::string out = dir / "out";
    std::vector<pid_t> runs;
    for (int i = 0; i < 2; ++i) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char binary[] = VANDREL_SELFTEST_BINARY;
        char passes[] = "--passes=15";
        char* argv[] = {binary, passes, nullptr};
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, binary, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        runs.push_back(pid);
    }
    for (pid_t pid : runs) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_LE(WEXITSTATUS(status), 1);  // 0, or 1 with red lines for what got in the way
    }
}

}  // namespace
