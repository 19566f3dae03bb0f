#include "platform/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vandrel {

namespace {

std::uint64_t PageSize() {
    static const std::uint64_t page = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<std::uint64_t>(size) : std::uint64_t{4096};
    }();
    return page;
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

void MappedView::Unmap() noexcept {
    if (base_ != nullptr) {
        const int saved = errno;
        ::munmap(base_, mapped_);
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
    if (::fstat(file.Descriptor(), &st) != 0) {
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
    const int fd = ::fcntl(file.Descriptor(), F_DUPFD_CLOEXEC, 0);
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
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        return MappedView();
    }
    if (st.st_size < 0 || offset + length > static_cast<std::uint64_t>(st.st_size)) {
        errno = ESTALE;
        return MappedView();
    }
    const std::uint64_t base_offset = offset - offset % PageSize();
    const std::size_t lead = static_cast<std::size_t>(offset - base_offset);
    const std::size_t mapped = lead + length;
    // The caller copies the bytes out at once, so fault them all in with one call.
    void* base = ::mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_,
                        static_cast<off_t>(base_offset));
    if (base == MAP_FAILED) {
        return MappedView();
    }
    return MappedView(base, mapped, static_cast<const char*>(base) + lead, length);
}

void FileMapping::Close() noexcept {
    if (fd_ >= 0) {
        const int saved = errno;
        ::close(std::exchange(fd_, -1));
        errno = saved;
    }
    size_ = 0;
}

}  // namespace vandrel
