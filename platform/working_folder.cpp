/*
 * Works out a per-user cache path and makes it the process's current folder. CacheWorkingFolder()
 * only builds a string and touches no folder; an empty result means no usable base was found, and
 * EnterWorkingFolder() rejects it with a message. Entering runs in a fixed order: parents, the
 * folder itself, one open, then owner, mode and the change of folder on that descriptor.
 */
#include "platform/working_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vandrel {

namespace {

bool IsAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::string WithoutTrailingSlashes(std::string path) {
    // The size test keeps the root: "///" ends as "/", not as an empty string.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

std::string Failure(const std::string& what, const std::string& path, int error) {
    return what + " " + Quoted(path) + ": " + std::strerror(error);
}

// mkdir -p for every folder above `folder`, each new one with mode 0700. Existing folders are
// taken as they are (a cache folder that is a link to another disk is fine); the checks that
// matter are made on `folder` itself.
bool MakeParents(const std::string& folder, std::string* error) {
    // The search starts at 1 to skip the root slash, and the last name has no slash after it, so
    // "/a/b/c" makes "/a" and then "/a/b" but leaves "/a/b/c" to the caller.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        const std::string parent = folder.substr(0, slash);
        // A regular file also gives EEXIST and passes here; the next mkdir below it then fails
        // with ENOTDIR.
        if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = Failure("cannot create the folder", parent, errno);
            return false;
        }
    }
    return true;
}

}  // namespace

std::string CacheWorkingFolder(const char* xdg_cache_home, const char* home) {
    if (IsAbsolute(xdg_cache_home)) {
        const std::string base = WithoutTrailingSlashes(xdg_cache_home);
        // A base of "/" becomes empty here so that the result is "/vandrel", not "//vandrel".
        return (base == "/" ? "" : base) + "/vandrel";
    }
    if (!IsAbsolute(home)) {
        return "";
    }
    const std::string base = WithoutTrailingSlashes(home);
    return (base == "/" ? "" : base) + "/.cache/vandrel";
}

std::string CacheWorkingFolder() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        const passwd* entry = ::getpwuid(::getuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    return CacheWorkingFolder(std::getenv("XDG_CACHE_HOME"), home);
}

bool EnterWorkingFolder(const std::string& folder, std::string* error) {
    if (!IsAbsolute(folder.c_str())) {
        *error = "no working folder: the home folder is unknown (HOME is unset or relative)";
        return false;
    }
    if (!MakeParents(folder, error)) {
        return false;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = Failure("cannot create the working folder", folder, errno);
        return false;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Saved first, because the lstat below may overwrite errno before the message is built.
        const int e = errno;
        struct stat st;
        // A link in the last place can be reported as ELOOP or as ENOTDIR, so ENOTDIR needs the
        // lstat to tell a link from a plain file.
        if (e == ELOOP ||
            (e == ENOTDIR && ::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))) {
            *error = "refusing the working folder " + Quoted(folder) +
                     ": it is a symbolic link, not a folder";
        } else if (e == ENOTDIR) {
            *error = "refusing the working folder " + Quoted(folder) + ": it is not a folder";
        } else {
            *error = Failure("cannot open the working folder", folder, e);
        }
        return false;
    }
    struct stat st;
    bool ok = false;
    // Each step runs only if those before it passed. The change of folder comes last, so an
    // earlier failure leaves the current folder alone.
    if (::fstat(fd, &st) != 0) {
        *error = Failure("cannot check the working folder", folder, errno);
    } else if (st.st_uid != ::geteuid()) {
        *error = "refusing the working folder " + Quoted(folder) +
                 ": it belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    } else if ((st.st_mode & 0777) != 0700 && ::fchmod(fd, 0700) != 0) {
        *error = Failure("cannot make the working folder private", folder, errno);
    } else if (::fchdir(fd) != 0) {
        *error = Failure("cannot enter the working folder", folder, errno);
    } else {
        ok = true;
    }
    ::close(fd);
    return ok;
}

}  // namespace vandrel
