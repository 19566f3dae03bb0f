#include "engine/file_reverser.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "engine/delimiter_scan.h"
#include "engine/write_behind.h"
#include "platform/file_mapping.h"
#include "platform/system_calls.h"

using vandrel::File;
using vandrel::FileMapping;

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr char kNoticeFormat[] = "\r\n[lines skipped - output limited to %d lines]\r\n";

std::uintptr_t Address(const char* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// The rightmost p in [begin, start] with *p == delimiter[0] and delimiter[1..length) equal to
// p[1..length), none of those following bytes lying beyond `bound`. `length` >= 1.
const char* SearchBackward(const char* begin, std::uintptr_t bound, const char* start,
                           const char* delimiter, std::size_t length) {
    const char lead = delimiter[0];
    const std::size_t rest = length - 1;
    std::size_t span = static_cast<std::size_t>(Address(start) - Address(begin)) + 1;
    for (;;) {
        const char* p = static_cast<const char*>(::memrchr(begin, lead, span));
        if (p == nullptr) {
            return nullptr;
        }
        if (rest == 0) {
            return p;
        }
        if (Address(p) + rest <= bound) {
            std::size_t k = 1;
            while (k <= rest && p[k] == delimiter[k]) {
                ++k;
            }
            if (k > rest) {
                return p;
            }
        }
        span = static_cast<std::size_t>(p - begin);
        if (span == 0) {
            return nullptr;
        }
    }
}

// Copies a few bytes without the cost of a library call; delimiters are short.
inline void CopySmall(char* to, const char* from, std::size_t length) {
    if (length <= 8) {
        for (std::size_t i = 0; i < length; ++i) {
            to[i] = from[i];
        }
    } else {
        std::memcpy(to, from, length);
    }
}

// Copies a record with its delimiter as one span. Most are shorter than kSpanCopy bytes and
// are moved as exactly kSpanCopy bytes, a fixed run of vector moves instead of a library call:
// the work buffer and the output buffer both keep kSpanCopy bytes of room behind any span
// copied, and the bytes moved past the span, whatever they hold, are overwritten by the next
// record or never written out.
constexpr std::size_t kSpanCopy = 128;

// 32 bytes moved as one value: one vector move each way where the build has 32-byte vectors,
// two or more elsewhere. memcpy to and from the value makes no assumption of alignment.
using Bytes32 = char __attribute__((vector_size(32)));

inline void CopySpan(char* to, const char* from, std::size_t length) {
    if (length <= kSpanCopy) {
        Bytes32 a;
        Bytes32 b;
        Bytes32 c;
        Bytes32 d;
        std::memcpy(&a, from, sizeof a);
        std::memcpy(&b, from + 32, sizeof b);
        std::memcpy(&c, from + 64, sizeof c);
        std::memcpy(&d, from + 96, sizeof d);
        std::memcpy(to, &a, sizeof a);
        std::memcpy(to + 32, &b, sizeof b);
        std::memcpy(to + 64, &c, sizeof c);
        std::memcpy(to + 96, &d, sizeof d);
        static_assert(4 * sizeof(Bytes32) == kSpanCopy, "four vectors make a span copy");
    } else {
        std::memcpy(to, from, length);
    }
}

// Records numbered below this need no limit notice and leave the count unsaturated.
constexpr std::int32_t PlainBelow(std::int32_t limit) {
    return limit == 0  ? std::numeric_limits<std::int32_t>::max()
           : limit > 0 ? limit
                       : std::numeric_limits<std::int32_t>::min();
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
        case ReverseError::kNotRegular:
            return "source is not a regular file";
        case ReverseError::kSourceNoSize:
            return "source reports no size";
        case ReverseError::kMapping:
            return "source cannot be mapped";
        case ReverseError::kView:
            return "source view cannot be mapped";
        case ReverseError::kRecordTooLong:
            return "record longer than the chunk size allows";
        case ReverseError::kWrite:
            return "destination write failed";
        case ReverseError::kSourceChanged:
            return "source changed size while it was being reversed";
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
    std::unique_ptr<char[]> output(new char[kOutputBufferSize + kSpanCopy]);
    std::unique_ptr<std::uint64_t[]> ends(new std::uint64_t[kRecordEndsSize]());
    // The window takes at most 2C bytes; CopySpan may read kSpanCopy bytes past it.
    static_assert(kSpanCopy <= 2048, "the work buffer's spare bytes cover a span copy");
    std::memset(work.get(), 0, c);
    std::memset(carry.get(), 0, c);
    WorkBuffer = work.release();
    CarryBuffer = carry.release();
    output_ = output.release();
    record_ends_ = ends.release();
}

CFileReverser::~CFileReverser() {
    delete[] WorkBuffer;
    delete[] CarryBuffer;
    writer_.reset();  // waits for the writes in flight, which use the buffers
    delete[] output_;
    delete[] record_ends_;
    for (int i = 0; i < in_flight_count_; ++i) {
        const Buffer& buffer = in_flight_[(in_flight_head_ + i) % kSpareBuffers];
        delete[] buffer.data;
        delete[] buffer.ends;
    }
    for (int i = 0; i < spare_count_; ++i) {
        delete[] spares_[i].data;
        delete[] spares_[i].ends;
    }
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

int CFileReverser::ReverseOpenFile(File& source, const char* destPath, int failIfExists,
                                   std::int32_t limit, const char* delimiter) {
    return Reverse("-", destPath, failIfExists, limit, delimiter, nullptr, &source);
}

int CFileReverser::ReverseOpenFileTo(File& source, File& destination, std::int32_t limit,
                                     const char* delimiter) {
    return Reverse("-", "-", 0, limit, delimiter, &destination, &source);
}

int CFileReverser::Fail(ReverseError error, ReverseErrorFile file, int err) {
    last_error_ = error;
    last_error_file_ = file;
    last_errno_ = err;
    return 0;
}

int CFileReverser::Reverse(const char* sourcePath, const char* destPath, int failIfExists,
                           std::int32_t limit, const char* delimiter, File* external,
                           File* openSource) {
    last_error_ = ReverseError::kNone;
    last_error_file_ = ReverseErrorFile::kNone;
    last_errno_ = 0;
    ClearRecordEnds(record_ends_, output_length_);
    output_length_ = 0;
    handed_ = 0;
    whole_ = 0;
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
    // Staged, so that the arguments may be these very members (say, the last operation's
    // paths swapped to reverse its output back).
    char stagedSource[kMaxPath];
    std::memcpy(stagedSource, sourcePath, sourceLength + 1);
    std::memmove(DestPath, destPath, destLength + 1);
    std::memcpy(SourcePath, stagedSource, sourceLength + 1);

    if (openSource == nullptr && !CheckAccess(SourcePath, kGenericRead)) {
        return Fail(ReverseError::kSourceAccess, ReverseErrorFile::kSource, errno);
    }
    if (external == nullptr && failIfExists != 0 && CheckAccess(DestPath, kGenericRead)) {
        return Fail(ReverseError::kDestExists, ReverseErrorFile::kDestination, EEXIST);
    }

    NextLine = 1;
    count_saturated_ = false;

    File opened;
    if (openSource == nullptr) {
        opened = vandrel::OpenSourceFile(SourcePath, open_target_);
        if (!opened) {
            return Fail(ReverseError::kSourceOpen, ReverseErrorFile::kSource, errno);
        }
    } else if (!openSource->IsOpen()) {
        return Fail(ReverseError::kSourceOpen, ReverseErrorFile::kSource, EBADF);
    }
    File& source = openSource != nullptr ? *openSource : opened;
    // The source is checked in full before the destination is touched, so a source that is
    // refused leaves an existing destination as it was.
    std::uint64_t size = 0;
    if (!GetFileSize64(source, size)) {
        return Fail(ReverseError::kSourceSize, ReverseErrorFile::kSource, errno);
    }
    errno = 0;
    if (!source.IsRegular()) {
        if (errno != 0) {
            return Fail(ReverseError::kSourceSize, ReverseErrorFile::kSource, errno);
        }
        // Pipes and devices have no pages to map (and report no size).
        return Fail(ReverseError::kNotRegular, ReverseErrorFile::kSource, ENODEV);
    }
    FileMapping mapping;
    if (size == 0) {
        // Files in /proc and /sys report 0 bytes and still hold some: one byte read tells an
        // empty file from those. (Read moves the file position, which nothing here uses.)
        char probe;
        std::size_t count = 0;
        if (!source.Read(&probe, 1, &count)) {
            return Fail(ReverseError::kSourceSize, ReverseErrorFile::kSource, errno);
        }
        if (count != 0) {
            return Fail(ReverseError::kSourceNoSize, ReverseErrorFile::kSource, 0);
        }
    } else {
        mapping = FileMapping::Create(source);
        if (!mapping) {
            return Fail(ReverseError::kMapping, ReverseErrorFile::kSource, errno);
        }
        if (mapping.Size() < size) {
            return Fail(ReverseError::kSourceChanged, ReverseErrorFile::kSource, ESTALE);
        }
        // A file system may refuse to map a file it lists as regular (sysfs attributes do):
        // one view tried now finds that out before the destination is touched.
        if (!mapping.MapView(0, 1)) {
            return Fail(ReverseError::kView, ReverseErrorFile::kSource, errno);
        }
    }

    File created;
    File* dest = external;
    if (dest == nullptr) {
        // With fail-if-exists the create itself refuses an existing name, so a destination
        // that appeared after the check above (or that exists but is unreadable) is kept too.
        created = vandrel::CreateDestinationFile(DestPath, failIfExists != 0, open_target_);
        if (!created) {
            const int err = errno;
            mapping.Close();
            opened.Close();
            const ReverseError error = failIfExists != 0 && err == EEXIST
                                           ? ReverseError::kDestExists
                                           : ReverseError::kDestCreate;
            return Fail(error, ReverseErrorFile::kDestination, err);
        }
        dest = &created;
    }

    int result;
    if (size == 0) {
        result = Fail(ReverseError::kEmptySource, ReverseErrorFile::kSource, 0);
    } else {
        result = ReverseWindows(mapping, size, *dest, limit, delimiter);
    }

    // Whatever happened, the records handed out so far reach the destination.
    if (!FlushOutput(*dest) && result != 0) {
        result = Fail(ReverseError::kWrite, ReverseErrorFile::kDestination, write_errno_);
    }
    mapping.Close();
    opened.Close();
    if (external == nullptr && !created.Close() && result != 0) {
        // A delayed write error (a full disk on a network file system, say) surfaces here.
        result = Fail(ReverseError::kWrite, ReverseErrorFile::kDestination, errno);
    }
    return result;
}

// The quick split for one layout and one kind of delimiter. Always inlined into SplitRecords,
// so that each of its machine-specific builds holds its own copy.
template <bool kBefore, CFileReverser::Match kMatch>
__attribute__((always_inline)) inline vandrel::SplitRest CFileReverser::SplitQuick(
    File& dest, std::size_t length, const Delimiter& delim, std::int32_t limit) {
    const char* const window = WorkBuffer;
    const std::ptrdiff_t windowLength = static_cast<std::ptrdiff_t>(length);
    const std::ptrdiff_t d = static_cast<std::ptrdiff_t>(delim.length);
    const std::ptrdiff_t anchor = static_cast<std::ptrdiff_t>(delim.anchor);
    const std::int32_t plainBelow = PlainBelow(limit);
    // A delimiter of up to eight bytes is compared as one word, masked to its bytes, wherever
    // eight bytes of the window start at the candidate.
    std::uint64_t word = 0;
    std::uint64_t mask = 0;
    if constexpr (kMatch == Match::kWord) {
        unsigned char ones[8] = {};
        std::memset(ones, 0xFF, static_cast<std::size_t>(d));
        std::memcpy(&word, delim.text, static_cast<std::size_t>(d));
        std::memcpy(&mask, ones, sizeof mask);
    }
    // The output state lives in locals while records are copied: the copies write bytes,
    // which may alias any member, so members would be reloaded after every record. It goes
    // back to the members before any call that uses them, and when this returns.
    char* buffer = output_;
    std::uint64_t* ends = record_ends_;
    std::size_t used = output_length_;
    std::int32_t line = NextLine;
    bool nonEmpty = NonEmptyWritten != 0;
    const auto store = [&] {
        output_length_ = used;
        NextLine = line;
        NonEmptyWritten = nonEmpty ? 1 : 0;
    };
    const auto load = [&] {
        // A full buffer may have been handed to the background write and the other one
        // taken up.
        buffer = output_;
        ends = record_ends_;
        used = output_length_;
        line = NextLine;
        nonEmpty = NonEmptyWritten != 0;
    };

    vandrel::DelimiterScan scan(window, length, delim.text[delim.anchor], scan_path_);
    vandrel::SplitRest rest;
    std::ptrdiff_t end = windowLength - 1;  // the last byte not yet handed out
    std::ptrdiff_t highest = end - d + 1;   // the highest start of an occurrence that fits
    // With the delimiter after the record, the window's top record (whose delimiter lies
    // outside the window) and the empty records before the operation's first non-empty one
    // take the general way; once past them, every record is a span of the window.
    bool settled = kBefore;
    // The stripes from the top down, each one's candidates from its highest, as long as no NUL
    // byte has turned up: below the first one, the general split takes over.
    while (highest >= 0 && scan.NextStripe()) {
        if (scan.SawNul()) {
            // Every byte above `end` belongs to a record handed out or to its delimiter, so the
            // NUL lies in [0, end]: that part is split as a window of its own. Its top record
            // is written with the delimiter's own bytes instead of the occurrence behind it,
            // which are the same.
            store();
            return SplitGeneral(dest, static_cast<std::size_t>(end) + 1, delim, limit);
        }
        const std::ptrdiff_t base = scan.StripeStart() - anchor;
        const std::uint16_t* const positions = scan.Positions();
        const std::ptrdiff_t count = scan.Count();
        if constexpr (kMatch != Match::kBytes) {
            // A stripe whose records can all go without a check on the way: the occurrences of
            // a delimiter that cannot overlap itself never reach into bytes handed out, every
            // candidate lies inside the window with the eight bytes its confirmation reads, no
            // notice falls due and the buffer holds them all (their spans add up to at most
            // end + 1 - the lowest candidate).
            const std::ptrdiff_t low = base + positions[0];
            const std::ptrdiff_t high = base + positions[count - 1];
            if (delim.apart && settled && low >= 0 && high <= highest &&
                (kMatch == Match::kByte || high + 8 <= windowLength) &&
                line + count < static_cast<std::int64_t>(plainBelow) &&
                static_cast<std::size_t>(end + 1 - low) <= kOutputBufferSize - used) {
                for (std::ptrdiff_t k = count; k-- > 0;) {
                    const std::ptrdiff_t p = base + positions[k];
                    if constexpr (kMatch == Match::kWord) {
                        std::uint64_t bytes;
                        std::memcpy(&bytes, window + p, sizeof bytes);
                        if (((bytes ^ word) & mask) != 0) {
                            continue;
                        }
                    }
                    const std::size_t span = static_cast<std::size_t>(end + 1 - p);
                    CopySpan(buffer + used, window + (kBefore ? p : p + d), span);
                    used += span;
                    ends[used >> 6] |= std::uint64_t{1} << (used & 63);
                    ++line;
                    end = p - 1;
                }
                if constexpr (kBefore) {
                    nonEmpty = true;
                }
                highest = end - d + 1;
                continue;
            }
        }
        for (std::ptrdiff_t k = count; k-- > 0;) {
            const std::ptrdiff_t p = base + positions[k];
            // Too low to start an occurrence (p < 0 compares as a huge size), or reaching into
            // bytes already handed out.
            if (static_cast<std::size_t>(p) > static_cast<std::size_t>(highest)) {
                continue;
            }
            if constexpr (kMatch == Match::kWord) {
                if (p + 8 <= windowLength) {
                    std::uint64_t bytes;
                    std::memcpy(&bytes, window + p, sizeof bytes);
                    if (((bytes ^ word) & mask) != 0) {
                        continue;
                    }
                } else if (std::memcmp(window + p, delim.text, static_cast<std::size_t>(d)) != 0) {
                    continue;
                }
            } else if constexpr (kMatch == Match::kBytes) {
                if (std::memcmp(window + p, delim.text, static_cast<std::size_t>(d)) != 0) {
                    continue;
                }
            }
            // The output of a record is a span of the window: the occurrence in front of it
            // and the record (delimiter before), or the record and the occurrence behind it
            // (delimiter after). Without a notice due or a full buffer, that span is all
            // EmitPiece or EmitRecord would write.
            const std::size_t span = static_cast<std::size_t>(end + 1 - p);
            if (settled && line < plainBelow && span <= kOutputBufferSize - used) {
                CopySpan(buffer + used, window + (kBefore ? p : p + d), span);
                used += span;
                ends[used >> 6] |= std::uint64_t{1} << (used & 63);
                ++line;
                if constexpr (kBefore) {
                    nonEmpty = true;
                }
            } else {
                store();
                const std::ptrdiff_t first = p + d;
                const std::ptrdiff_t n = end - first + 1;
                const int handed =
                    kBefore ? EmitPiece(dest, window + first, n, delim, limit, false, true)
                            : EmitRecord(dest, window + first, n, delim, limit, false);
                load();
                if (handed == 0) {
                    // The line limit is reached, or a write failed.
                    rest.stopped = true;
                    rest.end = end;
                    return rest;
                }
                settled = kBefore || nonEmpty;
            }
            end = p - 1;
            highest = p - d;
            if (highest < 0) {
                break;
            }
        }
    }
    store();
    rest.end = end;
    if (end >= 0) {
        // The NUL bytes of the leading part, if any, may lie below the last candidate.
        while (scan.NextStripe()) {
        }
        if (scan.SawNul()) {
            const std::ptrdiff_t at = scan.LowestNulFrom(0);
            rest.nul = at != vandrel::DelimiterScan::kNone && at <= end ? at : -1;
        }
    }
    return rest;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
vandrel::SplitRest
CFileReverser::SplitRecords(File& dest, std::size_t length, const Delimiter& delim,
                            std::int32_t limit) {
    const Match match = delim.length == 1   ? Match::kByte
                        : delim.length <= 8 ? Match::kWord
                                            : Match::kBytes;
    if (layout_ == RecordLayout::kDelimiterBefore) {
        switch (match) {
            case Match::kByte:
                return SplitQuick<true, Match::kByte>(dest, length, delim, limit);
            case Match::kWord:
                return SplitQuick<true, Match::kWord>(dest, length, delim, limit);
            case Match::kBytes:
                break;
        }
        return SplitQuick<true, Match::kBytes>(dest, length, delim, limit);
    }
    switch (match) {
        case Match::kByte:
            return SplitQuick<false, Match::kByte>(dest, length, delim, limit);
        case Match::kWord:
            return SplitQuick<false, Match::kWord>(dest, length, delim, limit);
        case Match::kBytes:
            break;
    }
    return SplitQuick<false, Match::kBytes>(dest, length, delim, limit);
}

int CFileReverser::ReverseWindows(const FileMapping& mapping, std::uint64_t size, File& dest,
                                  std::int32_t limit, const char* delimiter) {
    NonEmptyWritten = 0;

    const std::uint64_t chunk = static_cast<std::uint64_t>(ChunkSize);
    const Delimiter delim(delimiter);
    // The last chunk: the largest multiple of C strictly below S, so a source whose size is a
    // multiple of C starts with a full chunk.
    std::uint64_t offset = size <= chunk ? 0 : (size - 1) / chunk * chunk;
    std::size_t length = static_cast<std::size_t>(size - offset);

    int result = 1;
    for (;;) {
        const std::uint64_t before = offset;
        {
            // One view, mapped, copied and unmapped. ESTALE: the source shrank under it.
            if (!mapping.CopyOut(offset, length, WorkBuffer)) {
                const int err = errno;
                result = Fail(err == ESTALE ? ReverseError::kSourceChanged : ReverseError::kView,
                              ReverseErrorFile::kSource, err);
                break;
            }
            const std::size_t carryLength = std::strlen(CarryBuffer);
            std::memcpy(WorkBuffer + length, CarryBuffer, carryLength);
            CarryBuffer[0] = '\0';
            length += carryLength;
        }
        // One pass over the window finds the delimiter's candidates and its NUL bytes, and
        // hands out each record as the scan reaches the occurrence in front of it.
        const vandrel::SplitRest rest = SplitRecords(dest, length, delim, limit);
        // `end` indexes the last byte of the part in front of the lowest occurrence; -1 when
        // there is none.
        const std::ptrdiff_t end = rest.end;
        const bool mayHoldNul = rest.nul >= 0;
        const bool beforeLayout = layout_ == RecordLayout::kDelimiterBefore;
        // With its records written the run is done, whatever lies in front of them: the line
        // limit wins over the record-length limit below.
        if (rest.stopped || LimitReached(limit)) {
            break;
        }
        if (before == 0) {
            // The source's first record, exempt from the record-length limit; may be empty.
            if (beforeLayout) {
                EmitPiece(dest, WorkBuffer, end + 1, delim, limit, mayHoldNul, false);
            } else {
                EmitRecord(dest, WorkBuffer, end + 1, delim, limit, mayHoldNul);
            }
            if (progress_ != nullptr) {
                progress_(progress_context_, size, size);
            }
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
        if (progress_ != nullptr) {
            progress_(progress_context_, size - before, size);
        }
        offset -= chunk;
        length = static_cast<std::size_t>(chunk);
    }
    return result;
}

vandrel::SplitRest CFileReverser::SplitGeneral(File& dest, std::size_t length,
                                               const Delimiter& delim, std::int32_t limit) {
    const std::ptrdiff_t windowLength = static_cast<std::ptrdiff_t>(length);
    const std::ptrdiff_t delimiterLength = static_cast<std::ptrdiff_t>(delim.length);
    const bool beforeLayout = layout_ == RecordLayout::kDelimiterBefore;
    const std::int32_t plainBelow = PlainBelow(limit);
    const vandrel::DelimiterKey key{delim.text, delim.length, delim.anchor};
    return vandrel::SplitWindow(
        WorkBuffer, length, key, scan_path_,
        [this, &dest, &delim, limit, plainBelow, windowLength, beforeLayout, delimiterLength](
            std::ptrdiff_t first, std::ptrdiff_t n, std::ptrdiff_t nul) {
            const bool mayHoldNul = nul >= 0;
            const std::size_t span = static_cast<std::size_t>(n) + delim.length;
            if (!mayHoldNul && NextLine < plainBelow &&
                span <= kOutputBufferSize - output_length_) {
                if (beforeLayout) {
                    CopySpan(output_ + output_length_, WorkBuffer + first - delimiterLength, span);
                } else if (first + n < windowLength && (n > 0 || NonEmptyWritten != 0)) {
                    CopySpan(output_ + output_length_, WorkBuffer + first, span);
                } else {
                    return EmitRecord(dest, WorkBuffer + first, n, delim, limit, false) != 0;
                }
                output_length_ += span;
                MarkRecordEnd();
                NonEmptyWritten = 1;
                ++NextLine;
                return true;
            }
            if (beforeLayout) {
                return EmitPiece(dest, WorkBuffer + first, n, delim, limit, mayHoldNul, true) != 0;
            }
            // The line limit is reached, or a write failed, when this gives 0.
            return EmitRecord(dest, WorkBuffer + first, n, delim, limit, mayHoldNul) != 0;
        });
}

const char* CFileReverser::FindDelimiterBackward(const char* begin, const char* bound,
                                                 const char* start, const char* delimiter) {
    if (begin == nullptr || bound == nullptr || start == nullptr ||
        Address(start) < Address(begin)) {
        return nullptr;
    }
    if (delimiter == nullptr || *delimiter == '\0') {
        return SearchBackward(begin, Address(bound), start, "\n", 1);
    }
    return SearchBackward(begin, Address(bound), start, delimiter, std::strlen(delimiter));
}

CFileReverser::Delimiter::Delimiter(const char* delimiter)
    : text(delimiter),
      length(std::strlen(delimiter)),
      anchor(vandrel::RarestByteIndex(delimiter, length)),
      crlf(std::strcmp(delimiter, kCrLf) == 0),
      apart(length <= 8) {
    for (std::size_t k = 1; apart && k < length; ++k) {
        apart = std::memcmp(delimiter, delimiter + length - k, k) != 0;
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
    const Delimiter delim(delimiter);
    return EmitRecord(file, first, n, delim, limit, /*mayHoldNul=*/true);
}

int CFileReverser::EmitRecord(File& file, const char* first, std::ptrdiff_t n,
                              const Delimiter& delimiter, std::int32_t limit, bool mayHoldNul) {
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
    if (mayHoldNul) {
        if (const void* nul = std::memchr(first, '\0', textLength)) {
            textLength = static_cast<std::size_t>(static_cast<const char*>(nul) - first);
        }
    }
    const std::size_t needed = textLength + delimiter.length;
    if (needed <= kOutputBufferSize - output_length_) {
        char* to = output_ + output_length_;
        std::memcpy(to, first, textLength);
        CopySmall(to + textLength, delimiter.text, delimiter.length);
        output_length_ += needed;
    } else if (!Append(file, first, textLength) ||
               !Append(file, delimiter.text, delimiter.length)) {
        return 0;
    }
    return CountRecord(file, delimiter, limit);
}

int CFileReverser::EmitPiece(File& file, const char* first, std::ptrdiff_t n,
                             const Delimiter& delimiter, std::int32_t limit, bool mayHoldNul,
                             bool delimited) {
    if (LimitReached(limit)) {
        return 0;
    }
    if (write_failed_) {
        return 0;
    }
    if (!delimited && n <= 0) {
        return 1;  // an empty first record: nothing to write, nothing to count
    }
    std::size_t textLength = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (mayHoldNul) {
        if (const void* nul = std::memchr(first, '\0', textLength)) {
            textLength = static_cast<std::size_t>(static_cast<const char*>(nul) - first);
        }
    }
    const std::size_t lead = delimited ? delimiter.length : 0;
    if (lead + textLength <= kOutputBufferSize - output_length_) {
        char* to = output_ + output_length_;
        CopySmall(to, delimiter.text, lead);
        std::memcpy(to + lead, first, textLength);
        output_length_ += lead + textLength;
    } else if (!Append(file, delimiter.text, lead) || !Append(file, first, textLength)) {
        return 0;
    }
    NonEmptyWritten = 1;
    return CountRecord(file, delimiter, limit);
}

int CFileReverser::CountRecord(File& file, const Delimiter& delimiter, std::int32_t limit) {
    MarkRecordEnd();
    if (NextLine < std::numeric_limits<std::int32_t>::max()) {
        ++NextLine;
    } else {
        count_saturated_ = true;
    }
    if (delimiter.crlf && LimitReached(limit)) {
        char notice[sizeof kNoticeFormat + 16];
        const int noticeLength = std::snprintf(notice, sizeof notice, kNoticeFormat, limit);
        if (!Append(file, notice, static_cast<std::size_t>(noticeLength))) {
            return 0;
        }
        MarkRecordEnd();
    }
    return 1;
}

bool CFileReverser::Append(File& file, const char* data, std::size_t length) {
    if (write_failed_) {
        return false;
    }
    if (length > kOutputBufferSize - output_length_) {
        if (length > kOutputBufferSize) {
            // Larger than the whole buffer: straight to the file, in order after everything
            // buffered before. No record ends inside these bytes.
            if (!FlushOutput(file)) {
                return false;
            }
            std::size_t accepted = 0;
            if (!file.Write(data, length, &accepted)) {
                WriteFailed(file, accepted, whole_);
                return false;
            }
            handed_ += length;
            return true;
        }
        if (!HandOffOutput(file)) {
            return false;
        }
    }
    std::memcpy(output_ + output_length_, data, length);
    output_length_ += length;
    return true;
}

int CFileReverser::FlushOutput(File& file) {
    HandOffOutput(file);
    CompleteWrite(file);
    return write_failed_ ? 0 : 1;
}

bool CFileReverser::HandOffOutput(File& file) {
    if (write_failed_) {
        return DropOutput();
    }
    if (output_length_ == 0) {
        return true;
    }
    // The background write pays off once the output has grown past a few buffers; for less,
    // starting it costs more than it saves. (A write in flight means the output had grown past
    // the threshold already.)
    if ((in_flight_count_ > 0 || handed_ >= background_after_) && MakeSpareBuffers()) {
        // The buffer to fill next: a spare one, or else the oldest in flight once written.
        if (spare_count_ == 0) {
            SettleOldestWrite(file);
        }
        if (write_failed_) {
            return DropOutput();
        }
        if (writer_->Start(file, output_, output_length_)) {
            in_flight_[(in_flight_head_ + in_flight_count_) % kSpareBuffers] = {
                output_, record_ends_, output_length_};
            ++in_flight_count_;
            --spare_count_;
            output_ = spares_[spare_count_].data;
            record_ends_ = spares_[spare_count_].ends;
            output_length_ = 0;
            return true;
        }
    }
    // On this thread, after everything in flight.
    if (!CompleteWrite(file)) {
        return DropOutput();
    }
    std::size_t accepted = 0;
    const bool written = file.Write(output_, output_length_, &accepted);
    Settle(file, written, accepted, errno, record_ends_, output_length_);
    output_length_ = 0;
    return written;
}

bool CFileReverser::DropOutput() {
    ClearRecordEnds(record_ends_, output_length_);
    output_length_ = 0;
    return false;
}

bool CFileReverser::MakeSpareBuffers() {
    if (writer_ != nullptr) {
        return true;
    }
    // Without the memory the writes simply stay on this thread.
    std::unique_ptr<vandrel::WriteBehind> writer;
    Buffer made[kSpareBuffers] = {};
    try {
        for (Buffer& buffer : made) {
            buffer.data = new char[kOutputBufferSize + kSpanCopy];
            buffer.ends = new std::uint64_t[kRecordEndsSize]();
        }
        writer = std::make_unique<vandrel::WriteBehind>();
    } catch (const std::bad_alloc&) {
        for (Buffer& buffer : made) {
            delete[] buffer.data;
            delete[] buffer.ends;
        }
        return false;
    }
    for (int i = 0; i < kSpareBuffers; ++i) {
        spares_[i] = made[i];
    }
    spare_count_ = kSpareBuffers;
    writer_ = std::move(writer);
    return true;
}

void CFileReverser::SettleOldestWrite(File& file) {
    const vandrel::WriteBehind::Outcome done = writer_->Wait();
    const Buffer written = in_flight_[in_flight_head_];
    in_flight_head_ = (in_flight_head_ + 1) % kSpareBuffers;
    --in_flight_count_;
    // A write cancelled behind a failed one has nothing to settle: the failure came first.
    if (done.ok || !write_failed_) {
        Settle(file, done.ok, done.accepted, done.error, written.ends, written.length);
    } else {
        ClearRecordEnds(written.ends, written.length);
    }
    spares_[spare_count_++] = {written.data, written.ends, 0};
}

bool CFileReverser::CompleteWrite(File& file) {
    while (in_flight_count_ > 0) {
        SettleOldestWrite(file);
    }
    return !write_failed_;
}

void CFileReverser::Settle(File& file, bool written, std::size_t accepted, int error,
                           std::uint64_t* ends, std::size_t length) {
    if (!written) {
        errno = error;
        const std::size_t end = LastRecordEnd(ends, accepted);
        WriteFailed(file, accepted, end > 0 ? handed_ + end : whole_);
    } else {
        const std::size_t end = LastRecordEnd(ends, length);
        if (end > 0) {
            whole_ = handed_ + end;
        }
        handed_ += length;
    }
    ClearRecordEnds(ends, length);
}

void CFileReverser::MarkRecordEnd() {
    if (output_length_ == 0) {
        whole_ = handed_;  // the record's last bytes went straight to the file
        return;
    }
    record_ends_[output_length_ >> 6] |= std::uint64_t{1} << (output_length_ & 63);
}

std::size_t CFileReverser::LastRecordEnd(const std::uint64_t* ends, std::size_t upTo) {
    std::size_t i = upTo >> 6;
    // Positions i * 64 .. upTo.
    std::uint64_t word = ends[i] & (~std::uint64_t{0} >> (63 - (upTo & 63)));
    for (;;) {
        if (word != 0) {
            return i * 64 + static_cast<std::size_t>(std::bit_width(word)) - 1;
        }
        if (i == 0) {
            return 0;
        }
        word = ends[--i];
    }
}

void CFileReverser::ClearRecordEnds(std::uint64_t* ends, std::size_t upTo) {
    std::memset(ends, 0, ((upTo >> 6) + 1) * sizeof *ends);
}

void CFileReverser::WriteFailed(File& file, std::size_t accepted, std::uint64_t wholeEnd) {
    write_failed_ = true;
    write_errno_ = errno;
    // The file holds the bytes up to handed_ + accepted; cutting off those behind the last
    // whole record keeps the promise that it holds whole records only. Pipes and devices
    // cannot be cut: what they took is gone.
    const std::uint64_t excess = handed_ + accepted - wholeEnd;
    std::uint64_t position = 0;
    if (excess > 0 && file.IsRegular() && file.Tell(&position) && position >= excess) {
        file.Truncate(position - excess);
    }
    errno = write_errno_;
}
