// Read-only memory mappings of whole files, and views into them.
//
// A `FileMapping` stands for a read-only mapping of a file as large as the file was when the
// mapping was created. It holds its own duplicate of the descriptor, so it stays usable after
// the `File` it was made from is closed, and it closes that duplicate when destroyed. The
// duplicate shares the File's open file description but not its share modes: those end when
// the File closes, so a caller that relies on them closes the mapping first.
// A `MappedView` is one mapped stretch of it, at any byte offset and of any length within the
// mapping's size: the platform maps from the page boundary at or below the offset and hands out
// the address inside, so callers need not care about page or allocation granularity.
//
// Both are move-only owners: a view is unmapped, and a mapping's descriptor closed, when the
// object is destroyed or closed. Every failing call leaves the reason in `errno`.
//
// Truncation by another process. POSIX mappings are not protected against a writer outside
// this process: when another process shortens the file, touching a mapped page that now lies
// wholly past the end raises SIGBUS, which would end the process, and the page that holds the
// new end reads as zeros behind it. Three defences make a shrinking file an error instead of a
// crash or of wrong bytes:
// - MapView checks the file's current size first and fails with ESTALE when the stretch no
//   longer lies inside the file (a truncation that happened before the view was mapped).
//   FileMapping::CopyOut skips that check, since the other two catch such a truncation too.
// - MappedView::CopyTo copies a view's bytes under a guard: a SIGBUS raised by an address
//   inside the view being copied by this thread ends the copy, which fails with ESTALE
//   (a truncation that lands while the bytes are read). The guard is a process-wide SIGBUS
//   handler, installed once (thread-safely) when the first view is mapped. It claims only faults of
//   a guarded copy on the same thread; every other SIGBUS goes to the handler that was installed
//   before it (under AddressSanitizer that is the sanitizer's), or, when that was the default
//   or SIG_IGN, ends the process as the default action does. A handler installed later by
//   someone else replaces the guard.
// - CopyOut checks the file's size after the copy, so bytes that read as zeros because
//   the end moved into the stretch meanwhile are not passed off as the file's.
// ESTALE is the one errno for "the file no longer backs this stretch", from any of the checks.
// Read a file's bytes through CopyOut; Data() is for callers that can live with the signal.
// A file that is rewritten in place without shrinking is not detected.

#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

namespace vandrel {

class MappedView {
  public:
    // An empty view: Data() is null, Size() is 0.
    MappedView() noexcept = default;
    // Unmaps the view.
    ~MappedView();

    MappedView(MappedView&& other) noexcept;
    MappedView& operator=(MappedView&& other) noexcept;
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;

    bool IsMapped() const noexcept { return data_ != nullptr; }
    explicit operator bool() const noexcept { return IsMapped(); }

    // The first byte of the requested stretch, valid until the view is unmapped.
    const char* Data() const noexcept { return data_; }
    // The requested length in bytes.
    std::size_t Size() const noexcept { return size_; }

    // Copies the `length` bytes at `offset` into the view to `dest`, guarded against a file
    // that shrinks meanwhile (see above). Returns true when all bytes were copied. False with
    // EINVAL when the stretch does not lie inside the view (nothing is copied), and with ESTALE
    // when the file was truncated under the view during the copy (`dest` then holds an
    // unspecified part of the bytes). `dest` must not overlap the view.
    bool CopyTo(void* dest, std::size_t offset, std::size_t length) const noexcept;

    // Unmaps now. Unmapping an empty view does nothing.
    void Unmap() noexcept;

  private:
    friend class FileMapping;
    MappedView(void* base, std::size_t mapped, const char* data, std::size_t size) noexcept
        : base_(base), mapped_(mapped), data_(data), size_(size) {}

    void* base_ = nullptr;    // page-aligned start of the mapping
    std::size_t mapped_ = 0;  // bytes mapped from base_
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

class FileMapping {
  public:
    // No mapping.
    FileMapping() noexcept = default;
    // Closes the mapping's descriptor. Views already handed out stay valid until unmapped.
    ~FileMapping();

    FileMapping(FileMapping&& other) noexcept;
    FileMapping& operator=(FileMapping&& other) noexcept;
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // A read-only mapping of the whole of `file`, which must be open for reading. Its size is
    // the file's size now. Fails with EBADF for a closed file and EINVAL for an empty one (a
    // mapping of nothing has no views); the result is then closed and errno says why.
    static FileMapping Create(const File& file);

    bool IsOpen() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return IsOpen(); }

    // The mapping's size in bytes, 0 when closed.
    std::uint64_t Size() const noexcept { return size_; }

    // Maps the `length` bytes at `offset` read-only. `length` must be at least 1 and the
    // stretch must lie inside Size() (else EINVAL) and inside the file's current size (else
    // ESTALE; see the note on truncation above). On failure the view is empty and errno says
    // why (mmap's own errors included: ENOMEM, ENODEV for files that cannot be mapped).
    MappedView MapView(std::uint64_t offset, std::size_t length) const;

    // Copies the `length` bytes at `offset` of the file into `dest` through a view that is
    // mapped for the copy and unmapped before the return, guarded against a file that shrinks
    // before or during the copy and checked against its size after it (see above). True when `dest`
    // holds exactly the file's bytes. False with ESTALE when the file no longer holds the whole
    // stretch, before, during or right after the copy (`dest` then holds unspecified bytes), and
    // with MapView's errors otherwise.
    bool CopyOut(std::uint64_t offset, std::size_t length, void* dest) const;

    // Closes the mapping now.
    void Close() noexcept;

  private:
    FileMapping(int fd, std::uint64_t size) noexcept : fd_(fd), size_(size) {}

    // Maps a stretch already checked against Size(), with no check of the current size.
    MappedView Map(std::uint64_t offset, std::size_t length) const;

    // Whether the file, as large as it is now, still holds the `length` bytes at `offset`;
    // false with ESTALE when it does not, or with fstat's errno.
    bool StillHolds(std::uint64_t offset, std::size_t length) const;

    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace vandrel
