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
// source and no record or delimiter is split at a boundary. Memory is fixed by C: 3C + 3,072
// bytes of chunk buffers, a 224 KiB output buffer with a 28 KiB map of where its records end
// (two more of each once the output passes kBackgroundWriteAfter, see SetBackgroundWriteAfter),
// and one view of at most C bytes at a time.
//
// Record-length limit. A window's part in front of its first delimiter is carried only when
// it has at most C bytes; otherwise ReverseFile fails with kRecordTooLong (unless
// SetUnboundedRecords is on), leaving the records
// written so far (the last records of the source, whole) in the destination. The line limit
// wins: a run that has written its `limit` records succeeds whatever lies in front of them. A
// record of at most C - (delimiter length - 1) bytes never hits the limit; one of 2C bytes or more
// always does, except the source's first record, which may have up to 2C bytes.
//
// Output. Records go through one fixed buffer owned by the object and reach the file in large
// blocks; the bytes are exactly those of one write per record. ReverseFile flushes on every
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
#include "engine/write_behind.h"
#include "platform/file.h"
#include "platform/file_mapping.h"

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
    // The chunk size used for a chunkSize of 0 or less.
    static constexpr std::int32_t kDefaultChunkSize = 65536;
    // The size of the output buffer.
    static constexpr std::size_t kOutputBufferSize = 224 * 1024;

    // GENERIC_READ and GENERIC_WRITE, the access masks of CheckAccess.
    static constexpr std::uint32_t kGenericRead = 0x80000000u;
    static constexpr std::uint32_t kGenericWrite = 0x40000000u;

    // A reverser with chunks of `chunkSize` bytes. Any positive size works, because views can
    // be mapped at any offset; 0 or less stands for kDefaultChunkSize. Allocates WorkBuffer
    // (2C + 2,048 bytes) and CarryBuffer (C + 1,024 bytes); a failed allocation throws
    // std::bad_alloc.
    explicit CFileReverser(std::int32_t chunkSize);
    virtual ~CFileReverser();

    CFileReverser(const CFileReverser&) = delete;
    CFileReverser& operator=(const CFileReverser&) = delete;

    // Reverses the records of `sourcePath` into `destPath` (see the layout above), created or
    // truncated; with `failIfExists` nonzero an existing destination is left untouched and the
    // operation fails. `limit` > 0 stops the output after that many records; when the limit
    // is reached and the delimiter is exactly CR LF, the notice
    // "\r\n[lines skipped - output limited to <limit> lines]\r\n" follows the last record.
    // `limit` 0 means no limit; a negative limit writes nothing and succeeds. A null or empty
    // `delimiter` means CR LF. Returns 1 on success, including a run stopped by the limit, and
    // 0 on failure. The destination is refused (kDestCreate, EBUSY, source untouched) when it
    // is the source under any name: same path, another spelling, a hard or symbolic link.
    // Every file, mapping and view the operation opens is closed before it returns. The paths
    // may be SourcePath and DestPath themselves, in either order.
    int ReverseFile(const char* sourcePath, const char* destPath, int failIfExists,
                    std::int32_t limit, const char* delimiter);

    // As ReverseFile, but writes to `destination`, which the caller has open for writing (for
    // example standard output, adopted with vandrel::File::Adopt) and keeps open: it is flushed
    // to but not closed. DestPath is set to "-". Fails with kSourceOpen (EBUSY) when the source
    // is the file behind `destination` and that handle does not share reading.
    int ReverseFileTo(const char* sourcePath, vandrel::File& destination, std::int32_t limit,
                      const char* delimiter);

    // As ReverseFile and ReverseFileTo, with the source a file that the caller has open for
    // reading (a temporary copy of standard input, say) and keeps open: it is read from offset
    // 0 up to its size, whatever its file position, and is not closed. SourcePath is set to
    // "-". Like a path, it must be a regular file with pages to map: a pipe or a terminal
    // fails with kNotRegular. The destination is created, truncated or refused as
    // with the path entries; it is refused (EBUSY) when it is the file behind `source` and
    // `source`'s share mode allows no writer (as that of OpenSourceFile).
    int ReverseOpenFile(vandrel::File& source, const char* destPath, int failIfExists,
                        std::int32_t limit, const char* delimiter);
    int ReverseOpenFileTo(vandrel::File& source, vandrel::File& destination, std::int32_t limit,
                          const char* delimiter);

    // The four entry points with a length-counted delimiter, which may hold or be NUL bytes
    // (std::string_view("\0", 1) is the NUL delimiter). An empty view means CR LF.
    int ReverseFile(const char* sourcePath, const char* destPath, int failIfExists,
                    std::int32_t limit, std::string_view delimiter);
    int ReverseFileTo(const char* sourcePath, vandrel::File& destination, std::int32_t limit,
                      std::string_view delimiter);
    int ReverseOpenFile(vandrel::File& source, const char* destPath, int failIfExists,
                        std::int32_t limit, std::string_view delimiter);
    int ReverseOpenFileTo(vandrel::File& source, vandrel::File& destination, std::int32_t limit,
                          std::string_view delimiter);

    // The layout of the operations that follow; kDelimiterAfter until set.
    void SetLayout(RecordLayout layout) { layout_ = layout; }
    RecordLayout Layout() const { return layout_; }

    // Off by default: a record that breaks the record-length limit fails the operation with
    // kRecordTooLong. On, records of any length are reversed: the output is exactly the one
    // backward search over the whole file, with memory still bounded by the chunk size.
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
    void SetScanPath(vandrel::ScanPath path) { scan_path_ = path; }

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
    static int GetFileSize64(const vandrel::File& file, std::uint64_t& size);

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
    int WriteRecord(vandrel::File& file, const char* first, const char* last, const char* delimiter,
                    std::int32_t limit);

    // Writes the buffered output to `file`. Returns 1, or 0 when this or an earlier write of
    // the operation failed.
    int FlushOutput(vandrel::File& file);

    // Once an operation has written this many bytes, each full output buffer is written on a
    // background thread while the next one fills (the default: kBackgroundWriteAfter). 0
    // starts with the first full buffer; UINT64_MAX never does. The bytes written, their
    // order and the handling of a failed write are the same either way.
    static constexpr std::uint64_t kBackgroundWriteAfter = 1024 * 1024;
    void SetBackgroundWriteAfter(std::uint64_t bytes) { background_after_ = bytes; }

    // Off by default. On, the operations open the source and the destination they create only
    // as regular files named by the path itself (vandrel::OpenTarget::kRegularOnly): a symbolic
    // link or a special file there fails the operation (kSourceOpen or kDestCreate with ELOOP
    // or EINVAL) before anything is written. The self-test uses this for its scratch files.
    void SetRegularFilesOnly(bool on) {
        open_target_ = on ? vandrel::OpenTarget::kRegularOnly : vandrel::OpenTarget::kAny;
    }
    bool RegularFilesOnly() const { return open_target_ == vandrel::OpenTarget::kRegularOnly; }

    ReverseError LastError() const { return last_error_; }
    int LastErrno() const { return last_errno_; }
    ReverseErrorFile LastErrorFile() const { return last_error_file_; }

    // State, public for inspection; the object's operations are the only writers.
    char SourcePath[kMaxPath];     // source path of the last operation that got past the checks
    char DestPath[kMaxPath];       // destination path likewise ("-" for ReverseFileTo)
    char* WorkBuffer;              // 2C + 2,048 bytes: one chunk followed by the carried bytes
    char* CarryBuffer;             // C + 1,024 bytes: the carried bytes
    std::int32_t ChunkSize;        // C
    std::int32_t NextLine;         // 1-based number of the next record to be written
    std::int32_t NonEmptyWritten;  // 1 once a record of one byte or more has been written

  private:
    // The operation behind the entry points: reads `sourcePath`, or `openSource` when that is
    // not null; creates `destPath`, or writes to `external` when that is not null. `delimiter`
    // is not empty.
    int Reverse(const char* sourcePath, const char* destPath, int failIfExists, std::int32_t limit,
                std::string_view delimiter, vandrel::File* external,
                vandrel::File* openSource = nullptr);
    // The window loop over an open source and destination.
    int ReverseWindows(const vandrel::FileMapping& mapping, std::uint64_t size, vandrel::File& dest,
                       std::int32_t limit, std::string_view delimiter);
    // The delimiter of an operation, measured once, with the layout it is written in.
    struct Delimiter {
        Delimiter(std::string_view delimiter, RecordLayout layout);
        const char* text;
        std::size_t length;
        std::size_t anchor;  // index of the byte the window search looks for: its rarest
        RecordLayout layout;
        bool notice;  // exactly CR LF, in a layout that has the limit notice
        // No two occurrences can overlap: no proper prefix of up to eight bytes is also a
        // suffix. Taken as false for longer delimiters, without looking.
        bool apart;
    };
    // Hands out the records of the window WorkBuffer[0, length) from the top down, exactly as
    // vandrel::SplitWindow finds them, and returns what is left in front of the lowest
    // occurrence.
    vandrel::SplitRest SplitRecords(vandrel::File& dest, std::size_t length, const Delimiter& delim,
                                    std::int32_t limit);
    // How SplitQuick confirms a candidate: none needed (one-byte delimiter), one masked word
    // compare (up to eight bytes), or a byte compare.
    enum class Match { kByte, kWord, kBytes };
    template <bool kBefore, Match kMatch>
    vandrel::SplitRest SplitQuick(vandrel::File& dest, std::size_t length, const Delimiter& delim,
                                  std::int32_t limit);
    // WriteRecord with a length instead of a last pointer; n may be negative. In the separator
    // layout the operation's first record is written without the delimiter.
    int EmitRecord(vandrel::File& file, const char* first, std::ptrdiff_t n,
                   const Delimiter& delimiter, std::int32_t limit);
    // The delimiter-before layout's piece: the delimiter (when `delimited`) and the n record
    // bytes behind it; n may be negative (nothing to write).
    int EmitPiece(vandrel::File& file, const char* first, std::ptrdiff_t n,
                  const Delimiter& delimiter, std::int32_t limit, bool delimited);
    // Counts the record just handed out and adds the CR LF notice when it was the limit-th.
    int CountRecord(vandrel::File& file, const Delimiter& delimiter, std::int32_t limit);
    // Appends bytes to the output buffer, flushing or writing directly as needed.
    bool Append(vandrel::File& file, const char* data, std::size_t length);
    bool LimitReached(std::int32_t limit) const;
    // Notes that a record (with its delimiter) or the notice ends at the buffer's end.
    void MarkRecordEnd();
    // The highest buffer position at most `upTo` where `ends` marks a record end, or 0.
    static std::size_t LastRecordEnd(const std::uint64_t* ends, std::size_t upTo);
    // Clears the record ends at buffer positions 0 .. upTo.
    static void ClearRecordEnds(std::uint64_t* ends, std::size_t upTo);
    // Hands the buffered output to the background write (after the one in flight has ended)
    // and takes up the spare buffer, or writes it here when there is no background write.
    // False when this or an earlier write failed.
    bool HandOffOutput(vandrel::File& file);
    // Waits for the background writes in flight, if any, and settles their outcomes in order.
    // False when a write of the operation has failed.
    bool CompleteWrite(vandrel::File& file);
    // Waits for the oldest background write, settles it and makes its buffer spare.
    void SettleOldestWrite(vandrel::File& file);
    // Discards the buffered output, which a failed write keeps from the file; gives false.
    bool DropOutput();
    // Makes the spare buffers and the background write, once; false without the memory.
    bool MakeSpareBuffers();
    // Accounts for a write of the `length` buffered bytes whose record ends `ends` marks: the
    // bytes handed and the last whole record on success; the cut back on failure.
    void Settle(vandrel::File& file, bool written, std::size_t accepted, int error,
                std::uint64_t* ends, std::size_t length);
    // Records a failed write after which the file took `accepted` bytes past handed_, and cuts
    // a regular file back to `wholeEnd`, the end of the last record that lies wholly in them.
    void WriteFailed(vandrel::File& file, std::size_t accepted, std::uint64_t wholeEnd);
    int Fail(ReverseError error, ReverseErrorFile file, int err);

    // One bit per output buffer position 0 .. kOutputBufferSize, in 64-bit words: set where a
    // record ends.
    static constexpr std::size_t kRecordEndsSize = kOutputBufferSize / 64 + 1;

    // The buffer being filled. Once the output has grown, spare buffers take turns with it:
    // the full ones are written on the background thread, in order, while the next fills.
    char* output_;  // kOutputBufferSize bytes
    std::size_t output_length_ = 0;
    std::uint64_t* record_ends_ = nullptr;  // kRecordEndsSize words
    // An output buffer with its record ends; `length` bytes while it is being written.
    struct Buffer {
        char* data;
        std::uint64_t* ends;
        std::size_t length;
    };
    // Made when first needed: the buffers that take turns with output_, each either spare
    // or being written (in the order handed over), and the background write.
    static constexpr int kSpareBuffers = vandrel::WriteBehind::kDepth;
    Buffer spares_[kSpareBuffers] = {};
    int spare_count_ = 0;
    Buffer in_flight_[kSpareBuffers] = {};
    int in_flight_head_ = 0;
    int in_flight_count_ = 0;
    std::unique_ptr<vandrel::WriteBehind> writer_;
    std::uint64_t background_after_ = kBackgroundWriteAfter;
    std::uint64_t handed_ = 0;  // bytes of the operation the file has taken, before output_[0]
    std::uint64_t whole_ = 0;   // where the last record the file has taken whole ends
    bool write_failed_ = false;
    bool count_saturated_ = false;  // NextLine stopped at INT32_MAX instead of overflowing
    int write_errno_ = 0;

    vandrel::OpenTarget open_target_ = vandrel::OpenTarget::kAny;
    RecordLayout layout_ = RecordLayout::kDelimiterAfter;
    bool unbounded_ = false;
    std::size_t carry_length_ = 0;  // bytes in CarryBuffer
    ProgressCallback progress_ = nullptr;
    void* progress_context_ = nullptr;
    vandrel::ScanPath scan_path_ = vandrel::BestScanPath();

    ReverseError last_error_ = ReverseError::kNone;
    int last_errno_ = 0;
    ReverseErrorFile last_error_file_ = ReverseErrorFile::kNone;
};
