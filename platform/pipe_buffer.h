// Raising the buffer of a pipe.
//
// A pipe holds 64 KiB by default, so a program that streams megabytes through one waits on
// the other side every 64 KiB: each wait is a sleep, a wake-up and a switch of tasks. Linux
// lets any process that holds a pipe raise its buffer up to the system's limit,
// /proc/sys/fs/pipe-max-size (1 MiB unless the administrator changed it), with fcntl
// F_SETPIPE_SZ. The buffer belongs to the pipe, so raising it from either end helps both.
//
// The calls go through the platform's table of system calls (platform/system_calls.h), so
// tests can make them fail.

#pragma once

#include <cstddef>

namespace vandrel {

// The system's largest pipe buffer in bytes, read from /proc/sys/fs/pipe-max-size once per
// process; 0 when it cannot be read.
std::size_t MaxPipeBufferSize() noexcept;

// Raises the buffer of `fd` to MaxPipeBufferSize() when `fd` is a pipe or FIFO whose buffer is
// smaller, and returns the buffer's size afterwards in bytes. When the system refuses that
// size (a user over their quota of pipe memory gets EPERM), halves of it are tried while
// they are larger than the old size; when all are refused, the old size stays. A buffer is never
// shrunk. Returns 0, changing nothing, when `fd` is not a pipe (a regular file, a terminal, a
// socket, a closed descriptor) or its size cannot be told. Never reports an error; errno is kept.
std::size_t RaisePipeBuffer(int fd) noexcept;

}  // namespace vandrel
