// RecordOutput: everything between "here are a record's bytes" and the destination file. It
// buffers the records, remembers where each one ends, hands full buffers to a background write
// once the output has grown, counts the records against the line limit and adds the limit
// notice, and on a failed write cuts a regular file back to the last record it took whole.
//
// The scan pushes records; every push answers whether to go on, whether the line limit has
// been reached (the record just pushed was the limit-th, or an earlier one was), or whether a
// write has failed. A record is either pushed at once (Push) or in parts followed by its end
// (PushPart ... EndRecord); the bytes the file receives are exactly those pushed, in order.
//
// Whole records. Every record end is marked in the buffer that holds it. When a write fails
// (at once, or on the background thread), the file is cut back to the end of the last record
// it took whole, so a regular file holds whole records only (a pipe or device keeps what it
// took). DropPartialRecord does the same for a record whose source could not be read to its
// end.
//
// Memory. One buffer of at most kBufferSize bytes, sized at Reserve to the output expected and
// grown to kBufferSize when the records need more; WriteBehind::kDepth more of kBufferSize each,
// and the background thread, only once an operation has written SetBackgroundWriteAfter bytes
// (or from the start when it is expected to write kBackgroundWriteAtOnce, see Reserve).
// Every buffer has kSlack bytes of room past its capacity for a span copy (Cursor::Put).
//
// One object serves one operation at a time, from one thread.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/write_behind.h"
#include "platform/file.h"

namespace vandrel {

// Copies `length` bytes. Most records are shorter than kSpanCopy bytes and are moved as
// exactly 32 or kSpanCopy bytes, a fixed run of vector moves instead of a library call:
// the source must have kSpanCopy readable bytes from `from` and the destination room for as
// many; the bytes moved past `length`, whatever they hold, are overwritten later or never
// written out. (The small classes spare short records most of the stores.)
constexpr std::size_t kSpanCopy = 128;

inline void CopySpan(char* to, const char* from, std::size_t length) {
    // 32 bytes moved as one value: one vector move each way where the build has 32-byte
    // vectors, two or more elsewhere. memcpy to and from the value assumes no alignment.
    using Bytes32 = char __attribute__((vector_size(32)));
    if (length <= 8) {
        // Records this short come in runs (a file of short lines): a narrow store keeps the
        // overlapping stores of neighbouring records from crossing cache lines as often.
        std::uint64_t a;
        std::memcpy(&a, from, sizeof a);
        std::memcpy(to, &a, sizeof a);
    } else if (length <= kSpanCopy) {
        Bytes32 a;
        std::memcpy(&a, from, sizeof a);
        std::memcpy(to, &a, sizeof a);
        if (length > sizeof a) {
            Bytes32 b;
            Bytes32 c;
            Bytes32 d;
            std::memcpy(&b, from + 32, sizeof b);
            std::memcpy(&c, from + 64, sizeof c);
            std::memcpy(&d, from + 96, sizeof d);
            std::memcpy(to + 32, &b, sizeof b);
            std::memcpy(to + 64, &c, sizeof c);
            std::memcpy(to + 96, &d, sizeof d);
        }
        static_assert(4 * sizeof(Bytes32) == kSpanCopy, "four vectors make a span copy");
    } else {
        std::memcpy(to, from, length);
    }
}

class RecordOutput {
  public:
    static constexpr std::size_t kBufferSize = std::size_t{224} * 1024;
    static constexpr std::size_t kSlack = kSpanCopy;
    static constexpr std::uint64_t kBackgroundWriteAfter = std::uint64_t{1024} * 1024;
    // An operation expected (Reserve) to write at least this much starts the background write
    // with its first full buffer: the thread's start is then paid back many times over.
    static constexpr std::uint64_t kBackgroundWriteAtOnce = std::uint64_t{4} * 1024 * 1024;

    enum class Status {
        kGoOn,          // the record is taken
        kLimitReached,  // the limit-th record has been pushed: push no more
        kFailed,        // a write failed in this operation (see Errno); push no more
    };

    // The background write starts after kBackgroundWriteAfter bytes, or never when the process
    // may run on one processor only (a second thread would only take turns with the scan).
    RecordOutput();
    ~RecordOutput();  // waits for the background writes in flight
    RecordOutput(const RecordOutput&) = delete;
    RecordOutput& operator=(const RecordOutput&) = delete;

    // Starts an operation: nothing buffered, nothing written, no failure, record 1 next.
    void Reset();
    // Makes the buffer hold at least min(kBufferSize, expected) bytes. Throws std::bad_alloc.
    // With the default policy (no SetBackgroundWriteAfter) and more than one processor, an
    // `expected` of kBackgroundWriteAtOnce or more starts this operation's background write
    // with its first full buffer.
    void Reserve(std::uint64_t expected);
    // The file the following pushes go to, the line limit (0 none, negative: no record at all)
    // and whether the CR LF notice "\r\n[lines skipped - output limited to <limit> lines]\r\n"
    // follows the limit-th record. Every push between two Flush calls must go to one file.
    void Use(File& file, std::int32_t limit, bool notice) {
        file_ = &file;
        limit_ = limit;
        notice_ = notice;
    }
    void SetFile(File& file) { file_ = &file; }

    // One record: the n bytes at `data`, then the m bytes at `tail`.
    Status Push(const char* data, std::size_t n, const char* tail, std::size_t m);
    // Bytes of a record pushed in parts; the record ends at EndRecord. Only kGoOn or kFailed.
    Status PushPart(const char* data, std::size_t n);
    // Ends the record pushed in parts: counts it and adds the notice when it is the limit-th.
    Status EndRecord();
    // Forgets the parts of a record not ended: dropped from the buffer, and cut off the file
    // at Flush when some already reached it.
    void DropPartialRecord();

    // Hands every buffered byte to the file and waits for the writes in flight. True when no
    // write of the operation has failed.
    bool Flush();

    bool LimitReached() const { return limit_ != 0 && (line_ > limit_ || saturated_); }
    bool Failed() const { return failed_; }
    int Errno() const { return errno_; }
    // The 1-based number of the next record, as counted by the pushes.
    std::int32_t NextLine() const { return line_; }
    void SetNextLine(std::int32_t line) {
        line_ = line;
        saturated_ = false;
    }

    // Once an operation has written this many bytes, full buffers are written on a background
    // thread while the next one fills. 0 starts with the first full buffer; UINT64_MAX never.
    // Set, it holds whatever the processors.
    void SetBackgroundWriteAfter(std::uint64_t bytes) {
        background_after_ = bytes;
        start_after_ = bytes;
        background_set_ = true;
    }

    // The output state of the scan's quick path, held in registers while records are copied
    // (a member would be reloaded after every copy, which may alias it). Take it, Put records
    // while they Fit and their number stays below PlainBelow, and Give it back before any
    // other call.
    // The end marks of the word of `ends` being filled are collected in `bits` and stored when
    // the records move on to the next word, or at Give: short records would otherwise chain
    // one read-modify-write of that word in memory after another.
    struct Cursor {
        char* data;
        std::uint64_t* ends;
        std::size_t used;
        std::size_t capacity;
        std::int32_t line;
        std::size_t word;    // the index in `ends` that `bits` belongs to
        std::uint64_t bits;  // end marks not yet stored in ends[word]

        bool Fits(std::size_t n) const { return n <= capacity - used; }
        // One whole record of n bytes; `from` has kSpanCopy readable bytes past n.
        void Put(const char* from, std::size_t n) {
            CopySpan(data + used, from, n);
            used += n;
            const std::size_t at = used >> 6;
            if (at != word) {
                ends[word] |= bits;
                word = at;
                bits = 0;
            }
            bits |= std::uint64_t{1} << (used & 63);
            ++line;
        }
    };
    Cursor Take() const { return Cursor{data_, ends_, used_, capacity_, line_, used_ >> 6, 0}; }
    void Give(const Cursor& cursor) {
        cursor.ends[cursor.word] |= cursor.bits;
        used_ = cursor.used;
        line_ = cursor.line;
    }
    // Records numbered below this need neither the notice nor a check of the limit.
    std::int32_t PlainBelow() const;

  private:
    // A buffer with one bit per position 0 .. capacity in `ends`, set where a record ends.
    struct Buffer {
        char* data = nullptr;
        std::uint64_t* ends = nullptr;
        std::size_t capacity = 0;
        std::size_t length = 0;  // bytes being written, while in flight
    };
    static Buffer MakeBuffer(std::size_t capacity);
    static void FreeBuffer(Buffer& buffer);
    static std::size_t EndWords(std::size_t capacity) { return capacity / 64 + 1; }

    Status Count();
    bool Append(const char* data, std::size_t n);
    void MarkRecordEnd();
    bool Grow();
    bool HandOff();
    bool CompleteWrites();
    void SettleOldest();
    bool Drop();
    bool MakeSpares();
    void Settle(bool written, std::size_t accepted, int error, std::uint64_t* ends,
                std::size_t length);
    void WriteFailed(std::size_t accepted, std::uint64_t whole_end);
    bool CutBackTo(std::uint64_t whole_end, std::uint64_t file_end);
    static std::size_t LastRecordEnd(const std::uint64_t* ends, std::size_t up_to);
    static void ClearRecordEnds(std::uint64_t* ends, std::size_t up_to);

    // The buffer being filled.
    char* data_ = nullptr;
    std::uint64_t* ends_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;

    static constexpr int kDepth = WriteBehind::kDepth;
    Buffer spares_[kDepth] = {};
    int spare_count_ = 0;
    Buffer in_flight_[kDepth] = {};  // in the order handed over, from in_flight_head_
    int in_flight_head_ = 0;
    int in_flight_count_ = 0;
    std::unique_ptr<WriteBehind> writer_;
    std::uint64_t background_after_;
    std::uint64_t start_after_;    // this operation's threshold (see Reserve)
    bool background_set_ = false;  // SetBackgroundWriteAfter was called

    File* file_ = nullptr;
    std::int32_t limit_ = 0;
    bool notice_ = false;
    std::int32_t line_ = 1;
    bool saturated_ = false;  // line_ stopped at INT32_MAX instead of overflowing

    std::uint64_t handed_ = 0;  // bytes of the operation the file has taken, before data_[0]
    std::uint64_t whole_ = 0;   // where the last record the file has taken whole ends
    bool failed_ = false;
    bool cut_due_ = false;  // a partial record was dropped: cut the file back at Flush
    int errno_ = 0;
};

}  // namespace vandrel
