// CFileReverser: rewrites a file of delimited records so that the records come out in reverse
// order, last record first, reading the source backwards in fixed-size chunks.
//
// Source and output layout. The source is R1 D R2 D ... D Rn for a delimiter D (any non-empty
// byte string, NUL bytes included; CR LF when none is given); Rn is empty when the source ends
// with D. In the default layout (RecordLayout::kDelimiterAfter) the output is Rn D Rn-1 D ...
// R1 D, except that the empty records at the source's end (Rn, Rn-1, ... up to the last
// non-empty one) are left out; every other empty record comes out as D alone. NUL is an
// ordinary byte: records holding NUL bytes come out whole. Occurrences of D are those a single
// backward scan of the whole file finds: where two overlap, the right-hand one wins. The
// output does not depend on the chunk size, except where the record-length limit strikes.
//
// Chunks and windows. The source is visited from its last chunk (C = chunk size bytes, chunks
// start at multiples of C) down to chunk 0. Each chunk is copied out of a read-only view into
// WorkBuffer, followed by the bytes carried over from the chunk after it (the part of that
// window in front of its first delimiter), so every window is one contiguous stretch of the
// source and no record or delimiter is split at a boundary. Memory is bounded by C, whatever
// the source's size: at most 3C + 3,072 bytes of chunk buffers (C + 2 max(C, delimiter length
// - 1) + 3,072 with unbounded records; sized to the source when it is smaller, and grown when
// a later operation needs more), an output buffer of at most 224 KiB with a map of where its
// records end (WriteBehind::kDepth = 4 more of each, of 224 KiB, once the output passes
// kBackgroundWriteAfter, see SetBackgroundWriteAfter), and one view of at most C bytes at a time.
//
// Record-length limit. A window's part in front of its first delimiter is carried only when
// it has at most C bytes; otherwise ReverseFile fails with kRecordTooLong (unless
// SetUnboundedRecords is on, see there), leaving the records written so far (the last records
// of the source, whole) in the destination. The line limit wins: a run that has written its
// `limit` records succeeds whatever lies in front of them. A record of at most
// C - (delimiter length - 1) bytes never hits the limit; one of 2C bytes or more always does,
// except the source's first record, which may have up to 2C bytes.
//
// Output. Records go through the buffers of a RecordOutput and reach the file in
// large blocks; the bytes are exactly those of one write per record. ReverseFile flushes on every
// path out of it, so a run ended by the line limit or the record-length limit leaves every
// record handed out so far, whole. Any failed write or close of the destination makes the
// operation fail (kWrite) at once. A regular-file destination is then cut back to the end of
// the last record (or notice) that the system accepted whole, so it holds whole records only;
// a pipe or device keeps what it took.
//
// Order of checks. The source is opened and checked in full (a regular file, its size known,
// not a file that reports 0 bytes but holds some, and, when not empty, mappable) before the
// destination is created or truncated, so a refused source leaves the destination as it was.
// An empty source still creates the destination, empty, and fails with kEmptySource.
//
// Results are ints, 1 for success and 0 for failure. After ReverseFile returns 0, LastError(),
// LastErrno() and LastErrorFile() say why; after it returns 1, LastError() is kNone.
//
// One object runs one operation at a time, from one thread.

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/delimiter_scan.h"
#include "engine/record_output.h"
#include "platform/file.h"
#include "platform/file_mapping.h"

namespace vandrel {

// Why the last ReverseFile returned 0.
enum class ReverseError {
    kNone,           // the last operation succeeded (or none has run)
    kBadArgument,    // a path is null or empty; nothing was opened
    kPathTooLong,    // a path has 520 bytes or more; nothing was opened
    kSourceAccess,   // the source does not exist or may not be read
    kDestExists,     // the destination exists and fail-if-exists is set; it is untouched
    kSourceOpen,     // the source could not be opened
    kDestCreate,     // the destination could not be created or truncated (EBUSY: it is the
                     // source, or another file this process holds open)
    kSourceSize,     // the source's size could not be taken
    kEmptySource,    // the source has no bytes; the destination exists, empty
    kNotRegular,     // the source is a pipe, device or socket, which cannot be mapped
    kSourceNoSize,   // the source reports 0 bytes but holds some (files in /proc and /sys),
                     // so it cannot be mapped
    kMapping,        // the source could not be mapped
    kView,           // a view of the source could not be mapped
    kRecordTooLong,  // a record broke the record-length limit
    kSourceChanged,  // the source shrank while it was being reversed (another process cut it)
    kWrite,          // writing or closing the destination failed
};

// Where each record's delimiter stands in the output.
enum class RecordLayout {
    // Each record followed by the delimiter: the layout described at the top.
    kDelimiterAfter,
    // Each record preceded by the delimiter in front of it in the source, as `tac -b -s D`
    // writes it. The source is cut in front of every occurrence of D (the same occurrences as
    // above): into R1 and the pieces D R2, D R3, ..., D Rn. These are written last first,
    // exactly as they are: nothing is added and no empty record is dropped, so the output has
    // the source's length. The line limit counts the pieces written (an empty R1 writes
    // nothing and does not count); the CR LF notice follows the limit-th piece, as in the
    // default layout.
    kDelimiterBefore,
    // The delimiter as a separator, as `tac -s D` writes it: Rn exactly as it is, then
    // Rn-1 D, Rn-2 D, ..., R1 D, each record with the occurrence that followed it in the
    // source. Nothing is added and nothing dropped, so the output has the source's length
    // (`a\nb` gives `ba\n`). The line limit counts every record written except an empty Rn,
    // which writes nothing; no notice is ever added.
    kSeparator,
};

// Which file a ReverseError concerns.
enum class ReverseErrorFile {
    kNone,
    kSource,
    kDestination,
};

// A short lowercase description of `error`, such as "source not readable"; never null.
const char* ReverseErrorText(ReverseError error);

class CFileReverser {
  public:
    // Room in SourcePath and DestPath, terminator included: longer paths are refused.
    static constexpr std::size_t kMaxPath = 520;
    // The chunk size used for a chunk_size of 0 or less.
    static constexpr std::int32_t kDefaultChunkSize = 65536;
    // The size of a full output buffer.
    static constexpr std::size_t kOutputBufferSize = RecordOutput::kBufferSize;

    // GENERIC_READ and GENERIC_WRITE, the access masks of CheckAccess.
    static constexpr std::uint32_t kGenericRead = 0x80000000u;
    static constexpr std::uint32_t kGenericWrite = 0x40000000u;

    // A reverser with chunks of `chunk_size` bytes. Any positive size works, because views can
    // be mapped at any offset; 0 or less stands for kDefaultChunkSize. Allocates nothing: the
    // operations size their buffers to their source (see WorkBuffer), and a failed allocation
    // there throws std::bad_alloc before the destination is touched.
    explicit CFileReverser(std::int32_t chunk_size);
    virtual ~CFileReverser();

    CFileReverser(const CFileReverser&) = delete;
    CFileReverser& operator=(const CFileReverser&) = delete;

    // Reverses the records of `source_path` into `dest_path` (see the layout above), created or
    // truncated; with `fail_if_exists` nonzero an existing destination is left untouched and the
    // operation fails. `limit` > 0 stops the output after that many records; when the limit
    // is reached and the delimiter is exactly CR LF, the notice
    // "\r\n[lines skipped - output limited to <limit> lines]\r\n" follows the last record.
    // `limit` 0 means no limit; a negative limit writes nothing and succeeds. A null or empty
    // `delimiter` means CR LF. Returns 1 on success, including a run stopped by the limit, and
    // 0 on failure. The destination is refused (kDestCreate, EBUSY, source untouched) when it
    // is the source under any name: same path, another spelling, a hard or symbolic link.
    // Every file, mapping and view the operation opens is closed before it returns. The paths
    // may be SourcePath and DestPath themselves, in either order.
    int ReverseFile(const char* source_path, const char* dest_path, int fail_if_exists,
                    std::int32_t limit, const char* delimiter);

    // As ReverseFile, but writes to `destination`, which the caller has open for writing (for
    // example standard output, adopted with File::Adopt) and keeps open: it is flushed
    // to but not closed. DestPath is set to "-". Fails with kSourceOpen (EBUSY) when the source
    // is the file behind `destination` and that handle does not share reading.
    int ReverseFileTo(const char* source_path, File& destination, std::int32_t limit,
                      const char* delimiter);

    // As ReverseFile and ReverseFileTo, with the source a file that the caller has open for
    // reading (a temporary copy of standard input, say) and keeps open: it is read from offset
    // 0 up to its size, whatever its file position, and is not closed. SourcePath is set to
    // "-". Like a path, it must be a regular file with pages to map: a pipe or a terminal
    // fails with kNotRegular. The destination is created, truncated or refused as
    // with the path entries; it is refused (EBUSY) when it is the file behind `source` and
    // `source`'s share mode allows no writer (as that of OpenSourceFile).
    int ReverseOpenFile(File& source, const char* dest_path, int fail_if_exists, std::int32_t limit,
                        const char* delimiter);
    int ReverseOpenFileTo(File& source, File& destination, std::int32_t limit,
                          const char* delimiter);

    // The four entry points with a length-counted delimiter, which may hold or be NUL bytes
    // (std::string_view("\0", 1) is the NUL delimiter). An empty view means CR LF.
    int ReverseFile(const char* source_path, const char* dest_path, int fail_if_exists,
                    std::int32_t limit, std::string_view delimiter);
    int ReverseFileTo(const char* source_path, File& destination, std::int32_t limit,
                      std::string_view delimiter);
    int ReverseOpenFile(File& source, const char* dest_path, int fail_if_exists, std::int32_t limit,
                        std::string_view delimiter);
    int ReverseOpenFileTo(File& source, File& destination, std::int32_t limit,
                          std::string_view delimiter);

    // The layout of the operations that follow; kDelimiterAfter until set.
    void SetLayout(RecordLayout layout) { layout_ = layout; }
    RecordLayout Layout() const { return layout_; }

    // Off by default: a record that breaks the record-length limit fails the operation with
    // kRecordTooLong. On, records of any length are reversed: where the limit would strike,
    // the scan goes on back through the windows to the record's start, carrying only the
    // delimiter length - 1 bytes that may still be part of an occurrence, then writes the
    // record forwards in pieces of at most C bytes, each copied out of a view of the source as
    // the windows are. The output is exactly that of one backward search over the whole file,
    // and memory stays bounded by the chunk size. A source that shrinks while such a record is
    // written fails with kSourceChanged; a regular-file destination is then cut back to the
    // records before it.
    void SetUnboundedRecords(bool on) { unbounded_ = on; }
    bool UnboundedRecords() const { return unbounded_; }

    // Progress of the operations that follow. After each window the operation calls
    // `callback(context, done, total)`: `done` is the number of source bytes searched so far,
    // counted from the source's end, and `total` the source's size. `done` grows from call to
    // call and is `total` at the last call of an operation that read the whole source; a run
    // ended early (line limit, failure) stops the calls where it ends. One call per window,
    // never per record; with a null callback (the default) the cost is one test per window.
    // The callback must not call into this object.
    using ProgressCallback = void (*)(void* context, std::uint64_t done, std::uint64_t total);
    void SetProgressCallback(ProgressCallback callback, void* context) {
        progress_ = callback;
        progress_context_ = context;
    }

    // The implementation of the window scan for the operations that follow; the fastest one
    // the processor supports by default. A path the processor lacks falls back to the
    // portable one. Every path gives the same output.
    void SetScanPath(ScanPath path) { scan_path_ = path; }

    // The rightmost position p from `start` down to `begin` where `delimiter` occurs with all
    // its bytes after the first at or below `bound` (ReverseFile passes start == bound, so the
    // whole occurrence ends at or before bound). Returns p, or null (also when start < begin
    // or a pointer is null). A null or empty delimiter finds the rightmost line feed from start
    // down to begin. NUL bytes in the searched text are ordinary bytes.
    static const char* FindDelimiterBackward(const char* begin, const char* bound,
                                             const char* start, const char* delimiter);

    // 1 when `path` exists and may be read (and written, when `access` holds kGenericWrite).
    static int CheckAccess(const char* path, std::uint32_t access);

    // 1 with the file's size in `size` (64-bit), or 0 for a closed file or a failure.
    static int GetFileSize64(const File& file, std::uint64_t& size);

    // Hands one record, the bytes first..last (last == first - 1 for an empty record), to the
    // output buffer for `file`, followed by `delimiter` (a C string), whatever the layout; NUL
    // bytes in the record are written like any other. Empty records before the operation's first
    // non-empty one are dropped and not counted. Counts records in NextLine and adds the notice
    // after record `limit` (see ReverseFile). Returns 0 when the limit has already been reached
    // (nothing written), for a closed file or a null pointer, and when a write to `file` has failed
    // in this operation; 1 otherwise, also for a dropped record or last < first - 1. Buffered bytes
    // reach `file` when the buffer fills or on FlushOutput(file); all calls between two flushes
    // must name the same file. ReverseFile resets NextLine, NonEmptyWritten and the buffer and
    // flushes before it returns.
    int WriteRecord(File& file, const char* first, const char* last, const char* delimiter,
                    std::int32_t limit);

    // Writes the buffered output to `file`. Returns 1, or 0 when this or an earlier write of
    // the operation failed.
    int FlushOutput(File& file);

    // Once an operation has written this many bytes, each full output buffer is written on a
    // background thread while the next one fills (the default: kBackgroundWriteAfter, from the
    // first full buffer for a source of RecordOutput::kBackgroundWriteAtOnce bytes or more, and
    // never in a process allowed one processor only). 0 starts with the first full buffer;
    // UINT64_MAX never does. The bytes written, their
    // order and the handling of a failed write are the same either way.
    static constexpr std::uint64_t kBackgroundWriteAfter = RecordOutput::kBackgroundWriteAfter;
    void SetBackgroundWriteAfter(std::uint64_t bytes) { output_.SetBackgroundWriteAfter(bytes); }

    // Off by default. On, the operations open the source and the destination they create only
    // as regular files named by the path itself (OpenTarget::kRegularOnly): a symbolic
    // link or a special file there fails the operation (kSourceOpen or kDestCreate with ELOOP
    // or EINVAL) before anything is written. The self-test uses this for its scratch files.
    void SetRegularFilesOnly(bool on) {
        open_target_ = on ? OpenTarget::kRegularOnly : OpenTarget::kAny;
    }
    bool RegularFilesOnly() const { return open_target_ == OpenTarget::kRegularOnly; }

    ReverseError LastError() const { return last_error_; }
    int LastErrno() const { return last_errno_; }
    ReverseErrorFile LastErrorFile() const { return last_error_file_; }

    // State, public for inspection; the object's operations are the only writers.
    char SourcePath[kMaxPath];  // source path of the last operation that got past the checks
    char DestPath[kMaxPath];    // destination path likewise ("-" for ReverseFileTo)
    // One chunk followed by the carried bytes: min(S, 2C) + 2,048 bytes for the largest source
    // size S so far (C + max(C, delimiter length - 1) in place of 2C with unbounded records);
    // null before the first operation that reads a source.
    char* WorkBuffer;
    // The carried bytes, and the pieces of a record written forwards: min(S, C) + 1,024 bytes
    // likewise (max(C, delimiter length - 1) in place of C with unbounded records).
    char* CarryBuffer;
    std::int32_t ChunkSize;        // C
    std::int32_t NextLine;         // 1-based number of the next record to be written
    std::int32_t NonEmptyWritten;  // 1 once a record of one byte or more has been written

  private:
    struct Source;
    struct Delimiter;
    // The steps of an operation. Each returns false (or 0) with the error set when it fails.
    void BeginOperation();
    bool CheckArguments(const char* source_path, const char* dest_path, int fail_if_exists,
                        const File* external, const File* open_source);
    bool OpenSource(File* open_source, Source& source);
    bool MapSource(Source& source);
    void SizeBuffers(std::uint64_t size, std::size_t delimiter_length);
    bool OpenDestination(int fail_if_exists, Source& source, File& created, File*& dest);
    int Finish(int result, Source& source, File& created, bool external);
    // The operation behind the entry points: reads `source_path`, or `open_source` when that is
    // not null; creates `dest_path`, or writes to `external` when that is not null. `delimiter`
    // is not empty.
    int Reverse(const char* source_path, const char* dest_path, int fail_if_exists,
                std::int32_t limit, std::string_view delimiter, File* external,
                File* open_source = nullptr);

    // The window loop, from the source's last chunk down to its first. The first window, the
    // `length` bytes of the chunk at `offset` (see LastChunk), is already in WorkBuffer.
    int ReverseWindows(const FileMapping& mapping, std::uint64_t size, const Delimiter& delim,
                       std::uint64_t offset, std::size_t length);
    // The offset of the source's last chunk: the largest multiple of C strictly below `size`.
    std::uint64_t LastChunk(std::uint64_t size) const;
    // Copies the chunk at `offset` into WorkBuffer, the carried bytes behind it; `length` is
    // the chunk's, then the window's.
    bool ReadWindow(const FileMapping& mapping, std::uint64_t offset, std::size_t& length);
    // What a window's scan hands back: how the output answered its last record, and the last
    // byte of the part in front of the lowest occurrence (-1 when that part is empty).
    struct Split {
        RecordOutput::Status status;
        std::ptrdiff_t end;
    };
    // Hands out the records of the window of `length` bytes at `offset`, the long record
    // carried into it first, if any.
    Split ScanWindow(const FileMapping& mapping, std::uint64_t offset, std::size_t length,
                     const Delimiter& delim);
    // Keeps the part of the window in front of its lowest occurrence, the bytes
    // WorkBuffer[0, end], for the next window. False when it breaks the record-length limit.
    bool CarryLeadingPart(std::uint64_t offset, std::ptrdiff_t end, const Delimiter& delim);
    // Hands out the records of the window WorkBuffer[0, length) from the top down, exactly as
    // SplitWindow finds them, and returns what is left in front of the lowest
    // occurrence.
    Split SplitRecords(std::size_t length, const Delimiter& delim);
    // How SplitQuick confirms a candidate: none needed (one-byte delimiter), one masked word
    // compare (up to eight bytes), or a byte compare.
    enum class Match { kByte, kWord, kBytes };
    template <bool kBefore, Match kMatch>
    Split SplitQuick(std::size_t length, const Delimiter& delim);
    struct QuickKey;
    template <Match kMatch>
    static bool Confirm(const char* window, std::ptrdiff_t length, std::ptrdiff_t p,
                        const QuickKey& key);
    template <bool kBefore, Match kMatch>
    static bool TakeStripe(RecordOutput::Cursor& out, const char* window, std::ptrdiff_t length,
                           std::ptrdiff_t base, const std::uint16_t* positions,
                           std::ptrdiff_t count, const QuickKey& key, std::int32_t plain_below,
                           std::ptrdiff_t& end);

    // The layouts, in one place: what each record the backward scan finds becomes in the
    // output. A record is framed by the delimiter in front of it, behind it or neither, or
    // left out; the frame depends on the layout and on the records handed out before.
    class LayoutPolicy {
      public:
        struct Frame {
            bool skip;   // left out: nothing written, nothing counted
            bool lead;   // the delimiter, then the record
            bool trail;  // the record, then the delimiter
        };
        void Start(RecordLayout layout, bool non_empty);
        // The frame of the next record handed out: n bytes behind an occurrence of the
        // delimiter (`delimited`), or the source's first record.
        Frame Next(std::uint64_t n, bool delimited);
        // From here on, every record behind an occurrence is written as the span of the
        // source from its occurrence (delimiter before) or from its first byte (otherwise)
        // up to the next occurrence's end (or its own end, delimiter before): no record is
        // left out, and the separator layout's first record has been handed out.
        bool Settled() const;
        // A record of one byte or more has been written (or, in the separator layout, any
        // record).
        bool NonEmpty() const { return non_empty_; }

      private:
        RecordLayout layout_ = RecordLayout::kDelimiterAfter;
        bool non_empty_ = false;
        bool last_pending_ = true;  // the separator layout's first record is still to come
    };
    // Hands one record to the output in the operation's layout: the n bytes at `text`.
    RecordOutput::Status Emit(const char* text, std::size_t n, bool delimited,
                              const Delimiter& delim);
    // The same for the record of the source bytes [from, to), read in pieces of at most C
    // bytes. False, with the error set, when the source cannot be read.
    bool EmitLong(const FileMapping& mapping, std::uint64_t from, std::uint64_t to, bool delimited,
                  const Delimiter& delim, RecordOutput::Status& status);

    int Fail(ReverseError error, ReverseErrorFile file, int err);

    RecordOutput output_;
    LayoutPolicy policy_;
    std::size_t work_capacity_ = 0;
    std::size_t carry_capacity_ = 0;
    std::size_t carry_length_ = 0;  // bytes in CarryBuffer
    // A record longer than the record-length limit is being followed down through the
    // windows (unbounded records only); it ends before source offset pending_end_.
    bool pending_ = false;
    std::uint64_t pending_end_ = 0;

    OpenTarget open_target_ = OpenTarget::kAny;
    RecordLayout layout_ = RecordLayout::kDelimiterAfter;
    bool unbounded_ = false;
    ProgressCallback progress_ = nullptr;
    void* progress_context_ = nullptr;
    ScanPath scan_path_ = BestScanPath();

    ReverseError last_error_ = ReverseError::kNone;
    int last_errno_ = 0;
    ReverseErrorFile last_error_file_ = ReverseErrorFile::kNone;
};

}  // namespace vandrel
