#include "engine/file_reverser.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "engine/delimiter_scan.h"
#include "engine/record_output.h"
#include "platform/file_mapping.h"

namespace vandrel {

using Status = RecordOutput::Status;

namespace {

constexpr char kCrLf[] = "\r\n";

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

// The delimiter of a C-string entry point: null or empty means CR LF.
std::string_view DelimiterOf(const char* delimiter) {
    return delimiter == nullptr || *delimiter == '\0' ? std::string_view(kCrLf)
                                                      : std::string_view(delimiter);
}

// The delimiter of a length-counted entry point: empty means CR LF.
std::string_view DelimiterOf(std::string_view delimiter) {
    return delimiter.empty() ? std::string_view(kCrLf) : delimiter;
}

// Makes `buffer` hold at least `need` bytes, keeping a larger one. The bytes are not
// initialised: every one is written before it is read.
void Reserve(char*& buffer, std::size_t& capacity, std::size_t need) {
    if (capacity >= need) {
        return;
    }
    char* made = new char[need];
    delete[] buffer;
    buffer = made;
    capacity = need;
}

}  // namespace

// The delimiter of an operation, measured once.
struct CFileReverser::Delimiter {
    explicit Delimiter(std::string_view delimiter)
        : text(delimiter.data()),
          length(delimiter.size()),
          anchor(RarestByteIndex(text, length)),
          apart(length <= 8) {
        for (std::size_t k = 1; apart && k < length; ++k) {
            apart = std::memcmp(text, text + length - k, k) != 0;
        }
    }
    const char* text;
    std::size_t length;
    std::size_t anchor;  // index of the byte the window search looks for: its rarest
    // No two occurrences can overlap: no proper prefix of up to eight bytes is also a suffix.
    // Taken as false for longer delimiters, without looking.
    bool apart;
};

// The source of an operation while it runs.
struct CFileReverser::Source {
    File opened;           // the file opened by path, if any
    File* file = nullptr;  // the file read: `opened` or the caller's
    std::uint64_t size = 0;
    FileMapping mapping;  // none for an empty source
};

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

CFileReverser::CFileReverser(std::int32_t chunk_size)
    : WorkBuffer(nullptr),
      CarryBuffer(nullptr),
      ChunkSize(chunk_size > 0 ? chunk_size : kDefaultChunkSize),
      NextLine(1),
      NonEmptyWritten(0) {
    std::memset(SourcePath, 0, sizeof SourcePath);
    std::memset(DestPath, 0, sizeof DestPath);
}

CFileReverser::~CFileReverser() {
    delete[] WorkBuffer;
    delete[] CarryBuffer;
    WorkBuffer = nullptr;
    CarryBuffer = nullptr;
}

int CFileReverser::ReverseFile(const char* source_path, const char* dest_path, int fail_if_exists,
                               std::int32_t limit, const char* delimiter) {
    return Reverse(source_path, dest_path, fail_if_exists, limit, DelimiterOf(delimiter), nullptr);
}

int CFileReverser::ReverseFileTo(const char* source_path, File& destination, std::int32_t limit,
                                 const char* delimiter) {
    return Reverse(source_path, "-", 0, limit, DelimiterOf(delimiter), &destination);
}

int CFileReverser::ReverseOpenFile(File& source, const char* dest_path, int fail_if_exists,
                                   std::int32_t limit, const char* delimiter) {
    return Reverse("-", dest_path, fail_if_exists, limit, DelimiterOf(delimiter), nullptr, &source);
}

int CFileReverser::ReverseOpenFileTo(File& source, File& destination, std::int32_t limit,
                                     const char* delimiter) {
    return Reverse("-", "-", 0, limit, DelimiterOf(delimiter), &destination, &source);
}

int CFileReverser::ReverseFile(const char* source_path, const char* dest_path, int fail_if_exists,
                               std::int32_t limit, std::string_view delimiter) {
    return Reverse(source_path, dest_path, fail_if_exists, limit, DelimiterOf(delimiter), nullptr);
}

int CFileReverser::ReverseFileTo(const char* source_path, File& destination, std::int32_t limit,
                                 std::string_view delimiter) {
    return Reverse(source_path, "-", 0, limit, DelimiterOf(delimiter), &destination);
}

int CFileReverser::ReverseOpenFile(File& source, const char* dest_path, int fail_if_exists,
                                   std::int32_t limit, std::string_view delimiter) {
    return Reverse("-", dest_path, fail_if_exists, limit, DelimiterOf(delimiter), nullptr, &source);
}

int CFileReverser::ReverseOpenFileTo(File& source, File& destination, std::int32_t limit,
                                     std::string_view delimiter) {
    return Reverse("-", "-", 0, limit, DelimiterOf(delimiter), &destination, &source);
}

int CFileReverser::Fail(ReverseError error, ReverseErrorFile file, int err) {
    last_error_ = error;
    last_error_file_ = file;
    last_errno_ = err;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The operation: checks, opening, mapping, the window loop, finishing.

int CFileReverser::Reverse(const char* source_path, const char* dest_path, int fail_if_exists,
                           std::int32_t limit, std::string_view delimiter, File* external,
                           File* open_source) {
    BeginOperation();
    if (!CheckArguments(source_path, dest_path, fail_if_exists, external, open_source)) {
        return 0;
    }
    Source source;
    if (!OpenSource(open_source, source) || !MapSource(source)) {
        return 0;
    }
    // The buffers are sized before the destination is touched: without the memory
    // (std::bad_alloc) an existing destination is left as it was.
    SizeBuffers(source.size, delimiter.size());
    // The first window is read now, so that a source whose views cannot be mapped (or that
    // shrank already) is refused before the destination is touched.
    const std::uint64_t offset = LastChunk(source.size);
    std::size_t length = static_cast<std::size_t>(source.size - offset);
    if (source.size > 0 && !ReadWindow(source.mapping, offset, length)) {
        return 0;
    }
    File created;
    File* dest = external;
    if (!OpenDestination(fail_if_exists, source, created, dest)) {
        return 0;
    }
    const Delimiter delim(delimiter);
    output_.Use(*dest, limit, delimiter == kCrLf && layout_ != RecordLayout::kSeparator);
    policy_.Start(layout_, false);
    const int result = source.size == 0
                           ? Fail(ReverseError::kEmptySource, ReverseErrorFile::kSource, 0)
                           : ReverseWindows(source.mapping, source.size, delim, offset, length);
    return Finish(result, source, created, external != nullptr);
}

void CFileReverser::BeginOperation() {
    last_error_ = ReverseError::kNone;
    last_error_file_ = ReverseErrorFile::kNone;
    last_errno_ = 0;
    output_.Reset();
    NextLine = 1;
    NonEmptyWritten = 0;
    carry_length_ = 0;
    pending_ = false;
}

bool CFileReverser::CheckArguments(const char* source_path, const char* dest_path,
                                   int fail_if_exists, const File* external,
                                   const File* open_source) {
    if (source_path == nullptr || *source_path == '\0') {
        return Fail(ReverseError::kBadArgument, ReverseErrorFile::kSource, EINVAL);
    }
    if (dest_path == nullptr || *dest_path == '\0') {
        return Fail(ReverseError::kBadArgument, ReverseErrorFile::kDestination, EINVAL);
    }
    const std::size_t source_length = std::strlen(source_path);
    const std::size_t dest_length = std::strlen(dest_path);
    if (source_length >= kMaxPath) {
        return Fail(ReverseError::kPathTooLong, ReverseErrorFile::kSource, ENAMETOOLONG);
    }
    if (dest_length >= kMaxPath) {
        return Fail(ReverseError::kPathTooLong, ReverseErrorFile::kDestination, ENAMETOOLONG);
    }
    // Staged, so that the arguments may be these very members (say, the last operation's
    // paths swapped to reverse its output back).
    char staged_source[kMaxPath];
    std::memcpy(staged_source, source_path, source_length + 1);
    std::memmove(DestPath, dest_path, dest_length + 1);
    std::memcpy(SourcePath, staged_source, source_length + 1);

    if (open_source == nullptr && !CheckAccess(SourcePath, kGenericRead)) {
        return Fail(ReverseError::kSourceAccess, ReverseErrorFile::kSource, errno);
    }
    if (external == nullptr && fail_if_exists != 0 && CheckAccess(DestPath, kGenericRead)) {
        return Fail(ReverseError::kDestExists, ReverseErrorFile::kDestination, EEXIST);
    }
    return true;
}

// Opens the source and checks it in full before the destination is touched, so a source that
// is refused leaves an existing destination as it was.
bool CFileReverser::OpenSource(File* open_source, Source& source) {
    if (open_source == nullptr) {
        source.opened = OpenSourceFile(SourcePath, open_target_);
        if (!source.opened) {
            return Fail(ReverseError::kSourceOpen, ReverseErrorFile::kSource, errno);
        }
    } else if (!open_source->IsOpen()) {
        return Fail(ReverseError::kSourceOpen, ReverseErrorFile::kSource, EBADF);
    }
    source.file = open_source != nullptr ? open_source : &source.opened;
    if (!GetFileSize64(*source.file, source.size)) {
        return Fail(ReverseError::kSourceSize, ReverseErrorFile::kSource, errno);
    }
    errno = 0;
    if (!source.file->IsRegular()) {
        if (errno != 0) {
            return Fail(ReverseError::kSourceSize, ReverseErrorFile::kSource, errno);
        }
        // Pipes and devices have no pages to map (and report no size).
        return Fail(ReverseError::kNotRegular, ReverseErrorFile::kSource, ENODEV);
    }
    return true;
}

bool CFileReverser::MapSource(Source& source) {
    if (source.size == 0) {
        // Files in /proc and /sys report 0 bytes and still hold some: one byte read tells an
        // empty file from those. (Read moves the file position, which nothing here uses.)
        char probe;
        std::size_t count = 0;
        if (!source.file->Read(&probe, 1, &count)) {
            return Fail(ReverseError::kSourceSize, ReverseErrorFile::kSource, errno);
        }
        if (count != 0) {
            return Fail(ReverseError::kSourceNoSize, ReverseErrorFile::kSource, 0);
        }
        return true;
    }
    source.mapping = FileMapping::Create(*source.file);
    if (!source.mapping) {
        return Fail(ReverseError::kMapping, ReverseErrorFile::kSource, errno);
    }
    if (source.mapping.Size() < source.size) {
        return Fail(ReverseError::kSourceChanged, ReverseErrorFile::kSource, ESTALE);
    }
    // A file system may refuse to map a file it lists as regular (sysfs attributes do): the
    // first window is read before the destination is touched, which finds that out.
    return true;
}

// The buffers fit the source: a window is a stretch of the source, of at most a chunk and
// the carried bytes, and the output buffer need not outgrow the output expected.
void CFileReverser::SizeBuffers(std::uint64_t size, std::size_t delimiter_length) {
    if (size == 0) {
        return;
    }
    const std::uint64_t c = static_cast<std::uint64_t>(ChunkSize);
    const std::uint64_t carry = unbounded_ ? std::max<std::uint64_t>(c, delimiter_length - 1) : c;
    Reserve(WorkBuffer, work_capacity_, static_cast<std::size_t>(std::min(size, c + carry)) + 2048);
    Reserve(CarryBuffer, carry_capacity_, static_cast<std::size_t>(std::min(size, carry)) + 1024);
    // Each record with a delimiter, one of them added, and the limit notice.
    output_.Reserve(size + delimiter_length + 64);
    // The window takes at most its capacity less 2,048; a span copy reads kSpanCopy bytes
    // past a record's end.
    static_assert(kSpanCopy <= 2048, "the work buffer's spare bytes cover a span copy");
}

bool CFileReverser::OpenDestination(int fail_if_exists, Source& source, File& created,
                                    File*& dest) {
    if (dest != nullptr) {
        return true;
    }
    // With fail-if-exists the create itself refuses an existing name, so a destination that
    // appeared after the check (or that exists but is unreadable) is kept too.
    created = CreateDestinationFile(DestPath, fail_if_exists != 0, open_target_);
    if (!created) {
        const int err = errno;
        source.mapping.Close();
        source.opened.Close();
        const ReverseError error = fail_if_exists != 0 && err == EEXIST ? ReverseError::kDestExists
                                                                        : ReverseError::kDestCreate;
        return Fail(error, ReverseErrorFile::kDestination, err);
    }
    dest = &created;
    return true;
}

// Whatever happened, the records handed out so far reach the destination, and every file
// the operation opened is closed.
int CFileReverser::Finish(int result, Source& source, File& created, bool external) {
    if (!output_.Flush() && result != 0) {
        result = Fail(ReverseError::kWrite, ReverseErrorFile::kDestination, output_.Errno());
    }
    NextLine = output_.NextLine();
    NonEmptyWritten = policy_.NonEmpty() || NextLine > 1 ? 1 : 0;
    source.mapping.Close();
    source.opened.Close();
    if (!external && !created.Close() && result != 0) {
        // A delayed write error (a full disk on a network file system, say) surfaces here.
        result = Fail(ReverseError::kWrite, ReverseErrorFile::kDestination, errno);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// The scan of one window (defined before its first use: it has a build per processor).

// A delimiter as the quick split confirms its candidates: up to eight bytes are compared as
// one word, masked to the delimiter's bytes, wherever eight bytes of the window start at the
// candidate.
struct CFileReverser::QuickKey {
    explicit QuickKey(const Delimiter& delim)
        : text(delim.text), d(static_cast<std::ptrdiff_t>(delim.length)), apart(delim.apart) {
        if (delim.length <= 8) {
            unsigned char ones[8] = {};
            std::memset(ones, 0xFF, delim.length);
            std::memcpy(&word, delim.text, delim.length);
            std::memcpy(&mask, ones, sizeof mask);
        }
    }
    const char* text;
    std::ptrdiff_t d;
    bool apart;
    std::uint64_t word = 0;
    std::uint64_t mask = 0;
};

// Whether the delimiter occurs at window[p], which holds its first byte's candidate (every
// byte when the delimiter has one) and lies at least d bytes below the window's end.
template <CFileReverser::Match kMatch>
__attribute__((always_inline)) inline bool CFileReverser::Confirm(const char* window,
                                                                  std::ptrdiff_t length,
                                                                  std::ptrdiff_t p,
                                                                  const QuickKey& key) {
    if constexpr (kMatch == Match::kByte) {
        return true;
    } else if constexpr (kMatch == Match::kWord) {
        if (p + 8 <= length) {
            std::uint64_t bytes;
            std::memcpy(&bytes, window + p, sizeof bytes);
            return ((bytes ^ key.word) & key.mask) == 0;
        }
    }
    return std::memcmp(window + p, key.text, static_cast<std::size_t>(key.d)) == 0;
}

// Hands out every record of a stripe whose records can all go without a check on the way: the
// occurrences of a delimiter that cannot overlap itself never reach into bytes handed out,
// every candidate lies inside the window with the eight bytes its confirmation reads, no
// notice falls due and the buffer holds them all (their spans add up to at most end + 1 - the
// lowest candidate). False, with nothing done, for any other stripe.
template <bool kBefore, CFileReverser::Match kMatch>
__attribute__((always_inline)) inline bool CFileReverser::TakeStripe(
    RecordOutput::Cursor& out, const char* window, std::ptrdiff_t length, std::ptrdiff_t base,
    const std::uint16_t* positions, std::ptrdiff_t count, const QuickKey& key,
    std::int32_t plain_below, std::ptrdiff_t& end) {
    if constexpr (kMatch == Match::kBytes) {
        return false;
    }
    const std::ptrdiff_t low = base + positions[0];
    const std::ptrdiff_t high = base + positions[count - 1];
    if (!key.apart || low < 0 || high > end - key.d + 1 ||
        (kMatch == Match::kWord && high + 8 > length) ||
        out.line + count >= static_cast<std::int64_t>(plain_below) ||
        !out.Fits(static_cast<std::size_t>(end + 1 - low))) {
        return false;
    }
    for (std::ptrdiff_t k = count; k-- > 0;) {
        const std::ptrdiff_t p = base + positions[k];
        // Eight bytes lie inside the window from every candidate here: the word compare needs
        // no fallback, and so no call, which would cost the loop its registers.
        std::uint64_t bytes = 0;
        if constexpr (kMatch == Match::kWord) {
            std::memcpy(&bytes, window + p, sizeof bytes);
        }
        if (kMatch == Match::kByte || ((bytes ^ key.word) & key.mask) == 0) {
            out.Put(window + (kBefore ? p : p + key.d), static_cast<std::size_t>(end + 1 - p));
            end = p - 1;
        }
    }
    return true;
}

// The quick split for one layout and one kind of delimiter. Always inlined into SplitRecords,
// so that each of its machine-specific builds holds its own copy.
template <bool kBefore, CFileReverser::Match kMatch>
__attribute__((always_inline)) inline CFileReverser::Split CFileReverser::SplitQuick(
    std::size_t length, const Delimiter& delim) {
    const char* const window = WorkBuffer;
    const std::ptrdiff_t window_length = static_cast<std::ptrdiff_t>(length);
    const QuickKey key(delim);
    const std::ptrdiff_t d = key.d;
    const std::int32_t plain_below = output_.PlainBelow();
    // The output state stays in this local while records are copied; it goes back to the
    // output before any other call on it, and when this returns.
    RecordOutput::Cursor out = output_.Take();
    DelimiterScan scan(window, length, delim.text[delim.anchor], scan_path_);
    std::ptrdiff_t end = window_length - 1;  // the last byte not yet handed out
    std::ptrdiff_t highest = end - d + 1;    // the highest start of an occurrence that fits
    // With the delimiter after the record (or as a separator), the window's top record (whose
    // delimiter lies outside the window) and the records before the layout has settled take
    // the general way; once past them, every record is a span of the window.
    bool settled = kBefore;
    // The stripes from the top down, each one's candidates from its highest.
    while (highest >= 0 && scan.NextStripe()) {
        const std::ptrdiff_t base = scan.StripeStart() - static_cast<std::ptrdiff_t>(delim.anchor);
        const std::uint16_t* const positions = scan.Positions();
        const std::ptrdiff_t count = scan.Count();
        if (settled && TakeStripe<kBefore, kMatch>(out, window, window_length, base, positions,
                                                   count, key, plain_below, end)) {
            highest = end - d + 1;
            continue;
        }
        for (std::ptrdiff_t k = count; k-- > 0;) {
            const std::ptrdiff_t p = base + positions[k];
            // Too low to start an occurrence (p < 0 compares as a huge size), reaching into
            // bytes already handed out, or no occurrence.
            if (static_cast<std::size_t>(p) > static_cast<std::size_t>(highest) ||
                !Confirm<kMatch>(window, window_length, p, key)) {
                continue;
            }
            // The output of a record is a span of the window: the occurrence in front of it
            // and the record (delimiter before), or the record and the occurrence behind it.
            // Without a notice due or a full buffer, that span is all Emit would write.
            const std::size_t span = static_cast<std::size_t>(end + 1 - p);
            if (settled && out.line < plain_below && out.Fits(span)) {
                out.Put(window + (kBefore ? p : p + d), span);
            } else {
                output_.Give(out);
                const std::ptrdiff_t first = p + d;
                const Status status =
                    Emit(window + first, static_cast<std::size_t>(end - first + 1), true, delim);
                // A full buffer may have been handed to the background write and another
                // taken up.
                out = output_.Take();
                if (status != Status::kGoOn) {
                    return Split{status, end};
                }
                settled = policy_.Settled();
            }
            end = p - 1;
            highest = p - d;
            if (highest < 0) {
                break;
            }
        }
    }
    output_.Give(out);
    return Split{Status::kGoOn, end};
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
CFileReverser::Split
CFileReverser::SplitRecords(std::size_t length, const Delimiter& delim) {
    const Match match = delim.length == 1   ? Match::kByte
                        : delim.length <= 8 ? Match::kWord
                                            : Match::kBytes;
    if (layout_ == RecordLayout::kDelimiterBefore) {
        switch (match) {
            case Match::kByte:
                return SplitQuick<true, Match::kByte>(length, delim);
            case Match::kWord:
                return SplitQuick<true, Match::kWord>(length, delim);
            case Match::kBytes:
                break;
        }
        return SplitQuick<true, Match::kBytes>(length, delim);
    }
    switch (match) {
        case Match::kByte:
            return SplitQuick<false, Match::kByte>(length, delim);
        case Match::kWord:
            return SplitQuick<false, Match::kWord>(length, delim);
        case Match::kBytes:
            break;
    }
    return SplitQuick<false, Match::kBytes>(length, delim);
}

// ---------------------------------------------------------------------------------------------
// The window loop.

std::uint64_t CFileReverser::LastChunk(std::uint64_t size) const {
    // Strictly below, so a source whose size is a multiple of C starts with a full chunk.
    const std::uint64_t chunk = static_cast<std::uint64_t>(ChunkSize);
    return size <= chunk ? 0 : (size - 1) / chunk * chunk;
}

int CFileReverser::ReverseWindows(const FileMapping& mapping, std::uint64_t size,
                                  const Delimiter& delim, std::uint64_t offset,
                                  std::size_t length) {
    const std::uint64_t chunk = static_cast<std::uint64_t>(ChunkSize);
    for (bool first = true;; first = false) {
        if (!first && !ReadWindow(mapping, offset, length)) {
            return 0;
        }
        const Split split = ScanWindow(mapping, offset, length, delim);
        if (split.status != Status::kGoOn || output_.LimitReached()) {
            // The line limit reached (which wins over the record-length limit), a failed
            // write (reported when the output is flushed), or a source that cannot be read.
            return last_error_ == ReverseError::kNone ? 1 : 0;
        }
        if (offset == 0) {
            // The source's first record, exempt from the record-length limit; may be empty.
            Status status = Status::kGoOn;
            if (!pending_) {
                Emit(WorkBuffer, static_cast<std::size_t>(split.end + 1), false, delim);
            } else if (!EmitLong(mapping, 0, pending_end_, false, delim, status)) {
                return 0;
            }
            if (progress_ != nullptr) {
                progress_(progress_context_, size, size);
            }
            return 1;
        }
        if (!CarryLeadingPart(offset, split.end, delim)) {
            return Fail(ReverseError::kRecordTooLong, ReverseErrorFile::kSource, 0);
        }
        if (progress_ != nullptr) {
            progress_(progress_context_, size - offset, size);
        }
        offset -= chunk;
        length = static_cast<std::size_t>(chunk);
    }
}

bool CFileReverser::ReadWindow(const FileMapping& mapping, std::uint64_t offset,
                               std::size_t& length) {
    // One view, mapped, copied and unmapped. ESTALE: the source shrank under it.
    if (!mapping.CopyOut(offset, length, WorkBuffer)) {
        const int err = errno;
        return Fail(err == ESTALE ? ReverseError::kSourceChanged : ReverseError::kView,
                    ReverseErrorFile::kSource, err);
    }
    std::memcpy(WorkBuffer + length, CarryBuffer, carry_length_);
    length += carry_length_;
    carry_length_ = 0;
    return true;
}

CFileReverser::Split CFileReverser::ScanWindow(const FileMapping& mapping, std::uint64_t offset,
                                               std::size_t length, const Delimiter& delim) {
    if (pending_) {
        // The long record ends above this window; its occurrence in front is the rightmost
        // one of the window, if any (the carried bytes are the record's first ones, all that
        // can be part of an occurrence).
        const char* at =
            length < delim.length
                ? nullptr
                : SearchBackward(WorkBuffer, Address(WorkBuffer + length - 1),
                                 WorkBuffer + length - delim.length, delim.text, delim.length);
        if (at == nullptr) {
            return Split{Status::kGoOn, static_cast<std::ptrdiff_t>(length) - 1};
        }
        const std::size_t p = static_cast<std::size_t>(at - WorkBuffer);
        Status status = Status::kGoOn;
        pending_ = false;
        if (!EmitLong(mapping, offset + p + delim.length, pending_end_, true, delim, status)) {
            return Split{Status::kFailed, -1};
        }
        if (status != Status::kGoOn || p == 0) {
            return Split{status, -1};
        }
        length = p;
    }
    return SplitRecords(length, delim);
}

bool CFileReverser::CarryLeadingPart(std::uint64_t offset, std::ptrdiff_t end,
                                     const Delimiter& delim) {
    if (end < 0) {
        return true;
    }
    std::size_t carried = static_cast<std::size_t>(end) + 1;
    if (!pending_ && carried > static_cast<std::size_t>(ChunkSize)) {
        if (!unbounded_) {
            return false;
        }
        pending_ = true;
        pending_end_ = offset + carried;
    }
    if (pending_) {
        // Only the record's first bytes can still be part of an occurrence in front of it.
        carried = std::min(carried, delim.length - 1);
    }
    std::memcpy(CarryBuffer, WorkBuffer, carried);
    carry_length_ = carried;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The layouts.

void CFileReverser::LayoutPolicy::Start(RecordLayout layout, bool non_empty) {
    layout_ = layout;
    non_empty_ = non_empty;
    last_pending_ = true;
}

CFileReverser::LayoutPolicy::Frame CFileReverser::LayoutPolicy::Next(std::uint64_t n,
                                                                     bool delimited) {
    switch (layout_) {
        case RecordLayout::kDelimiterBefore:
            // Each piece as it is in the source; an empty first record is no piece.
            if (!delimited && n == 0) {
                return Frame{true, false, false};
            }
            non_empty_ = true;
            return Frame{false, delimited, false};
        case RecordLayout::kSeparator:
            // The source's last record as it is (nothing when empty), every other one with
            // the occurrence that followed it.
            if (last_pending_) {
                last_pending_ = false;
                non_empty_ = n > 0;
                return Frame{n == 0, false, false};
            }
            non_empty_ = true;
            return Frame{false, false, true};
        case RecordLayout::kDelimiterAfter:
            break;
    }
    // Each record with the delimiter after it; the empty records at the source's end are
    // left out.
    if (n == 0 && !non_empty_) {
        return Frame{true, false, false};
    }
    non_empty_ = true;
    return Frame{false, false, true};
}

bool CFileReverser::LayoutPolicy::Settled() const {
    switch (layout_) {
        case RecordLayout::kDelimiterBefore:
            return true;
        case RecordLayout::kSeparator:
            return !last_pending_;
        case RecordLayout::kDelimiterAfter:
            break;
    }
    return non_empty_;
}

Status CFileReverser::Emit(const char* text, std::size_t n, bool delimited,
                           const Delimiter& delim) {
    if (output_.LimitReached()) {
        return Status::kLimitReached;
    }
    const LayoutPolicy::Frame frame = policy_.Next(n, delimited);
    if (frame.skip) {
        return Status::kGoOn;
    }
    if (frame.lead) {
        return output_.Push(delim.text, delim.length, text, n);
    }
    return output_.Push(text, n, delim.text, frame.trail ? delim.length : 0);
}

bool CFileReverser::EmitLong(const FileMapping& mapping, std::uint64_t from, std::uint64_t to,
                             bool delimited, const Delimiter& delim, Status& status) {
    if (output_.LimitReached()) {
        status = Status::kLimitReached;
        return true;
    }
    // Such a record may still be short, even empty: the occurrence in front of it may take
    // up some of the bytes that were carried as its first ones.
    const LayoutPolicy::Frame frame = policy_.Next(to - from, delimited);
    if (frame.skip) {
        status = Status::kGoOn;
        return true;
    }
    status = frame.lead ? output_.PushPart(delim.text, delim.length) : Status::kGoOn;
    const std::uint64_t chunk = static_cast<std::uint64_t>(ChunkSize);
    for (std::uint64_t at = from; at < to && status == Status::kGoOn; at += chunk) {
        const std::size_t piece = static_cast<std::size_t>(std::min(chunk, to - at));
        // The same guarded copy as the windows': a source cut short fails as ESTALE.
        if (!mapping.CopyOut(at, piece, CarryBuffer)) {
            const int err = errno;
            output_.DropPartialRecord();
            return Fail(err == ESTALE ? ReverseError::kSourceChanged : ReverseError::kView,
                        ReverseErrorFile::kSource, err);
        }
        status = output_.PushPart(CarryBuffer, piece);
    }
    if (status == Status::kGoOn && frame.trail) {
        status = output_.PushPart(delim.text, delim.length);
    }
    if (status == Status::kGoOn) {
        status = output_.EndRecord();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The public helpers.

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

int CFileReverser::CheckAccess(const char* path, std::uint32_t access) {
    return CheckFileAccess(path, (access & kGenericWrite) != 0) ? 1 : 0;
}

int CFileReverser::GetFileSize64(const File& file, std::uint64_t& size) {
    if (!file.IsOpen()) {
        return 0;
    }
    size = 0;
    return file.GetSize(&size) ? 1 : 0;
}

int CFileReverser::WriteRecord(File& file, const char* first, const char* last,
                               const char* delimiter, std::int32_t limit) {
    const bool notice = delimiter != nullptr && std::strcmp(delimiter, kCrLf) == 0;
    output_.Use(file, limit, notice);
    output_.SetNextLine(NextLine);
    if (output_.LimitReached()) {
        return 0;
    }
    if (!file.IsOpen() || first == nullptr || last == nullptr || delimiter == nullptr) {
        return 0;
    }
    // Computed on addresses: last may be first - 1, or anything below it.
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(Address(last) - Address(first)) + 1;
    if (output_.Failed()) {
        return 0;
    }
    if (n < 0) {
        return 1;
    }
    policy_.Start(RecordLayout::kDelimiterAfter, NonEmptyWritten != 0);
    const Delimiter delim(delimiter);
    const Status status = Emit(first, static_cast<std::size_t>(n), true, delim);
    NextLine = output_.NextLine();
    NonEmptyWritten = policy_.NonEmpty() ? 1 : 0;
    return status == Status::kFailed ? 0 : 1;
}

int CFileReverser::FlushOutput(File& file) {
    output_.SetFile(file);
    return output_.Flush() ? 1 : 0;
}

}  // namespace vandrel
