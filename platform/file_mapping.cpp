#include "platform/file_mapping.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/system_calls.h"

namespace vandrel {

namespace {

std::uint64_t PageSize() {
    static const std::uint64_t kPage = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<std::uint64_t>(size) : std::uint64_t{4096};
    }();
    return kPage;
}

// The guarded copy of this thread, if one is running: the mapped range whose faults it
// claims and where to jump back to. Plain data only, since the signal handler reads it.
struct CopyGuard {
    std::uintptr_t begin;
    std::uintptr_t end;
    sigjmp_buf jump;
};

thread_local CopyGuard* t_copy_guard = nullptr;

// The SIGBUS disposition in place before ours; written once, before ours is installed.
struct sigaction g_previous_sigbus;

void PassOnSigbus(int signo, siginfo_t* info, void* context) {
    const struct sigaction& previous = g_previous_sigbus;
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
        if (previous.sa_sigaction != nullptr) {
            previous.sa_sigaction(signo, info, context);
            return;
        }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
               previous.sa_handler != nullptr) {
        previous.sa_handler(signo);
        return;
    }
    // The default action (an ignored fault cannot be ignored either): restore it and let the
    // signal arrive again, so the process ends as it would have without us. A fault re-raises
    // itself when the instruction is retried; a sent signal is raised anew here and delivered
    // once the handler returns.
    struct sigaction standard;
    std::memset(&standard, 0, sizeof standard);
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signo, &standard, nullptr);
    if (info == nullptr || info->si_code <= 0) {
        ::raise(signo);
    }
}

void OnSigbus(int signo, siginfo_t* info, void* context) {
    CopyGuard* guard = t_copy_guard;
    if (guard != nullptr && info != nullptr && info->si_code > 0) {
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(info->si_addr);
        if (address >= guard->begin && address < guard->end) {
            siglongjmp(guard->jump, 1);
        }
    }
    PassOnSigbus(signo, info, context);
}

void InstallSigbusGuard() {
    static const bool kInstalled = [] {
        ::sigaction(SIGBUS, nullptr, &g_previous_sigbus);
        struct sigaction ours;
        std::memset(&ours, 0, sizeof ours);
        ours.sa_sigaction = OnSigbus;
        ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&ours.sa_mask);
        return ::sigaction(SIGBUS, &ours, nullptr) == 0;
    }();
    (void)kInstalled;
}

// Copies a view's bytes with plain vector moves, 64 bytes at a time. The library's copy uses a
// string instruction for blocks of this size, which some processors (AMD's, measured) run at
// half the speed of these moves when the source is freshly mapped. A leaf of plain data: a jump
// out of it from the SIGBUS handler skips nothing that needs undoing.
__attribute__((noinline)) void CopyViewBytes(char* to, const char* from, std::size_t length) {
#if defined(__x86_64__)
    for (; length >= 64; length -= 64, from += 64, to += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 48), d);
    }
#endif
    std::memcpy(to, from, length);
}

// Copies `length` bytes from `from` (inside the mapped range [begin, end)) to `to`; false when
// a SIGBUS inside that range ended the copy. The jump target's frame holds nothing but plain
// data, and neither does the copy's, so the jump skips no destructor.
__attribute__((noinline)) bool GuardedCopy(void* to, const char* from, std::size_t length,
                                           std::uintptr_t begin, std::uintptr_t end) {
    CopyGuard guard;
    guard.begin = begin;
    guard.end = end;
    CopyGuard* const outer = t_copy_guard;
    // The signal mask is not saved (that would cost a system call per copy); a jump out of the
    // handler leaves SIGBUS blocked, so it is unblocked here.
    if (sigsetjmp(guard.jump, 0) != 0) {
        t_copy_guard = outer;
        sigset_t bus;
        sigemptyset(&bus);
        sigaddset(&bus, SIGBUS);
        ::pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
        return false;
    }
    t_copy_guard = &guard;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    CopyViewBytes(static_cast<char*>(to), from, length);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_copy_guard = outer;
    return true;
}

}  // namespace

MappedView::~MappedView() {
    Unmap();
}

MappedView::MappedView(MappedView&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

MappedView& MappedView::operator=(MappedView&& other) noexcept {
    if (this != &other) {
        Unmap();
        base_ = std::exchange(other.base_, nullptr);
        mapped_ = std::exchange(other.mapped_, 0);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

bool MappedView::CopyTo(void* dest, std::size_t offset, std::size_t length) const noexcept {
    if (offset > size_ || length > size_ - offset) {
        errno = EINVAL;
        return false;
    }
    if (length == 0) {
        return true;
    }
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(base_);
    if (!GuardedCopy(dest, data_ + offset, length, begin, begin + mapped_)) {
        errno = ESTALE;
        return false;
    }
    return true;
}

void MappedView::Unmap() noexcept {
    if (base_ != nullptr) {
        const int saved = errno;
        posix::Calls().munmap(base_, mapped_);
        errno = saved;
    }
    base_ = nullptr;
    mapped_ = 0;
    data_ = nullptr;
    size_ = 0;
}

FileMapping::~FileMapping() {
    Close();
}

FileMapping::FileMapping(FileMapping&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

FileMapping FileMapping::Create(const File& file) {
    if (!file.IsOpen()) {
        errno = EBADF;
        return FileMapping();
    }
    struct stat st;
    if (posix::Calls().fstat(file.Descriptor(), &st) != 0) {
        return FileMapping();
    }
    if (!S_ISREG(st.st_mode)) {
        errno = ENODEV;  // pipes and devices have no pages to map
        return FileMapping();
    }
    if (st.st_size <= 0) {
        errno = EINVAL;
        return FileMapping();
    }
    const int fd = posix::Calls().fcntl(file.Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        return FileMapping();
    }
    return FileMapping(fd, static_cast<std::uint64_t>(st.st_size));
}

MappedView FileMapping::MapView(std::uint64_t offset, std::size_t length) const {
    if (fd_ < 0) {
        errno = EBADF;
        return MappedView();
    }
    if (length == 0 || offset > size_ || length > size_ - offset) {
        errno = EINVAL;
        return MappedView();
    }
    if (!StillHolds(offset, length)) {
        return MappedView();
    }
    return Map(offset, length);
}

MappedView FileMapping::Map(std::uint64_t offset, std::size_t length) const {
    InstallSigbusGuard();
    const std::uint64_t base_offset = offset - offset % PageSize();
    const std::size_t lead = static_cast<std::size_t>(offset - base_offset);
    const std::size_t mapped = lead + length;
    // The caller copies the bytes out at once. The pages are left to the copy's own faults,
    // each of which maps the neighbouring cached pages too: for views of a megabyte and more
    // that measured a little faster than having the mapping call populate them (one view per
    // chunk), and for small views it spares the populating walk altogether.
    void* base = posix::Calls().mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE, fd_,
                                     static_cast<off_t>(base_offset));
    if (base == MAP_FAILED) {
        return MappedView();
    }
    return MappedView(base, mapped, static_cast<const char*>(base) + lead, length);
}

bool FileMapping::CopyOut(std::uint64_t offset, std::size_t length, void* dest) const {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (length == 0 || offset > size_ || length > size_ - offset) {
        errno = EINVAL;
        return false;
    }
    // No size check before the view: a stretch that the file lost already faults in the
    // guarded copy, or reads as zeros in the page of the new end, and the check after the copy
    // catches both. One size query per copy instead of two.
    MappedView view = Map(offset, length);
    if (!view || !view.CopyTo(dest, 0, length)) {
        return false;
    }
    view.Unmap();
    // The page that holds a new end reads as zeros behind it instead of faulting; a size
    // taken after the copy shows whether the end moved into the stretch.
    return StillHolds(offset, length);
}

bool FileMapping::StillHolds(std::uint64_t offset, std::size_t length) const {
    struct stat st;
    if (posix::Calls().fstat(fd_, &st) != 0) {
        return false;
    }
    if (st.st_size < 0 || offset + length > static_cast<std::uint64_t>(st.st_size)) {
        errno = ESTALE;
        return false;
    }
    return true;
}

void FileMapping::Close() noexcept {
    if (fd_ >= 0) {
        const int saved = errno;
        posix::Calls().close(std::exchange(fd_, -1));
        errno = saved;
    }
    size_ = 0;
}

}  // namespace vandrel
