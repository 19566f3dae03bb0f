// The POSIX calls of the platform's file and mapping code, in one place.
//
// platform/file.cpp and platform/file_mapping.cpp reach the system only through this table of
// function pointers, never by calling open(2), read(2) and the rest directly. In production the
// table in use holds thin wrappers of the real calls, fixed at compile time, so the cost is one
// load of the table's address and one indirect call. Tests point the seam at a table of their
// own to inject failures (platform/fault_injection.h); nothing else should touch it.
//
// Threads. The table in use is published through an atomic pointer, so any thread may make
// calls through Calls() while a test installs or removes its table: each call sees either the
// real table or the test's whole table, never a mix of the two. A table must stay valid for
// as long as a call that loaded it may still be running; the fault injector's is static.
//
// Every entry has the contract of the POSIX call it is named after. fcntl is variadic in C, so
// it is split in two: `fcntl` for the commands with an integer argument (F_GETFL, F_SETFL,
// F_DUPFD_CLOEXEC) and `fcntl_lock` for those that take a struct flock (F_OFD_SETLK,
// F_OFD_GETLK).

#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>

namespace vandrel::posix {

struct Table {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*fstat)(int fd, struct stat* st);
    int (*stat)(const char* path, struct stat* st);
    int (*access)(const char* path, int mode);
    void* (*mmap)(void* address, std::size_t length, int protection, int flags, int fd,
                  off_t offset);
    int (*munmap)(void* address, std::size_t length);
    ssize_t (*read)(int fd, void* buffer, std::size_t count);
    ssize_t (*write)(int fd, const void* buffer, std::size_t count);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*ftruncate)(int fd, off_t length);
    int (*close)(int fd);
    int (*fcntl)(int fd, int command, int argument);
    int (*fcntl_lock)(int fd, int command, struct flock* lock);
};

// The real calls.
extern const Table kRealCalls;

// The table in use: &kRealCalls unless a fault injector has installed its own.
extern std::atomic<const Table*> g_calls;

inline const Table& Calls() noexcept {
    return *g_calls.load(std::memory_order_acquire);
}

// Makes `table` (not null, static) the one in use and returns the one it replaces.
const Table* InstallCalls(const Table* table) noexcept;

// True when the real calls are in use, that is when no fault injector has installed its table.
bool CallsAreReal() noexcept;

}  // namespace vandrel::posix
