// The floor for any reverser that reads a mapped source and writes through the page cache.
//
//   vandrel-bench-floor SOURCE DEST
//
// Maps SOURCE read-only, visits it in 256 KiB blocks from its end to its start, copies each
// block into one buffer and writes the buffer to DEST (created or truncated). DEST therefore
// holds SOURCE's blocks in reverse order, each block as it was: no record is looked at. What
// it costs is one user-space copy of every byte plus the write, the least work a reverser of
// mapped text can do, so bench/run reports every program's time against this one too.
//
// Exit status 0 on success, 1 on any failure (with a message on standard error).

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kBlock = std::size_t{256} * 1024;

int Fail(const char* what, const char* path) {
    std::fprintf(stderr, "vandrel-bench-floor: %s '%s': %s\n", what, path, std::strerror(errno));
    return 1;
}

// Copies `length` bytes 64 at a time with plain vector moves. The C library's memcpy takes its
// `rep movsb` path for blocks of this size, which on some processors (AMD's among them) runs
// several times slower than the memory allows and would make this floor no floor.
void CopyBlock(char* to, const char* from, std::size_t length) {
    std::size_t i = 0;
    for (; i + 64 <= length; i += 64) {
        char bytes[64];
        std::memcpy(bytes, from + i, 64);
        std::memcpy(to + i, bytes, 64);
    }
    for (; i < length; ++i) {
        to[i] = from[i];
    }
}

bool WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vandrel-bench-floor SOURCE DEST\n");
        return 2;
    }
    const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return Fail("cannot open", argv[1]);
    }
    struct stat st;
    if (::fstat(in, &st) != 0) {
        return Fail("cannot stat", argv[1]);
    }
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        return Fail("cannot create", argv[2]);
    }
    if (size > 0) {
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, in, 0);
        if (map == MAP_FAILED) {
            return Fail("cannot map", argv[1]);
        }
        const char* data = static_cast<const char*>(map);
        std::vector<char> buffer(kBlock);
        std::size_t end = size;
        while (end > 0) {
            const std::size_t begin = end > kBlock ? end - kBlock : 0;
            CopyBlock(buffer.data(), data + begin, end - begin);
            if (!WriteAll(out, buffer.data(), end - begin)) {
                return Fail("cannot write", argv[2]);
            }
            end = begin;
        }
        ::munmap(map, size);
    }
    if (::close(out) != 0) {
        return Fail("cannot close", argv[2]);
    }
    ::close(in);
    return 0;
}
