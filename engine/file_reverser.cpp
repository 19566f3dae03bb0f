#include "engine/file_reverser.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/file_mapping.h"

using vandrel::File;
using vandrel::FileMapping;
using vandrel::MappedView;

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr char kNoticeFormat[] = "\r\n[lines skipped - output limited to %d lines]\r\n";

std::uintptr_t Address(const char* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

}  // namespace

const char* ReverseErrorText(ReverseError error) {
    switch (error) {
        case ReverseError::kNone:
            return "no error";
        case ReverseError::kBadArgument:
            return "missing path";
        case ReverseError::kPathTooLong:
            return "path too long";
        case ReverseError::kSourceAccess:
            return "source not readable";
        case ReverseError::kDestExists:
            return "destination exists";
        case ReverseError::kSourceOpen:
            return "source cannot be opened";
        case ReverseError::kDestCreate:
            return "destination cannot be created";
        case ReverseError::kSourceSize:
            return "source size unknown";
        case ReverseError::kEmptySource:
            return "source is empty";
        case ReverseError::kMapping:
            return "source cannot be mapped";
        case ReverseError::kView:
            return "source view cannot be mapped";
        case ReverseError::kRecordTooLong:
            return "record longer than the chunk size allows";
        case ReverseError::kWrite:
            return "destination write failed";
    }
    return "unknown error";
}

CFileReverser::CFileReverser(std::int32_t chunkSize)
    : WorkBuffer(nullptr),
      CarryBuffer(nullptr),
      ChunkSize(chunkSize > 0 ? chunkSize : kDefaultChunkSize),
      NextLine(1),
      NonEmptyWritten(0),
      output_(nullptr) {
    std::memset(SourcePath, 0, sizeof SourcePath);
    std::memset(DestPath, 0, sizeof DestPath);
    const std::size_t c = static_cast<std::size_t>(ChunkSize);
    // Taken in unique_ptrs first so that a failed later allocation frees the earlier ones.
    std::unique_ptr<char[]> work(new char[2 * c + 2048]);
    std::unique_ptr<char[]> carry(new char[c + 1024]);
    std::unique_ptr<char[]> output(new char[kOutputBufferSize]);
    std::memset(work.get(), 0, c);
    std::memset(carry.get(), 0, c);
    WorkBuffer = work.release();
    CarryBuffer = carry.release();
    output_ = output.release();
}

CFileReverser::~CFileReverser() {
    delete[] WorkBuffer;
    delete[] CarryBuffer;
    delete[] output_;
    WorkBuffer = nullptr;
    CarryBuffer = nullptr;
    output_ = nullptr;
}

int CFileReverser::ReverseFile(const char* sourcePath, const char* destPath, int failIfExists,
                               std::int32_t limit, const char* delimiter) {
    return Reverse(sourcePath, destPath, failIfExists, limit, delimiter, nullptr);
}

int CFileReverser::ReverseFileTo(const char* sourcePath, File& destination, std::int32_t limit,
                                 const char* delimiter) {
    return Reverse(sourcePath, "-", 0, limit, delimiter, &destination);
}

int CFileReverser::Fail(ReverseError error, ReverseErrorFile file, int err) {
    last_error_ = error;
    last_error_file_ = file;
    last_errno_ = err;
    return 0;
}

int CFileReverser::Reverse(const char* sourcePath, const char* destPath, int failIfExists,
                           std::int32_t limit, const char* delimiter, File* external) {
    last_error_ = ReverseError::kNone;
    last_error_file_ = ReverseErrorFile::kNone;
    last_errno_ = 0;
    output_length_ = 0;
    write_failed_ = false;
    write_errno_ = 0;
    CarryBuffer[0] = '\0';  // nothing carried

    if (delimiter == nullptr || *delimiter == '\0') {
        delimiter = kCrLf;
    }
    if (sourcePath == nullptr || *sourcePath == '\0') {
        return Fail(ReverseError::kBadArgument, ReverseErrorFile::kSource, EINVAL);
    }
    if (destPath == nullptr || *destPath == '\0') {
        return Fail(ReverseError::kBadArgument, ReverseErrorFile::kDestination, EINVAL);
    }
    const std::size_t sourceLength = std::strlen(sourcePath);
    const std::size_t destLength = std::strlen(destPath);
    if (sourceLength >= kMaxPath) {
        return Fail(ReverseError::kPathTooLong, ReverseErrorFile::kSource, ENAMETOOLONG);
    }
    if (destLength >= kMaxPath) {
        return Fail(ReverseError::kPathTooLong, ReverseErrorFile::kDestination, ENAMETOOLONG);
    }
    std::memcpy(SourcePath, sourcePath, sourceLength + 1);
    std::memcpy(DestPath, destPath, destLength + 1);

    if (!CheckAccess(SourcePath, kGenericRead)) {
        return Fail(ReverseError::kSourceAccess, ReverseErrorFile::kSource, errno);
    }
    if (external == nullptr && failIfExists != 0 && CheckAccess(DestPath, kGenericRead)) {
        return Fail(ReverseError::kDestExists, ReverseErrorFile::kDestination, EEXIST);
    }

    NextLine = 1;
    count_saturated_ = false;

    File source = vandrel::OpenSourceFile(SourcePath);
    if (!source) {
        return Fail(ReverseError::kSourceOpen, ReverseErrorFile::kSource, errno);
    }
    File created;
    File* dest = external;
    if (dest == nullptr) {
        // With fail-if-exists the create itself refuses an existing name, so a destination
        // that appeared after the check above (or that exists but is unreadable) is kept too.
        created = vandrel::CreateDestinationFile(DestPath, failIfExists != 0);
        if (!created) {
            const int err = errno;
            source.Close();
            const ReverseError error = failIfExists != 0 && err == EEXIST
                                           ? ReverseError::kDestExists
                                           : ReverseError::kDestCreate;
            return Fail(error, ReverseErrorFile::kDestination, err);
        }
        dest = &created;
    }

    int result;
    std::uint64_t size = 0;
    if (!GetFileSize64(source, size)) {
        result = Fail(ReverseError::kSourceSize, ReverseErrorFile::kSource, errno);
    } else if (size == 0) {
        result = Fail(ReverseError::kEmptySource, ReverseErrorFile::kSource, 0);
    } else {
        result = ReverseWindows(source, size, *dest, limit, delimiter);  // closes the mapping
    }

    // Whatever happened, the records handed out so far reach the destination.
    if (!FlushOutput(*dest) && result != 0) {
        result = Fail(ReverseError::kWrite, ReverseErrorFile::kDestination, write_errno_);
    }
    source.Close();
    if (external == nullptr && !created.Close() && result != 0) {
        // A delayed write error (a full disk on a network file system, say) surfaces here.
        result = Fail(ReverseError::kWrite, ReverseErrorFile::kDestination, errno);
    }
    return result;
}

int CFileReverser::ReverseWindows(const File& source, std::uint64_t size, File& dest,
                                  std::int32_t limit, const char* delimiter) {
    FileMapping mapping = FileMapping::Create(source);
    if (!mapping) {
        return Fail(ReverseError::kMapping, ReverseErrorFile::kSource, errno);
    }
    NonEmptyWritten = 0;

    const std::uint64_t chunk = static_cast<std::uint64_t>(ChunkSize);
    const std::size_t delimiterLength = std::strlen(delimiter);
    // The last chunk: the largest multiple of C strictly below S, so a source whose size is a
    // multiple of C starts with a full chunk.
    std::uint64_t offset = size <= chunk ? 0 : (size - 1) / chunk * chunk;
    std::size_t length = static_cast<std::size_t>(size - offset);

    int result = 1;
    for (;;) {
        const std::uint64_t before = offset;
        {
            MappedView view = mapping.MapView(offset, length);
            if (!view) {
                result = Fail(ReverseError::kView, ReverseErrorFile::kSource, errno);
                break;
            }
            const std::size_t carryLength = std::strlen(CarryBuffer);
            std::memcpy(WorkBuffer, view.Data(), length);
            std::memcpy(WorkBuffer + length, CarryBuffer, carryLength);
            CarryBuffer[0] = '\0';
            view.Unmap();
            length += carryLength;
        }
        // `end` indexes the window's last byte not yet handed out; -1 when none is left.
        std::ptrdiff_t end = static_cast<std::ptrdiff_t>(length) - 1;
        bool stopped = false;
        while (end >= 0) {
            const char* q =
                FindDelimiterBackward(WorkBuffer, WorkBuffer + end, WorkBuffer + end, delimiter);
            if (q == nullptr) {
                break;
            }
            const std::ptrdiff_t at = q - WorkBuffer;
            const std::ptrdiff_t first = at + static_cast<std::ptrdiff_t>(delimiterLength);
            if (!EmitRecord(dest, WorkBuffer + first, end - first + 1, delimiter, delimiterLength,
                            limit)) {
                stopped = true;  // the line limit is reached, or a write failed
                break;
            }
            end = at - 1;
        }
        if (stopped) {
            break;
        }
        if (before == 0) {
            // The source's first record, exempt from the record-length limit; may be empty.
            EmitRecord(dest, WorkBuffer, end + 1, delimiter, delimiterLength, limit);
            break;
        }
        if (end >= 0) {
            const std::ptrdiff_t carried = end + 1;
            if (carried > static_cast<std::ptrdiff_t>(ChunkSize)) {
                result = Fail(ReverseError::kRecordTooLong, ReverseErrorFile::kSource, 0);
                break;
            }
            std::memcpy(CarryBuffer, WorkBuffer, static_cast<std::size_t>(carried));
            std::memset(CarryBuffer + carried, 0, 4);
        }
        offset -= chunk;
        length = static_cast<std::size_t>(chunk);
    }
    mapping.Close();
    return result;
}

const char* CFileReverser::FindDelimiterBackward(const char* begin, const char* bound,
                                                 const char* start, const char* delimiter) {
    if (begin == nullptr || bound == nullptr || start == nullptr ||
        Address(start) < Address(begin)) {
        return nullptr;
    }
    std::size_t span = static_cast<std::size_t>(Address(start) - Address(begin)) + 1;
    if (delimiter == nullptr || *delimiter == '\0') {
        return static_cast<const char*>(::memrchr(begin, '\n', span));
    }
    const char lead = delimiter[0];
    const std::size_t rest = std::strlen(delimiter) - 1;
    for (;;) {
        const char* p = static_cast<const char*>(::memrchr(begin, lead, span));
        if (p == nullptr) {
            return nullptr;
        }
        // The bytes after the first must not lie beyond bound.
        if (rest == 0 ||
            (Address(p) + rest <= Address(bound) && std::memcmp(p + 1, delimiter + 1, rest) == 0)) {
            return p;
        }
        span = static_cast<std::size_t>(p - begin);
        if (span == 0) {
            return nullptr;
        }
    }
}

int CFileReverser::CheckAccess(const char* path, std::uint32_t access) {
    return vandrel::CheckFileAccess(path, (access & kGenericWrite) != 0) ? 1 : 0;
}

int CFileReverser::GetFileSize64(const File& file, std::uint64_t& size) {
    if (!file.IsOpen()) {
        return 0;
    }
    size = 0;
    return file.GetSize(&size) ? 1 : 0;
}

bool CFileReverser::LimitReached(std::int32_t limit) const {
    return limit != 0 && (NextLine > limit || count_saturated_);
}

int CFileReverser::WriteRecord(File& file, const char* first, const char* last,
                               const char* delimiter, std::int32_t limit) {
    if (LimitReached(limit)) {
        return 0;
    }
    if (!file.IsOpen() || first == nullptr || last == nullptr || delimiter == nullptr) {
        return 0;
    }
    // Computed on addresses: last may be first - 1, or anything below it.
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(Address(last) - Address(first)) + 1;
    return EmitRecord(file, first, n, delimiter, std::strlen(delimiter), limit);
}

int CFileReverser::EmitRecord(File& file, const char* first, std::ptrdiff_t n,
                              const char* delimiter, std::size_t delimiterLength,
                              std::int32_t limit) {
    if (LimitReached(limit)) {
        return 0;
    }
    if (write_failed_) {
        return 0;
    }
    if (n < 0) {
        return 1;
    }
    if (n > 0) {
        NonEmptyWritten = 1;
    } else if (NonEmptyWritten == 0) {
        return 1;  // an empty record at the source's end: dropped, not counted
    }
    // Records are text: a NUL byte ends the record.
    std::size_t textLength = static_cast<std::size_t>(n);
    if (const void* nul = std::memchr(first, '\0', textLength)) {
        textLength = static_cast<std::size_t>(static_cast<const char*>(nul) - first);
    }
    if (!Append(file, first, textLength) || !Append(file, delimiter, delimiterLength)) {
        return 0;
    }
    if (NextLine < std::numeric_limits<std::int32_t>::max()) {
        ++NextLine;
    } else {
        count_saturated_ = true;
    }
    if (LimitReached(limit) && std::strcmp(delimiter, kCrLf) == 0) {
        char notice[sizeof kNoticeFormat + 16];
        const int noticeLength = std::snprintf(notice, sizeof notice, kNoticeFormat, limit);
        if (!Append(file, notice, static_cast<std::size_t>(noticeLength))) {
            return 0;
        }
    }
    return 1;
}

bool CFileReverser::Append(File& file, const char* data, std::size_t length) {
    if (write_failed_) {
        return false;
    }
    if (length > kOutputBufferSize - output_length_) {
        if (!FlushOutput(file)) {
            return false;
        }
        if (length > kOutputBufferSize) {
            // Larger than the whole buffer: straight to the file, in order after the flush.
            if (!file.Write(data, length)) {
                write_failed_ = true;
                write_errno_ = errno;
                return false;
            }
            return true;
        }
    }
    std::memcpy(output_ + output_length_, data, length);
    output_length_ += length;
    return true;
}

int CFileReverser::FlushOutput(File& file) {
    if (output_length_ > 0 && !write_failed_) {
        if (!file.Write(output_, output_length_)) {
            write_failed_ = true;
            write_errno_ = errno;
        }
    }
    output_length_ = 0;
    return write_failed_ ? 0 : 1;
}
