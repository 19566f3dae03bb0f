#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/system_calls.h"

namespace vandrel {

namespace {

bool AccessReads(FileAccess access) {
    return access != FileAccess::kWrite;
}
bool AccessWrites(FileAccess access) {
    return access != FileAccess::kRead;
}
bool ShareAllowsRead(FileShare share) {
    return share == FileShare::kRead || share == FileShare::kReadWrite;
}
bool ShareAllowsWrite(FileShare share) {
    return share == FileShare::kWrite || share == FileShare::kReadWrite;
}

// True when a handle with `access` may coexist with a handle whose share mode is `share`.
bool Permits(FileShare share, FileAccess access) {
    if (AccessReads(access) && !ShareAllowsRead(share)) {
        return false;
    }
    if (AccessWrites(access) && !ShareAllowsWrite(share)) {
        return false;
    }
    return true;
}

// The open handles of this process, by file identity. A process holds few files at once,
// so a plain list scanned under one lock is enough.
class ShareTable {
  public:
    // Registers a handle on (dev, ino) unless it conflicts with one already there. Returns the
    // registration (never 0), or 0 with errno = EBUSY on a conflict.
    std::uint64_t Register(dev_t dev, ino_t ino, FileAccess access, FileShare share) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Entry& e : entries_) {
            if (e.dev != dev || e.ino != ino) {
                continue;
            }
            if (!Permits(e.share, access) || !Permits(share, e.access)) {
                errno = EBUSY;
                return 0;
            }
        }
        const std::uint64_t id = ++last_id_;
        entries_.push_back(Entry{id, dev, ino, access, share});
        return id;
    }

    void Unregister(std::uint64_t id) {
        if (id == 0) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].id == id) {
                entries_[i] = entries_.back();
                entries_.pop_back();
                return;
            }
        }
    }

  private:
    struct Entry {
        std::uint64_t id;
        dev_t dev;
        ino_t ino;
        FileAccess access;
        FileShare share;
    };

    std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t last_id_ = 0;
};

ShareTable& Shares() {
    static ShareTable* table = new ShareTable;  // never destroyed: files may close during exit
    return *table;
}

thread_local ShareConflict t_last_conflict = ShareConflict::kNone;

// The cross-process share marks (see platform/file.h): four reserved bytes, one lock each.
// In order: reads, writes, denies reading, denies writing.
constexpr int kMarkCount = 4;

enum class Marks { kPlaced, kUnsupported, kConflict, kFailed };

// Errors that mean "no such locks here" rather than a failure of this open.
bool LocksUnsupported(int err) {
    return err == EINVAL || err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS;
}

struct flock MarkLock(short type, off_t start, off_t length) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    lock.l_pid = 0;  // required for open file description locks
    return lock;
}

// Drops every mark this open file description holds.
void RemoveShareMarks(int fd) {
    const int saved = errno;
    struct flock lock = MarkLock(F_UNLCK, File::kShareMarkBase, kMarkCount);
    posix::Calls().fcntl_lock(fd, F_OFD_SETLK, &lock);
    errno = saved;
}

// The number of set flags in `flags` from index `from` on, up to the first clear one.
int RunLength(const bool (&flags)[kMarkCount], int from) {
    int run = 0;
    while (from + run < kMarkCount && flags[from + run]) {
        ++run;
    }
    return run;
}

// Places the marks of a handle with `access` and `share` on the readable descriptor `fd`, then
// tests the opposing marks of other open file descriptions. On kConflict and kFailed (errno
// set) nothing stays placed; on kUnsupported neither.
Marks PlaceShareMarks(int fd, FileAccess access, FileShare share) {
    const bool reads = AccessReads(access);
    const bool writes = AccessWrites(access);
    const bool denies_read = !ShareAllowsRead(share);
    const bool denies_write = !ShareAllowsWrite(share);
    const bool mine[kMarkCount] = {reads, writes, denies_read, denies_write};
    // The marks of others that conflict with ours: whoever does what we deny (reads, writes),
    // and whoever denies what we do (deny-read, deny-write).
    const bool opposing[kMarkCount] = {denies_read, denies_write, reads, writes};
    const auto give_up = [fd](Marks why) {
        const int err = errno;
        RemoveShareMarks(fd);
        errno = err;
        if (why == Marks::kFailed && LocksUnsupported(err)) {
            return Marks::kUnsupported;
        }
        return why;
    };
    // Adjacent marks are placed, and adjacent opposing marks tested, with one call per run:
    // a lock on a range is a lock on each of its bytes, and a probe of a range finds another
    // open's lock on any of them.
    for (int m = 0; m < kMarkCount;) {
        const int run = RunLength(mine, m);
        if (run == 0) {
            ++m;
            continue;
        }
        struct flock lock = MarkLock(F_RDLCK, File::kShareMarkBase + m, run);
        if (posix::Calls().fcntl_lock(fd, F_OFD_SETLK, &lock) != 0) {
            // EAGAIN or EACCES: someone holds a write lock on our mark, which no open of ours
            // does; treat it as a conflict rather than ignore it.
            return give_up(errno == EAGAIN || errno == EACCES ? Marks::kConflict : Marks::kFailed);
        }
        m += run;
    }
    for (int m = 0; m < kMarkCount;) {
        const int run = RunLength(opposing, m);
        if (run == 0) {
            ++m;
            continue;
        }
        // Could a write lock be placed on those marks? Not if another open holds one of them.
        struct flock probe = MarkLock(F_WRLCK, File::kShareMarkBase + m, run);
        if (posix::Calls().fcntl_lock(fd, F_OFD_GETLK, &probe) != 0) {
            return give_up(Marks::kFailed);
        }
        if (probe.l_type != F_UNLCK) {
            return give_up(Marks::kConflict);
        }
        m += run;
    }
    return Marks::kPlaced;
}

// Closes `fd` and keeps the errno that explains the failure being reported.
void CloseKeepingErrno(int fd) {
    const int saved = errno;
    posix::Calls().close(fd);
    errno = saved;
}

}  // namespace

ShareConflict LastShareConflict() noexcept {
    return t_last_conflict;
}

File::~File() {
    Close();
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      registration_(std::exchange(other.registration_, 0)),
      marked_(std::exchange(other.marked_, false)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        registration_ = std::exchange(other.registration_, 0);
        marked_ = std::exchange(other.marked_, false);
    }
    return *this;
}

File File::Open(const char* path, FileAccess access, FileShare share, FileDisposition disposition,
                OpenTarget target) {
    return OpenFor(path, access, share, disposition, target, /*stream_output=*/false);
}

File File::OpenFor(const char* path, FileAccess access, FileShare share,
                   FileDisposition disposition, OpenTarget target, bool stream_output) {
    t_last_conflict = ShareConflict::kNone;
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return File();
    }
    const bool regular_only = target == OpenTarget::kRegularOnly;
    // An output that is not a regular file is written to the way a shell's `>` does it:
    // write-only and blocking. Opening a FIFO for reading and writing would make this process
    // a reader of its own output (never blocking on the open, never seeing the reader leave),
    // and even a brief such open would let a waiting reader see end of file when it closes.
    // So the kind of file is looked up first; should the name change kind between the look-up
    // and the open, the open is made again the other way.
    bool stream = false;
    if (stream_output && !regular_only) {
        struct stat named;
        stream = posix::Calls().stat(path, &named) == 0 && !S_ISREG(named.st_mode) &&
                 !S_ISDIR(named.st_mode);
    }
    for (int attempt = 0;; ++attempt) {
        int flags = O_CLOEXEC | O_NOCTTY;
        if (stream) {
            flags |= O_WRONLY;  // and blocking: with no reader on a FIFO, wait for one
        } else {
            // O_NONBLOCK keeps the open itself from waiting on a FIFO without a peer.
            flags |= O_NONBLOCK;
            switch (access) {
                case FileAccess::kRead:
                    flags |= O_RDONLY;
                    break;
                case FileAccess::kWrite:
                    flags |= O_WRONLY;
                    break;
                case FileAccess::kReadWrite:
                    flags |= O_RDWR;
                    break;
            }
        }
        // Never O_TRUNC here: truncation waits until the share checks have passed.
        switch (disposition) {
            case FileDisposition::kOpenExisting:
                break;
            case FileDisposition::kCreateAlways:
            case FileDisposition::kOpenAlways:
                flags |= O_CREAT;
                break;
            case FileDisposition::kCreateNew:
                flags |= O_CREAT | O_EXCL;
                break;
        }
        if (regular_only) {
            flags |= O_NOFOLLOW;
        }

        int fd;
        do {
            fd = posix::Calls().open(path, flags, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            return File();
        }

        struct stat st;
        if (posix::Calls().fstat(fd, &st) != 0) {
            CloseKeepingErrno(fd);
            return File();
        }
        if (S_ISDIR(st.st_mode)) {
            posix::Calls().close(fd);
            errno = EISDIR;
            return File();
        }
        if (regular_only && !S_ISREG(st.st_mode)) {
            posix::Calls().close(fd);
            errno = EINVAL;
            return File();
        }
        if (stream_output && !regular_only && stream == S_ISREG(st.st_mode)) {
            // The name changed kind since it was looked up: open it again the other way.
            posix::Calls().close(fd);
            if (attempt == 2) {
                errno = EAGAIN;
                return File();
            }
            stream = !stream;
            continue;
        }
        if (!stream) {
            // Reads and writes block as usual.
            const int status = posix::Calls().fcntl(fd, F_GETFL, 0);
            if (status < 0 || posix::Calls().fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
                CloseKeepingErrno(fd);
                return File();
            }
        }

        File file = Registered(fd, st, access, share);
        if (!file.IsOpen()) {
            return File();
        }
        if (S_ISREG(st.st_mode) && AccessReads(access) && !stream) {
            switch (PlaceShareMarks(fd, access, share)) {
                case Marks::kPlaced:
                    file.marked_ = true;
                    break;
                case Marks::kUnsupported:
                    break;
                case Marks::kConflict:
                    t_last_conflict = ShareConflict::kOtherProcess;
                    file.Close();
                    errno = EBUSY;
                    return File();
                case Marks::kFailed: {
                    const int saved = errno;
                    file.Close();
                    errno = saved;
                    return File();
                }
            }
        }
        // Only regular files have a length to cut; devices such as /dev/null or /dev/full and
        // pipes are opened as they are.
        if (disposition == FileDisposition::kCreateAlways && S_ISREG(st.st_mode) &&
            st.st_size > 0) {
            int rc;
            do {
                rc = posix::Calls().ftruncate(fd, 0);
            } while (rc != 0 && errno == EINTR);
            if (rc != 0) {
                const int saved = errno;
                file.Close();
                errno = saved;
                return File();
            }
        }
        return file;
    }
}

File File::Adopt(int fd, FileAccess access, FileShare share) {
    t_last_conflict = ShareConflict::kNone;
    struct stat st;
    if (fd < 0 || posix::Calls().fstat(fd, &st) != 0) {
        if (fd >= 0) {
            CloseKeepingErrno(fd);
        }
        errno = EBADF;
        return File();
    }
    return Registered(fd, st, access, share);
}

File File::Registered(int fd, const struct stat& st, FileAccess access, FileShare share) {
    const std::uint64_t id = Shares().Register(st.st_dev, st.st_ino, access, share);
    if (id == 0) {
        t_last_conflict = ShareConflict::kInProcess;
        CloseKeepingErrno(fd);
        return File();
    }
    return File(fd, id, false);
}

bool File::GetSize(std::uint64_t* size) const {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    struct stat st;
    if (posix::Calls().fstat(fd_, &st) != 0) {
        return false;
    }
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool File::Read(void* buffer, std::size_t length, std::size_t* count) {
    *count = 0;
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    ssize_t n;
    do {
        n = posix::Calls().read(fd_, buffer, length);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return false;
    }
    *count = static_cast<std::size_t>(n);
    return true;
}

bool File::IsRegular() const {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    struct stat st;
    if (posix::Calls().fstat(fd_, &st) != 0) {
        return false;
    }
    return S_ISREG(st.st_mode);
}

bool File::IsSameFileAs(const File& other, bool* same) const {
    *same = false;
    if (fd_ < 0 || other.fd_ < 0) {
        errno = EBADF;
        return false;
    }
    struct stat mine;
    struct stat theirs;
    if (posix::Calls().fstat(fd_, &mine) != 0 || posix::Calls().fstat(other.fd_, &theirs) != 0) {
        return false;
    }
    *same = mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
    return true;
}

bool File::Write(const void* data, std::size_t length, std::size_t* written) {
    std::size_t done = 0;
    if (written != nullptr) {
        *written = 0;
    }
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = posix::Calls().write(fd_, p, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            errno = EIO;  // no progress and no reason given: do not spin
            return false;
        }
        p += n;
        length -= static_cast<std::size_t>(n);
        done += static_cast<std::size_t>(n);
        if (written != nullptr) {
            *written = done;
        }
    }
    return true;
}

bool File::Tell(std::uint64_t* position) const {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    const off_t at = posix::Calls().lseek(fd_, 0, SEEK_CUR);
    if (at < 0) {
        return false;
    }
    *position = static_cast<std::uint64_t>(at);
    return true;
}

bool File::Truncate(std::uint64_t size) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        errno = EFBIG;
        return false;
    }
    int rc;
    do {
        rc = posix::Calls().ftruncate(fd_, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool File::Close() {
    if (fd_ < 0) {
        return true;
    }
    const int fd = std::exchange(fd_, -1);
    if (std::exchange(marked_, false)) {
        // Explicitly: a duplicate of the descriptor would keep the marks after the close. Before
        // the share table lets go, so that an open of this process never meets these marks
        // after the table has let it through (it would blame another process).
        RemoveShareMarks(fd);
    }
    // Leave the share table before the close, so that no other open sees a handle that is
    // going away.
    Shares().Unregister(std::exchange(registration_, 0));
    // On Linux the descriptor is released even when close fails (EINTR included): no retry.
    return posix::Calls().close(fd) == 0;
}

File OpenSourceFile(const char* path) {
    return OpenSourceFile(path, OpenTarget::kAny);
}

File CreateDestinationFile(const char* path, bool fail_if_exists) {
    return CreateDestinationFile(path, fail_if_exists, OpenTarget::kAny);
}

File CreateGeneratedFile(const char* path) {
    return CreateGeneratedFile(path, OpenTarget::kAny);
}

File OpenComparedFile(const char* path) {
    return OpenComparedFile(path, OpenTarget::kAny);
}

File OpenSourceFile(const char* path, OpenTarget target) {
    return File::Open(path, FileAccess::kRead, FileShare::kRead, FileDisposition::kOpenExisting,
                      target);
}

File CreateDestinationFile(const char* path, bool fail_if_exists, OpenTarget target) {
    return File::OpenFor(
        path, FileAccess::kReadWrite, FileShare::kNone,
        fail_if_exists ? FileDisposition::kCreateNew : FileDisposition::kCreateAlways, target,
        /*stream_output=*/true);
}

File CreateGeneratedFile(const char* path, OpenTarget target) {
    return File::Open(path, FileAccess::kReadWrite, FileShare::kReadWrite,
                      FileDisposition::kCreateAlways, target);
}

File RewriteGeneratedFile(const char* path, OpenTarget target) {
    return File::Open(path, FileAccess::kReadWrite, FileShare::kReadWrite,
                      FileDisposition::kOpenAlways, target);
}

File OpenComparedFile(const char* path, OpenTarget target) {
    return File::Open(path, FileAccess::kRead, FileShare::kReadWrite,
                      FileDisposition::kOpenExisting, target);
}

bool CheckFileAccess(const char* path, bool write) {
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return false;
    }
    return posix::Calls().access(path, write ? (R_OK | W_OK) : R_OK) == 0;
}

}  // namespace vandrel
