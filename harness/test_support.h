// Helpers for the harness tests: a private current directory, and (from the platform's file test
// helpers) whole-file reads and writes.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_test_support.h"

namespace vandrel::testing {

// Makes a fresh directory under the system's temporary folder the current directory for the
// object's lifetime; restores the previous current directory and removes the new one (with
// everything in it) on destruction. The harness writes its scratch files into the current
// directory, so every test that runs a pass works inside one of these.
class ScopedTempCwd {
  public:
    ScopedTempCwd() {
        char previous[PATH_MAX];
        if (getcwd(previous, sizeof previous) == nullptr) {
            ADD_FAILURE() << "getcwd failed";
            return;
        }
        previous_ = previous;
        std::string pattern = (std::filesystem::temp_directory_path() / "vandrel-harness-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
            return;
        }
        path_ = pattern;
        if (chdir(path_.c_str()) != 0) {
            ADD_FAILURE() << "chdir failed";
        }
    }
    ~ScopedTempCwd() {
        if (!previous_.empty() && chdir(previous_.c_str()) != 0) {
            ADD_FAILURE() << "could not restore the current directory";
        }
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    ScopedTempCwd(const ScopedTempCwd&) = delete;
    ScopedTempCwd& operator=(const ScopedTempCwd&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::string previous_;
    std::string path_;
};

}  // namespace vandrel::testing
