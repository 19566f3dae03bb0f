#include "tools/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "tools/reverse_options.h"

namespace vandrel {

namespace {

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kMaxLinkHops = 40;  // as the kernel's own limit for one path
constexpr std::size_t kNameMax = 255;

// The one hidden name the signal handlers remove: set while a named temporary file exists.
// Written only with the cleanup signals blocked, so the handler never sees it half written.
int g_cleanup_folder = -1;
char g_cleanup_name[kNameMax + 1];
volatile sig_atomic_t g_cleanup_armed = 0;
bool g_handlers_installed = false;

void RemoveAndDie(int signal) {
    if (g_cleanup_armed != 0) {
        ::unlinkat(g_cleanup_folder, g_cleanup_name, 0);
        g_cleanup_armed = 0;
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered as the handler returns
}

// Installs RemoveAndDie for the cleanup signals that are not ignored (a run under nohup keeps
// ignoring SIGHUP). Once per process.
void InstallHandlers() {
    if (g_handlers_installed) {
        return;
    }
    g_handlers_installed = true;
    for (const int signal : kCleanupSignals) {
        struct sigaction current = {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action = {};
        action.sa_handler = &RemoveAndDie;
        sigemptyset(&action.sa_mask);
        for (const int other : kCleanupSignals) {
            sigaddset(&action.sa_mask, other);
        }
        ::sigaction(signal, &action, nullptr);
    }
}

// Blocks the cleanup signals for its lifetime, so that creating or renaming a name and
// recording it happen as one step for the handlers.
class SignalBlock {
  public:
    SignalBlock() {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal : kCleanupSignals) {
            sigaddset(&set, signal);
        }
        ::sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalBlock() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

  private:
    sigset_t old_;
};

void Arm(int folder, const std::string& name) {
    InstallHandlers();
    g_cleanup_folder = folder;
    std::memcpy(g_cleanup_name, name.c_str(), name.size() + 1);
    g_cleanup_armed = 1;
}

void Disarm() {
    g_cleanup_armed = 0;
}

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The folder part and the name part of `path` ("." for a bare name, "/" for one in the root).
void Split(const std::string& path, std::string* folder, std::string* name) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        *folder = ".";
        *name = path;
    } else {
        *folder = slash == 0 ? std::string("/") : path.substr(0, slash);
        *name = path.substr(slash + 1);
    }
}

}  // namespace

OutputFile::~OutputFile() {
    Abandon();
    if (folder_fd_ >= 0) {
        ::close(folder_fd_);
    }
}

std::string OutputFile::HiddenName(const std::string& name) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static constexpr char kSuffix[] = ".vandrel-";
    constexpr std::size_t kRandom = 6;
    const std::size_t room = kNameMax - 1 - (sizeof kSuffix - 1) - kRandom;
    std::string hidden = "." + name.substr(0, room) + kSuffix;
    unsigned char bytes[kRandom];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No randomness to be had: the process id and a counter still make clashes rare, and
        // a clash only makes the caller try again.
        static unsigned counter = 0;
        unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + counter++;
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(seed >> 24);
            seed = seed * 1103515245u + 12345u;
        }
    }
    for (const unsigned char b : bytes) {
        hidden += kLetters[b % (sizeof kLetters - 1)];
    }
    return hidden;
}

bool OutputFile::Fail(std::string message) {
    error_ = std::move(message);
    return false;
}

bool OutputFile::FailErrno(const std::string& what, int err) {
    return Fail(what + " " + QuoteForMessage(typed_) + ": " + std::strerror(err));
}

bool OutputFile::Prepare(const std::string& path, OutputPurpose purpose, bool no_clobber) {
    typed_ = path;
    purpose_ = purpose;
    no_clobber_ = no_clobber;
    const bool in_place = purpose == OutputPurpose::kInPlace;
    const char* cannot = in_place ? "cannot read" : "cannot write";
    const auto take_identity = [this](const struct stat& st) {
        exists_ = true;
        device_ = st.st_dev;
        inode_ = st.st_ino;
        mode_ = st.st_mode;
        owner_ = st.st_uid;
        group_ = st.st_gid;
    };

    // What the kernel reaches through the name, every link followed.
    struct stat reached;
    const bool reachable = ::stat(path.c_str(), &reached) == 0;
    if (!reachable && errno != ENOENT) {
        return FailErrno(cannot, errno);
    }
    if (reachable) {
        if (S_ISDIR(reached.st_mode)) {
            return FailErrno(in_place ? "cannot reverse" : "cannot write", EISDIR);
        }
        if (no_clobber) {
            return Fail("not overwriting " + QuoteForMessage(typed_) +
                        ": it exists (--no-clobber)");
        }
        if (!S_ISREG(reached.st_mode)) {
            if (in_place) {
                return Fail("cannot reverse " + QuoteForMessage(typed_) +
                            " in place: it is not a regular file");
            }
            take_identity(reached);
            plan_ = OutputPlan::kInPlace;  // a FIFO, a terminal, a device: opened by its name
            return true;
        }
        if (reached.st_nlink > 1) {
            if (in_place) {
                return Fail("not replacing " + QuoteForMessage(typed_) + ": it has " +
                            std::to_string(reached.st_nlink) +
                            " hard links, and replacing one name would split them");
            }
            take_identity(reached);
            plan_ = OutputPlan::kInPlace;
            return true;
        }
    } else if (in_place) {
        return FailErrno(cannot, ENOENT);  // missing, or a link that names nothing
    }

    // The name to replace: symbolic links at the last component followed one by one (the
    // folders on the way may be links too; the kernel follows those).
    std::string current = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            break;
        }
        if (hops == kMaxLinkHops) {
            return FailErrno(cannot, ELOOP);
        }
        char target[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            return FailErrno(cannot, n < 0 ? errno : ENOENT);
        }
        const std::string link(target, static_cast<std::size_t>(n));
        if (link[0] == '/') {
            current = link;
        } else {
            std::string folder, name;
            Split(current, &folder, &name);
            folder += '/';
            folder += link;
            current = std::move(folder);
        }
    }
    Split(current, &folder_, &name_);
    if (name_.empty() || name_ == "." || name_ == "..") {
        return FailErrno(cannot, EISDIR);
    }
    if (folder_fd_ >= 0) {
        ::close(folder_fd_);
    }
    // Readable for the fsync of --sync; a folder that may only be searched still works.
    folder_fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd_ < 0 && errno == EACCES) {
        folder_fd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (folder_fd_ < 0) {
        return FailErrno(reachable ? cannot : "cannot create", errno);
    }
    // Looked at again through the folder now held, so that what Open and Commit act on is
    // what was seen here.
    struct stat st;
    const bool there = ::fstatat(folder_fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!there && errno != ENOENT) {
        return FailErrno(cannot, errno);
    }
    if (reachable != there ||
        (there && (st.st_dev != reached.st_dev || st.st_ino != reached.st_ino))) {
        // The name does not lead where the kernel went (a /proc link to a deleted file, or a
        // change since): no name to replace safely.
        if (in_place || !reachable) {
            return Fail("cannot replace " + QuoteForMessage(typed_) +
                        ": it changed while it was looked at, or its name leads elsewhere");
        }
        take_identity(reached);
        plan_ = OutputPlan::kInPlace;
        return true;
    }
    if (there) {
        take_identity(st);
    } else {
        exists_ = false;
    }
    plan_ = OutputPlan::kReplace;
    return true;
}

bool OutputFile::Open(TemporaryFileKind kind) {
    Abandon();
    if (plan_ == OutputPlan::kInPlace) {
        file_ = CreateDestinationFile(typed_.c_str(), false);
        if (!file_) {
            if (errno == EBUSY) {
                return Fail("cannot write " + QuoteForMessage(typed_) +
                            (LastShareConflict() == ShareConflict::kOtherProcess
                                 ? ": it is in use by another process"
                                 : ": it is in use elsewhere in this program"));
            }
            return FailErrno("cannot write", errno);
        }
        return true;
    }
    if (exists_ && purpose_ == OutputPurpose::kOutput) {
        // Held until the rename, writing denied to others, as any destination is held: another
        // run writing this target, or one reading it as its source, is refused (and refuses
        // this one) instead of having the file replaced under it. A target this user may not
        // open for writing can still be replaced through its folder; it goes unguarded.
        const std::string resolved = folder_ + "/" + name_;
        guard_ = File::Open(resolved.c_str(), FileAccess::kReadWrite, FileShare::kRead,
                            FileDisposition::kOpenExisting, OpenTarget::kRegularOnly);
        if (!guard_ && errno == EBUSY) {
            return Fail("cannot write " + QuoteForMessage(typed_) +
                        (LastShareConflict() == ShareConflict::kOtherProcess
                             ? ": it is in use by another process"
                             : ": it is in use elsewhere in this program"));
        }
    }
    const auto temporary_failed = [this](int err) {
        return Fail("cannot create a temporary file in " + QuoteForMessage(folder_) + ": " +
                    std::strerror(err));
    };
    int fd = -1;
    // Linking an unnamed file in goes through /proc/self/fd (AT_EMPTY_PATH needs a capability).
    if (kind == TemporaryFileKind::kUnnamed && ::access("/proc/self/fd", X_OK) == 0) {
        fd = ::openat(folder_fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        // EOPNOTSUPP: the file system has no O_TMPFILE; EISDIR or EINVAL: the kernel has none.
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return temporary_failed(errno);
        }
        unnamed_ = fd >= 0;
    }
    if (fd < 0) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string hidden = HiddenName(name_);
            const SignalBlock block;
            fd = ::openat(folder_fd_, hidden.c_str(),
                          O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0) {
                hidden_ = hidden;
                Arm(folder_fd_, hidden_);
                break;
            }
            if (errno != EEXIST) {
                break;
            }
        }
        if (fd < 0) {
            return temporary_failed(errno);
        }
    }
    file_ = File::Adopt(fd, FileAccess::kReadWrite, FileShare::kNone);
    if (!file_) {
        const int err = errno;
        Abandon();
        return temporary_failed(err);
    }
    return true;
}

bool OutputFile::LinkUnnamed(const std::string& to, int* err) {
    const std::string self = "/proc/self/fd/" + std::to_string(file_.Descriptor());
    if (::linkat(AT_FDCWD, self.c_str(), folder_fd_, to.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    *err = errno;
    // /proc mounted so that this fails: the direct form, which needs CAP_DAC_READ_SEARCH.
    if (*err != EEXIST &&
        ::linkat(file_.Descriptor(), "", folder_fd_, to.c_str(), AT_EMPTY_PATH) == 0) {
        return true;
    }
    return false;
}

bool OutputFile::Commit(bool sync) {
    if (!file_) {
        return Fail("cannot write " + QuoteForMessage(typed_) + ": " + std::strerror(EBADF));
    }
    if (plan_ == OutputPlan::kInPlace) {
        // A FIFO or a terminal cannot be synced (EINVAL): nothing of it stays after a crash.
        if (sync && ::fsync(file_.Descriptor()) != 0 && errno != EINVAL) {
            const int err = errno;
            Abandon();
            return FailErrno("cannot sync", err);
        }
        if (!file_.Close()) {
            return FailErrno("cannot write", errno);
        }
        return true;
    }
    const int fd = file_.Descriptor();
    const auto replace_failed = [this](int err) {
        Abandon();
        return FailErrno("cannot replace", err);
    };
    // Owner first: a change of owner clears the set-user-id and set-group-id bits, which the
    // mode then restores. A group this user is not in, or another owner, is not permitted; the
    // file then keeps this user's, as any new file would.
    mode_t mode = 0666 & ~CurrentUmask();
    if (exists_) {
        if (::fchown(fd, owner_, group_) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), group_) != 0) {
            // Neither permitted: the owner and group stay this user's, as a new file's would.
        }
        mode = mode_ & 07777;
    }
    if (::fchmod(fd, mode) != 0) {
        return replace_failed(errno);
    }
    if (sync && ::fsync(fd) != 0) {
        return replace_failed(errno);
    }
    int err = 0;
    if (unnamed_ && no_clobber_) {
        // Linked straight in under its name: a file that appeared there since Prepare stays.
        if (!LinkUnnamed(name_, &err)) {
            if (err == EEXIST) {
                Abandon();
                return Fail("not overwriting " + QuoteForMessage(typed_) +
                            ": it exists (--no-clobber)");
            }
            return replace_failed(err);
        }
    } else {
        if (unnamed_) {
            bool linked = false;
            for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
                const std::string hidden = HiddenName(name_);
                const SignalBlock block;
                linked = LinkUnnamed(hidden, &err);
                if (linked) {
                    hidden_ = hidden;
                    Arm(folder_fd_, hidden_);
                }
                if (!linked && err != EEXIST) {
                    break;
                }
            }
            if (!linked) {
                return replace_failed(err);
            }
        }
        if (sync && ::fsync(folder_fd_) != 0) {
            return replace_failed(errno);
        }
        const SignalBlock block;
        int moved = -1;
        if (no_clobber_) {
            moved = ::renameat2(folder_fd_, hidden_.c_str(), folder_fd_, name_.c_str(),
                                RENAME_NOREPLACE);
            if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
                // No RENAME_NOREPLACE here: a link fails as well on an existing name.
                moved = ::linkat(folder_fd_, hidden_.c_str(), folder_fd_, name_.c_str(), 0);
                if (moved == 0) {
                    ::unlinkat(folder_fd_, hidden_.c_str(), 0);
                }
            }
        } else {
            moved = ::renameat(folder_fd_, hidden_.c_str(), folder_fd_, name_.c_str());
        }
        if (moved != 0) {
            err = errno;
            if (err == EEXIST) {
                Abandon();
                return Fail("not overwriting " + QuoteForMessage(typed_) +
                            ": it exists (--no-clobber)");
            }
            return replace_failed(err);
        }
        Disarm();
        hidden_.clear();
    }
    if (sync && ::fsync(folder_fd_) != 0) {
        const int failed = errno;
        file_.Close();
        return Fail("replaced " + QuoteForMessage(typed_) + ", but cannot sync its folder " +
                    QuoteForMessage(folder_) + ": " + std::strerror(failed));
    }
    guard_ = File();
    if (!file_.Close()) {
        return FailErrno("cannot write", errno);
    }
    return true;
}

void OutputFile::Abandon() {
    if (!hidden_.empty()) {
        const SignalBlock block;
        ::unlinkat(folder_fd_, hidden_.c_str(), 0);
        Disarm();
        hidden_.clear();
    }
    file_ = File();
    guard_ = File();
    unnamed_ = false;
}

}  // namespace vandrel
