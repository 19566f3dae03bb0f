#include "engine/record_output.h"

#include <sched.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace vandrel {

namespace {

constexpr char kNoticeFormat[] = "\r\n[lines skipped - output limited to %d lines]\r\n";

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

// True when this thread may run on one processor only.
bool OneProcessor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) == 1;
}

}  // namespace

RecordOutput::RecordOutput()
    : background_after_(OneProcessor() ? std::numeric_limits<std::uint64_t>::max()
                                       : kBackgroundWriteAfter),
      start_after_(background_after_) {}

RecordOutput::~RecordOutput() {
    writer_.reset();  // waits for the writes in flight, which use the buffers
    Buffer current{data_, ends_, capacity_, 0};
    FreeBuffer(current);
    for (int i = 0; i < in_flight_count_; ++i) {
        FreeBuffer(in_flight_[(in_flight_head_ + i) % kDepth]);
    }
    for (int i = 0; i < spare_count_; ++i) {
        FreeBuffer(spares_[i]);
    }
}

RecordOutput::Buffer RecordOutput::MakeBuffer(std::size_t capacity) {
    // Only the record ends need zeros; the bytes are written before they are read.
    std::unique_ptr<char[]> data(new char[capacity + kSlack]);
    std::unique_ptr<std::uint64_t[]> ends(new std::uint64_t[EndWords(capacity)]());
    return Buffer{data.release(), ends.release(), capacity, 0};
}

void RecordOutput::FreeBuffer(Buffer& buffer) {
    delete[] buffer.data;
    delete[] buffer.ends;
    buffer = Buffer{};
}

void RecordOutput::Reset() {
    while (in_flight_count_ > 0) {
        SettleOldest();
    }
    if (used_ > 0) {
        ClearRecordEnds(ends_, used_);
    }
    used_ = 0;
    handed_ = 0;
    whole_ = 0;
    failed_ = false;
    cut_due_ = false;
    errno_ = 0;
    line_ = 1;
    saturated_ = false;
    start_after_ = background_after_;
}

void RecordOutput::Reserve(std::uint64_t expected) {
    if (!background_set_ && background_after_ != std::numeric_limits<std::uint64_t>::max() &&
        expected >= kBackgroundWriteAtOnce) {
        start_after_ = 0;
    }
    const std::size_t need =
        expected < kBufferSize ? static_cast<std::size_t>(expected) : kBufferSize;
    if (capacity_ >= need || used_ > 0) {
        return;
    }
    Buffer made = MakeBuffer(need);
    Buffer old{data_, ends_, capacity_, 0};
    FreeBuffer(old);
    data_ = made.data;
    ends_ = made.ends;
    capacity_ = made.capacity;
}

bool RecordOutput::Grow() {
    Buffer made;
    try {
        made = MakeBuffer(kBufferSize);
    } catch (const std::bad_alloc&) {
        return false;  // the small buffer is written out more often instead
    }
    if (used_ > 0) {
        std::memcpy(made.data, data_, used_);
        std::memcpy(made.ends, ends_, ((used_ >> 6) + 1) * sizeof *ends_);
    }
    Buffer old{data_, ends_, capacity_, 0};
    FreeBuffer(old);
    data_ = made.data;
    ends_ = made.ends;
    capacity_ = made.capacity;
    return true;
}

std::int32_t RecordOutput::PlainBelow() const {
    return limit_ == 0  ? std::numeric_limits<std::int32_t>::max()
           : limit_ > 0 ? limit_
                        : std::numeric_limits<std::int32_t>::min();
}

RecordOutput::Status RecordOutput::Push(const char* data, std::size_t n, const char* tail,
                                        std::size_t m) {
    if (LimitReached()) {
        return Status::kLimitReached;
    }
    if (failed_) {
        return Status::kFailed;
    }
    if (n + m <= capacity_ - used_) {
        char* to = data_ + used_;
        if (n > 0) {
            std::memcpy(to, data, n);
        }
        CopySmall(to + n, tail, m);
        used_ += n + m;
    } else if (!Append(data, n) || !Append(tail, m)) {
        return Status::kFailed;
    }
    return Count();
}

RecordOutput::Status RecordOutput::PushPart(const char* data, std::size_t n) {
    return Append(data, n) ? Status::kGoOn : Status::kFailed;
}

RecordOutput::Status RecordOutput::EndRecord() {
    return failed_ ? Status::kFailed : Count();
}

RecordOutput::Status RecordOutput::Count() {
    MarkRecordEnd();
    if (line_ < std::numeric_limits<std::int32_t>::max()) {
        ++line_;
    } else {
        saturated_ = true;
    }
    if (!LimitReached()) {
        return Status::kGoOn;
    }
    if (notice_) {
        char notice[sizeof kNoticeFormat + 16];
        const int length = std::snprintf(notice, sizeof notice, kNoticeFormat, limit_);
        if (!Append(notice, static_cast<std::size_t>(length))) {
            return Status::kFailed;
        }
        MarkRecordEnd();
    }
    return Status::kLimitReached;
}

void RecordOutput::DropPartialRecord() {
    // No record end lies among the parts: the last one in the buffer is where they start, or
    // they started in a buffer handed over before.
    if (used_ > 0) {
        used_ = LastRecordEnd(ends_, used_);
    }
    cut_due_ = true;
}

bool RecordOutput::Append(const char* data, std::size_t n) {
    if (failed_) {
        return false;
    }
    if (n == 0) {
        return true;
    }
    if (n > capacity_ - used_ && !(capacity_ < kBufferSize && Grow() && n <= capacity_ - used_)) {
        if (n > capacity_) {
            // Larger than the whole buffer: straight to the file, in order after everything
            // buffered before. No record ends inside these bytes.
            if (!Flush()) {
                return false;
            }
            std::size_t accepted = 0;
            if (!file_->Write(data, n, &accepted)) {
                WriteFailed(accepted, whole_);
                return false;
            }
            handed_ += n;
            return true;
        }
        if (!HandOff()) {
            return false;
        }
    }
    std::memcpy(data_ + used_, data, n);
    used_ += n;
    return true;
}

void RecordOutput::MarkRecordEnd() {
    if (used_ == 0) {
        whole_ = handed_;  // the record's last bytes went straight to the file
        return;
    }
    ends_[used_ >> 6] |= std::uint64_t{1} << (used_ & 63);
}

bool RecordOutput::Flush() {
    HandOff();
    CompleteWrites();
    if (cut_due_ && !failed_) {
        cut_due_ = false;
        if (handed_ > whole_ && CutBackTo(whole_, handed_)) {
            handed_ = whole_;
        }
    }
    return !failed_;
}

bool RecordOutput::HandOff() {
    if (failed_) {
        return Drop();
    }
    if (used_ == 0) {
        return true;
    }
    // The background write pays off once the output has grown past a few buffers; for less,
    // starting it costs more than it saves. (A write in flight means the output had grown past
    // the threshold already.)
    if ((in_flight_count_ > 0 || handed_ >= start_after_) && MakeSpares()) {
        // The buffer to fill next: a spare one, or else the oldest in flight once written.
        if (spare_count_ == 0) {
            SettleOldest();
        }
        if (failed_) {
            return Drop();
        }
        if (writer_->Start(*file_, data_, used_)) {
            in_flight_[(in_flight_head_ + in_flight_count_) % kDepth] = {data_, ends_, capacity_,
                                                                         used_};
            ++in_flight_count_;
            const Buffer next = spares_[--spare_count_];
            data_ = next.data;
            ends_ = next.ends;
            capacity_ = next.capacity;
            used_ = 0;
            return true;
        }
    }
    // On this thread, after everything in flight.
    if (!CompleteWrites()) {
        return Drop();
    }
    std::size_t accepted = 0;
    const bool written = file_->Write(data_, used_, &accepted);
    Settle(written, accepted, errno, ends_, used_);
    used_ = 0;
    return written;
}

bool RecordOutput::Drop() {
    if (used_ > 0) {
        ClearRecordEnds(ends_, used_);
    }
    used_ = 0;
    return false;
}

bool RecordOutput::MakeSpares() {
    if (writer_ != nullptr) {
        return true;
    }
    // Without the memory the writes simply stay on this thread.
    Buffer made[kDepth] = {};
    try {
        for (Buffer& buffer : made) {
            buffer = MakeBuffer(kBufferSize);
        }
        writer_ = std::make_unique<WriteBehind>();
    } catch (const std::bad_alloc&) {
        for (Buffer& buffer : made) {
            FreeBuffer(buffer);
        }
        return false;
    }
    for (int i = 0; i < kDepth; ++i) {
        spares_[i] = made[i];
    }
    spare_count_ = kDepth;
    return true;
}

void RecordOutput::SettleOldest() {
    const WriteBehind::Outcome done = writer_->Wait();
    const Buffer written = in_flight_[in_flight_head_];
    in_flight_head_ = (in_flight_head_ + 1) % kDepth;
    --in_flight_count_;
    // A write cancelled behind a failed one has nothing to settle: the failure came first.
    if (done.ok || !failed_) {
        Settle(done.ok, done.accepted, done.error, written.ends, written.length);
    } else {
        ClearRecordEnds(written.ends, written.length);
    }
    spares_[spare_count_++] = {written.data, written.ends, written.capacity, 0};
}

bool RecordOutput::CompleteWrites() {
    while (in_flight_count_ > 0) {
        SettleOldest();
    }
    return !failed_;
}

void RecordOutput::Settle(bool written, std::size_t accepted, int error, std::uint64_t* ends,
                          std::size_t length) {
    if (!written) {
        errno = error;
        const std::size_t end = LastRecordEnd(ends, accepted);
        WriteFailed(accepted, end > 0 ? handed_ + end : whole_);
    } else {
        const std::size_t end = LastRecordEnd(ends, length);
        if (end > 0) {
            whole_ = handed_ + end;
        }
        handed_ += length;
    }
    ClearRecordEnds(ends, length);
}

void RecordOutput::WriteFailed(std::size_t accepted, std::uint64_t whole_end) {
    failed_ = true;
    errno_ = errno;
    CutBackTo(whole_end, handed_ + accepted);
    errno = errno_;
}

bool RecordOutput::CutBackTo(std::uint64_t whole_end, std::uint64_t file_end) {
    // The file holds the operation's bytes up to file_end; cutting off those behind the last
    // whole record keeps the promise that it holds whole records only. Pipes and devices
    // cannot be cut: what they took is gone.
    const std::uint64_t excess = file_end - whole_end;
    std::uint64_t position = 0;
    return excess > 0 && file_->IsRegular() && file_->Tell(&position) && position >= excess &&
           file_->Truncate(position - excess);
}

std::size_t RecordOutput::LastRecordEnd(const std::uint64_t* ends, std::size_t up_to) {
    std::size_t i = up_to >> 6;
    // Positions i * 64 .. up_to.
    std::uint64_t word = ends[i] & (~std::uint64_t{0} >> (63 - (up_to & 63)));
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

void RecordOutput::ClearRecordEnds(std::uint64_t* ends, std::size_t up_to) {
    std::memset(ends, 0, ((up_to >> 6) + 1) * sizeof *ends);
}

}  // namespace vandrel
