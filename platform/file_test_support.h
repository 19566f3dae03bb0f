// Helpers for tests that work on real files: a scratch folder, whole-file reads and writes, and
// a count of the process's open descriptors (to show that nothing leaks one).
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace vandrel::testing {

// A fresh folder under /tmp, removed with everything in it when the object goes.
class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/vandrel-test-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        path_ = made ? made : "";
    }
    ~TempDir() {
        if (!path_.empty()) {
            const std::string cmd = "rm -rf '" + path_ + "'";
            (void)std::system(cmd.c_str());
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A file size limit (RLIMIT_FSIZE) of `bytes` for the life of the object; SIGXFSZ is ignored
// meanwhile, so an over-long write fails with EFBIG instead of ending the process. ok() says
// whether the limit is in force.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ok_ = ::sigaction(SIGXFSZ, &ignore, &previous_) == 0 &&
              ::getrlimit(RLIMIT_FSIZE, &saved_) == 0;
        struct rlimit small = saved_;
        small.rlim_cur = bytes;
        ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::sigaction(SIGXFSZ, &previous_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool ok() const { return ok_; }

  private:
    struct sigaction previous_ = {};
    struct rlimit saved_ = {};
    bool ok_ = false;
};

// Replaces the file at `path` with exactly `bytes`.
inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The whole content of the file at `path`; "" when it cannot be read.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return bytes;  // in blocks: a byte-wise iterator is slow in sanitizer builds
}

inline bool Exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// The descriptors the process has open now; -1 when they cannot be listed.
inline int CountOpenDescriptors() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return -1;
    }
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    ::closedir(dir);
    return count - 1;  // the directory's own descriptor
}

// The number of mappings of the process that show `needle` in their path.
inline int CountMappingsOf(const std::string& needle) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    int count = 0;
    while (std::getline(maps, line)) {
        if (line.find(needle) != std::string::npos) {
            ++count;
        }
    }
    return count;
}

// The open file description locks on the file at `path` (its inode) in /proc/locks; -1 when
// the file cannot be found.
inline int CountLocksOn(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        return -1;
    }
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    std::ifstream locks("/proc/locks");
    std::string line;
    int count = 0;
    while (std::getline(locks, line)) {
        if (line.find("OFDLCK") != std::string::npos && line.find(inode) != std::string::npos) {
            ++count;
        }
    }
    return count;
}

}  // namespace vandrel::testing
