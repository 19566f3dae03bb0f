// Spooling a stream into an unnamed temporary file.
//
// The engine maps its source, so it reads only regular files with pages to map. A stream (a
// pipe, a FIFO, a terminal, a socket, a /proc file that reports no size) is first copied into
// a temporary file, which is then reversed like any other file.
//
// The temporary file never has a name that another process could open or that could be left
// behind: it is made with O_TMPFILE in the chosen directory and vanishes with its last
// descriptor, also when the process is killed. Where the file system does not support
// O_TMPFILE, it is a mkstemp file (mode 0600) that is unlinked at once.
//
// Memory stays bounded whatever the stream's length: a pipe is moved into the file with
// splice(2), which copies in the kernel, after its buffer has been raised to the system's
// limit (platform/pipe_buffer.h); any other stream goes through one fixed buffer of
// kSpoolBlockSize bytes. copy_file_range(2) is not used: on /proc files some kernels report
// end of file at once, which would turn their content into nothing.

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/file.h"

namespace vandrel {

// The largest block moved by one read or write, and by one splice from a pipe whose buffer is
// not larger.
inline constexpr std::size_t kSpoolBlockSize = std::size_t{128} * 1024;

// While the input has nothing to read, the progress callback is called this often.
inline constexpr std::chrono::milliseconds kSpoolIdleInterval{250};

// The directory for temporary files: $TMPDIR when set and not empty, else "/tmp".
std::string TemporaryDirectory();

// Where a spool failed.
enum class SpoolStage {
    kNone,    // it did not
    kCreate,  // the temporary file could not be made in the directory
    kRead,    // reading the stream failed
    kWrite,   // writing the temporary file failed (ENOSPC: its file system is full)
};

// How the temporary file is made.
enum class TemporaryFileKind {
    kUnnamed,            // O_TMPFILE, and a named-then-unlinked file where that is unsupported
    kNamedThenUnlinked,  // always the mkstemp file, unlinked at once
};

struct SpoolResult {
    // On success the temporary file, open for reading and writing, holding the stream's bytes
    // from offset 0; its share mode lets others read but not write. Closed on failure.
    File file;
    std::uint64_t size = 0;  // the bytes copied (on failure: those copied before it)
    SpoolStage failure = SpoolStage::kNone;
    int error = 0;  // errno of the failure, 0 without one

    bool ok() const { return failure == SpoolStage::kNone; }
};

// Reads `input` (a descriptor the caller keeps; read from its current position) to its end
// and copies every byte into a new temporary file in `directory`. An interrupted or
// non-blocking input is waited for, not taken as an end. `progress`, when set, is called after
// each block with the number of bytes copied so far, and with the same number every
// kSpoolIdleInterval while the input has nothing to read, so that a progress line stays live
// while a writer pauses. On failure the temporary file is gone.
SpoolResult SpoolStream(int input, const std::string& directory,
                        const std::function<void(std::uint64_t)>& progress = {},
                        TemporaryFileKind kind = TemporaryFileKind::kUnnamed);

}  // namespace vandrel
