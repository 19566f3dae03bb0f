// Files with share modes, over POSIX descriptors.
//
// A `File` is a move-only owner of one open descriptor; it closes the descriptor when it is
// destroyed. Every open takes an access (what this handle may do) and a share mode (what other
// handles may do with the same file while this one is open). An open conflicts with a handle
// already open on the same file when either side's access is not allowed by the other side's
// share mode; it then fails with EBUSY, and LastShareConflict() says whose handle it was.
// Opens never truncate a file that a conflicting handle holds: the conflict is checked first.
//
// Within this process, share modes are kept in a table keyed by the file's identity (device
// and inode), so two names for one file (another spelling of the path, a hard link, a symbolic
// link) collide just as the same name does.
//
// Between processes, every handle on a regular file that was opened with read access (kRead
// or kReadWrite) marks its access and share mode with open file description locks
// (fcntl F_OFD_SETLK, shared read locks) on four reserved bytes just below the largest file
// offset, far past any real data:
//     kShareMarkBase + 0  this handle reads          kShareMarkBase + 2  it denies reading
//     kShareMarkBase + 1  this handle writes         kShareMarkBase + 3  it denies writing
// An open first places its own marks, then asks (F_OFD_GETLK for a write lock) whether another
// open file description holds an opposing mark: the deny-read mark when it reads, deny-write
// when it writes, the read mark when it denies reading, the write mark when it denies writing.
// If one does, it takes its marks back and fails with EBUSY (kOtherProcess). Since both sides
// mark before they test, two racing opens cannot both succeed (both may fail). Open file
// description locks belong to the open file, not to the process, so they are dropped
// explicitly (F_UNLCK) when the File closes, before a duplicate of the descriptor (a mapping's,
// or one inherited by a child) could keep them alive; descriptors are opened O_CLOEXEC.
// Not marked, hence bound only within this process: pipes, FIFOs, devices (two writers of
// /dev/null do not conflict), write-only handles (a read lock needs a readable descriptor) and
// adopted descriptors. Where the file system refuses such locks (EINVAL, ENOLCK, EOPNOTSUPP,
// ENOSYS), the open goes on without them and says nothing; any other failure of the lock calls
// fails the open with its errno. Other programs that take no such locks are not bound.
//
// Every failing call leaves the reason in `errno`.
//
// Thread safety: distinct `File` objects may be used from different threads; the share
// bookkeeping is internally locked. One `File` must not be used by two threads at once.

#pragma once

#include <sys/stat.h>

#include <climits>
#include <cstddef>
#include <cstdint>

namespace vandrel {

// What a handle may do with its file.
enum class FileAccess {
    kRead,
    kWrite,
    kReadWrite,
};

// What other handles may do with the file while this handle is open.
enum class FileShare {
    kNone,
    kRead,
    kWrite,
    kReadWrite,
};

// What an open does when the file does or does not exist.
enum class FileDisposition {
    kOpenExisting,  // fail with ENOENT when the file is missing
    kCreateAlways,  // create the file, or truncate it to 0 bytes when it exists
    kCreateNew,     // create the file; fail with EEXIST when the name exists (even as a symlink)
    kOpenAlways,    // create the file when it is missing; an existing one keeps its bytes
};

// Why the last open on this thread failed with EBUSY.
enum class ShareConflict {
    kNone,          // the last open did not fail with EBUSY
    kInProcess,     // a handle of this process holds the file in a conflicting way
    kOtherProcess,  // another process holds the file in a conflicting way
};

// The share conflict behind the last File::Open or File::Adopt made on this thread: kNone
// when it succeeded or failed for another reason than EBUSY. Thread-local, so a front end can
// read it after an engine call that failed with EBUSY to say who holds the file.
ShareConflict LastShareConflict() noexcept;

// Which files an open accepts under its path.
enum class OpenTarget {
    kAny,          // anything but a directory; symbolic links are followed
    kRegularOnly,  // only a regular file named by the path itself: a symbolic link as the last
                   // component fails with ELOOP and is neither followed nor created through,
                   // any other kind of file (FIFO, device, socket) with EINVAL, before anything
                   // is truncated
};

class File {
  public:
    // A closed file.
    File() noexcept = default;
    // Closes the descriptor if one is open (errors are ignored; use Close() to see them).
    ~File();

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens `path` with the given access, share mode and disposition. Directories are refused
    // (EISDIR). Opening never blocks on a FIFO. A new file gets mode 0666 less the umask.
    // The open fails with EBUSY when it conflicts with a handle of this or (for regular files)
    // another process on the same file (see above). The check comes before any truncation, so
    // a refused kCreateAlways leaves the file untouched.
    // `target` says which files the path may name. On failure the result is closed and errno
    // says why.
    static File Open(const char* path, FileAccess access, FileShare share,
                     FileDisposition disposition, OpenTarget target = OpenTarget::kAny);

    // Takes ownership of the open descriptor `fd` (for instance a dup of standard output) and
    // registers it with the given access and share mode, within this process only (the open
    // file description may be shared with other processes, which its locks would then bind). On a
    // conflict (EBUSY) or an invalid descriptor (EBADF) the result is closed, `fd` has been closed,
    // and errno says why.
    static File Adopt(int fd, FileAccess access, FileShare share);

    bool IsOpen() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return IsOpen(); }

    // The descriptor, or -1 when closed. Still owned by this object.
    int Descriptor() const noexcept { return fd_; }

    // The file's current size in bytes (64-bit). False with errno on failure (EBADF when closed).
    bool GetSize(std::uint64_t* size) const;

    // Reads up to `length` bytes at the file position into `buffer`. `*count` is set to the
    // number read, 0 at end of file, and to 0 on failure. Interrupted reads are retried.
    bool Read(void* buffer, std::size_t length, std::size_t* count);

    // True when the file is a regular file (not a pipe, device or socket). False with errno
    // when that cannot be told (EBADF when closed).
    bool IsRegular() const;

    // Sets `*same` to whether this file and `other` are one file (the same device and inode,
    // whatever names or links they were opened by). False with errno when that cannot be told
    // (EBADF when either is closed).
    bool IsSameFileAs(const File& other, bool* same) const;

    // Writes all `length` bytes at the file position, retrying interrupted and short writes.
    // False with errno when any write fails (a full disk: ENOSPC); bytes written before the
    // failure stay written. With `written` not null, `*written` is set to the number of bytes
    // the system accepted, all `length` on success.
    bool Write(const void* data, std::size_t length, std::size_t* written = nullptr);

    // The file position in `*position`. False with errno (ESPIPE for a pipe, EBADF when closed).
    bool Tell(std::uint64_t* position) const;

    // Sets the file's length to `size` bytes, cutting off or zero-extending; the file position
    // is not moved. Regular files only (EINVAL for others). False with errno on failure.
    bool Truncate(std::uint64_t size);

    // Closes the descriptor now. The descriptor is released whatever the result; false with
    // errno when close reported an error (a delayed write error, say). Closing a closed file
    // does nothing and succeeds.
    bool Close();

    // The first of the four reserved bytes that carry the cross-process share marks.
    static constexpr std::int64_t kShareMarkBase = INT64_MAX - 63;

  private:
    friend File CreateDestinationFile(const char* path, bool fail_if_exists, OpenTarget target);

    File(int fd, std::uint64_t registration, bool marked) noexcept
        : fd_(fd), registration_(registration), marked_(marked) {}

    // Open, and with `stream_output` the destination's rule for a file that is not a regular
    // file: opened write-only and blocking (see CreateDestinationFile).
    static File OpenFor(const char* path, FileAccess access, FileShare share,
                        FileDisposition disposition, OpenTarget target, bool stream_output);
    // Registers the open descriptor `fd` of the file `st` describes with this process's share
    // table and returns the File that owns both. On a conflict with a registration already
    // held, closes `fd`, sets the last conflict to kInProcess and returns a closed File.
    static File Registered(int fd, const struct stat& st, FileAccess access, FileShare share);

    int fd_ = -1;
    std::uint64_t registration_ = 0;  // share-table entry, 0 for none
    bool marked_ = false;             // holds cross-process share marks
};

// Call-site opens. Each is File::Open with fixed arguments.

// The source of a reversal: read; others may read; the file must exist.
File OpenSourceFile(const char* path);

// The destination of a reversal: read and write; not shared; created or truncated
// (kCreateNew instead with `fail_if_exists`). Fails with EBUSY for a file open elsewhere in this
// or another process, the source included, leaving that file untouched. A destination that is
// not a regular file (a FIFO, a terminal, a device, /dev/stdout on a pipe) is opened write-only
// and blocking, as a shell's `>` does: with no reader on a FIFO the open waits for one, and a
// reader that goes away makes writes fail with EPIPE (or raise SIGPIPE).
File CreateDestinationFile(const char* path, bool fail_if_exists = false);

// A generated test file: read and write; others may read and write; created or truncated.
File CreateGeneratedFile(const char* path);

// A file to compare: read; others may read and write; the file must exist.
File OpenComparedFile(const char* path);

// A generated test file that is rewritten in place: as CreateGeneratedFile, but an existing
// file is not truncated; the writer overwrites it from the start and then cuts it to the
// length it wrote (File::Truncate). Writing over the file's pages instead of into a freshly
// emptied file spares a memory file system (tmpfs) freeing every page and zeroing new ones.
// Until that cut, the bytes past the new contents are the old file's.
File RewriteGeneratedFile(const char* path, OpenTarget target);

// The same opens, accepting only the files that `target` allows (the forms above allow kAny).
File OpenSourceFile(const char* path, OpenTarget target);
File CreateDestinationFile(const char* path, bool fail_if_exists, OpenTarget target);
File CreateGeneratedFile(const char* path, OpenTarget target);
File OpenComparedFile(const char* path, OpenTarget target);

// True when `path` exists and this process may read it (and write it, with `write`), as
// access(2) with the real user id tells. errno says why when false.
bool CheckFileAccess(const char* path, bool write);

}  // namespace vandrel
