/*
 * Checks the path rules with a table, and the entering of folders against the real file system in
 * temporary folders. The current folder belongs to the whole process, so the fixture saves it
 * before each of its tests and restores it afterwards. Errors are matched by part of their text,
 * so rewording a message in the code under test can break a case here.
 */
#include "platform/working_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_test_support.h"

namespace vandrel {
namespace {

using testing::TempDir;

TEST(CacheWorkingFolderTest, FollowsTheBaseDirectoryRules) {
    struct Case {
        const char* xdg_cache_home;
        const char* home;
        const char* want;
    };
    const Case cases[] = {
        {"/var/cache/u", "/home/u", "/var/cache/u/vandrel"},
        {"/var/cache/u///", "/home/u", "/var/cache/u/vandrel"},
        {"/", "/home/u", "/vandrel"},
        {nullptr, "/home/u", "/home/u/.cache/vandrel"},
        {"", "/home/u/", "/home/u/.cache/vandrel"},
        {"relative/cache", "/home/u", "/home/u/.cache/vandrel"},  // not absolute: ignored
        {nullptr, "/", "/.cache/vandrel"},
        {"/c", nullptr, "/c/vandrel"},  // HOME not needed
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
        {"", "home/u", ""},
    };
    for (const Case& c : cases) {
        // Null is printed as "(unset)" because a null char pointer must not be streamed, and so
        // that it differs from an empty value in the output.
        EXPECT_EQ(CacheWorkingFolder(c.xdg_cache_home, c.home), c.want)
            << "XDG_CACHE_HOME=" << (c.xdg_cache_home ? c.xdg_cache_home : "(unset)")
            << " HOME=" << (c.home ? c.home : "(unset)");
    }
}

// Runs a case in its own current folder and puts the old one back afterwards.
class EnterWorkingFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Kept as a descriptor, not a path, so that TearDown can go back with fchdir from wherever
        // the test ended up.
        saved_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(saved_, 0);
        ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override {
        // Runs before dir_ is destroyed, so the process has left the temporary folder by then.
        EXPECT_EQ(::fchdir(saved_), 0);
        ::close(saved_);
    }

    // getcwd returns a path with links resolved, so comparing it with a path under dir_ relies on
    // the temporary folder's own path having none.
    static std::string CurrentFolder() {
        char buffer[PATH_MAX];
        return ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
    }
    static mode_t Mode(const std::string& path) {
        // lstat reports on a link itself, not its target. The 07777 mask keeps the set-id and
        // sticky bits, so a stray one would fail a comparison with 0700. A missing path gives 0.
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    TempDir dir_;
    int saved_ = -1;
};

TEST_F(EnterWorkingFolderTest, CreatesTheMissingFoldersPrivateAndEntersTheLast) {
    const std::string folder = dir_ / "cache/deeper/vandrel";
    std::string error;
    ASSERT_TRUE(EnterWorkingFolder(folder, &error)) << error;
    EXPECT_EQ(CurrentFolder(), folder);
    for (const std::string& made : {dir_ / "cache", dir_ / "cache/deeper", folder}) {
        EXPECT_EQ(Mode(made), 0700u) << made;
    }
    // Entering it again finds it there and changes nothing.
    ASSERT_TRUE(EnterWorkingFolder(folder, &error)) << error;
    EXPECT_EQ(CurrentFolder(), folder);
}

TEST_F(EnterWorkingFolderTest, AnExistingFolderOfTheUsersIsMadePrivate) {
    const std::string parent = dir_ / "shared";
    const std::string folder = parent + "/vandrel";
    ASSERT_EQ(::mkdir(parent.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);  // past the umask
    std::string error;
    ASSERT_TRUE(EnterWorkingFolder(folder, &error)) << error;
    EXPECT_EQ(CurrentFolder(), folder);
    EXPECT_EQ(Mode(folder), 0700u);
    EXPECT_EQ(Mode(parent), 0755u);  // existing parents are left as they are
}

TEST_F(EnterWorkingFolderTest, RefusesWhatIsNotAFolderOfTheUsersOwn) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain pointer. An ASSERT inside one returns
        // only from the lambda, so the loop body goes on after a failed preparation.
        void (*prepare)(const std::string& folder, const std::string& elsewhere);
        const char* reason;
        bool needs_root = false;  // only root can give a folder away
    };
    const Case cases[] = {
        {"a link to a folder",
         [](const std::string& folder, const std::string& elsewhere) {
             ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
             ASSERT_EQ(::symlink(elsewhere.c_str(), folder.c_str()), 0);
         },
         "it is a symbolic link"},
        {"a dangling link",
         [](const std::string& folder, const std::string& elsewhere) {
             ASSERT_EQ(::symlink(elsewhere.c_str(), folder.c_str()), 0);
         },
         "it is a symbolic link"},
        {"a regular file",
         [](const std::string& folder, const std::string&) { testing::WriteFile(folder, "x"); },
         "it is not a folder"},
        {"a folder of another user",
         [](const std::string& folder, const std::string&) {
             ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
             ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
         },
         "it belongs to another user", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && ::geteuid() != 0) {
            continue;
        }
        // New for each case, since they all put something at "vandrel" and a leftover would make
        // the next mkdir or symlink fail.
        TempDir scratch;
        const std::string folder = scratch / "vandrel";
        const std::string elsewhere = scratch / "elsewhere";
        c.prepare(folder, elsewhere);
        const std::string before = CurrentFolder();
        std::string error;
        EXPECT_FALSE(EnterWorkingFolder(folder, &error));
        EXPECT_NE(error.find("'" + folder + "': " + c.reason), std::string::npos) << error;
        EXPECT_EQ(CurrentFolder(), before);
        EXPECT_FALSE(testing::Exists(elsewhere + "/x"));
        // Only the first case creates this folder; in the dangling link case the target stays
        // missing.
        if (testing::Exists(elsewhere)) {
            EXPECT_EQ(Mode(elsewhere), 0755u);  // a link's target is not made private
        }
    }
}

TEST_F(EnterWorkingFolderTest, ReportsAFolderThatCannotBeMadeOrNamed) {
    testing::WriteFile(dir_ / "file", "x");
    std::string error;
    // mkdir of "file" gives EEXIST, which the parent step accepts, so the error comes from making
    // the folder itself: ENOTDIR, whose text is "Not a directory".
    EXPECT_FALSE(EnterWorkingFolder(dir_ / "file/vandrel", &error));
    EXPECT_NE(error.find("cannot create the working folder '" + (dir_ / "file/vandrel") +
                         "': Not a directory"),
              std::string::npos)
        << error;

    // CacheWorkingFolder() returns an empty path when it finds no usable base; it is refused
    // before a folder is made.
    EXPECT_FALSE(EnterWorkingFolder("", &error));
    EXPECT_NE(error.find("home folder is unknown"), std::string::npos) << error;
    EXPECT_EQ(CurrentFolder(), dir_.path());
}

}  // namespace
}  // namespace vandrel
