// RecordOutput on its own, writing to a scratch file that records what reached it: the bytes
// of the records pushed (at once, in parts, through the cursor), the line limit and its
// notice, and the cut back to whole records when a write fails or a record is dropped.

#include "engine/record_output.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/test_util.h"
#include "platform/fault_injection.h"
#include "platform/file.h"

namespace {

using Status = vandrel::RecordOutput::Status;
using vandrel::FaultMode;
using vandrel::RecordOutput;
using vandrel::ScopedFaultInjector;
using vandrel::SystemCall;
using vandrel::testing::IsWholeRecordPrefix;
using vandrel::testing::LimitNotice;
using vandrel::testing::ReadFile;
using vandrel::testing::TempDir;

// A destination file in a scratch folder, and what it holds once closed.
class Recording {
  public:
    Recording() : path_(dir_ / "out"), file_(vandrel::CreateDestinationFile(path_.c_str())) {}
    vandrel::File& File() { return file_; }
    std::string Contents() {
        file_.Close();
        return ReadFile(path_);
    }

  private:
    TempDir dir_;
    std::string path_;
    vandrel::File file_;
};

std::vector<std::string> Records(std::size_t count, std::size_t length) {
    std::vector<std::string> records;
    for (std::size_t i = 0; i < count; ++i) {
        std::string r =
            std::to_string(i) + ":" + std::string(length + i % 7, static_cast<char>('a' + i % 26));
        records.push_back(r + "\n");
    }
    return records;
}

std::string Joined(const std::vector<std::string>& records) {
    std::string out;
    for (const std::string& r : records) {
        out += r;
    }
    return out;
}

// Every way of pushing a record gives its bytes, in order: whole, as record and tail, in
// parts, through the cursor; from a buffer reserved small and grown, past full buffers, with
// a record larger than a whole buffer among them, with and without the background write.
TEST(RecordOutputTest, WritesThePushedBytesInOrder) {
    std::vector<std::string> records = Records(3000, 90);
    records[1500] = std::string(RecordOutput::kBufferSize + 777, 'L') + "\n";
    for (const std::uint64_t background : {~std::uint64_t{0}, std::uint64_t{0}}) {
        for (const std::uint64_t reserve : {std::uint64_t{10}, std::uint64_t{1} << 30}) {
            SCOPED_TRACE("reserve " + std::to_string(reserve));
            Recording out;
            RecordOutput output;
            output.SetBackgroundWriteAfter(background);
            output.Reset();
            output.Reserve(reserve);
            output.Use(out.File(), 0, false);
            for (std::size_t i = 0; i < records.size(); ++i) {
                const std::string& r = records[i];
                Status status = Status::kGoOn;
                switch (i % 4) {
                    case 0:
                        status = output.Push(r.data(), r.size(), nullptr, 0);
                        break;
                    case 1:
                        status = output.Push(r.data(), r.size() - 1, "\n", 1);
                        break;
                    case 2:
                        ASSERT_EQ(output.PushPart(r.data(), 3), Status::kGoOn);
                        ASSERT_EQ(output.PushPart(r.data() + 3, r.size() - 3), Status::kGoOn);
                        status = output.EndRecord();
                        break;
                    default: {
                        RecordOutput::Cursor cursor = output.Take();
                        const std::string padded = r + std::string(vandrel::kSpanCopy, '#');
                        if (cursor.Fits(r.size()) && cursor.line < output.PlainBelow()) {
                            cursor.Put(padded.data(), r.size());
                            output.Give(cursor);
                        } else {
                            status = output.Push(r.data(), r.size(), nullptr, 0);
                        }
                    }
                }
                ASSERT_EQ(status, Status::kGoOn) << i;
            }
            EXPECT_EQ(output.NextLine(), static_cast<std::int32_t>(records.size()) + 1);
            ASSERT_TRUE(output.Flush());
            EXPECT_TRUE(out.Contents() == Joined(records));
        }
    }
}

TEST(RecordOutputTest, LineLimitAndNotice) {
    struct Case {
        std::int32_t limit;
        bool notice;
        std::size_t taken;  // records written
    };
    const Case cases[] = {{3, true, 3},  {3, false, 3},  {1, true, 1},  {0, true, 10},
                          {-1, true, 0}, {10, true, 10}, {11, true, 10}};
    const std::vector<std::string> records = Records(10, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        Recording out;
        RecordOutput output;
        output.Reset();
        output.Use(out.File(), c.limit, c.notice);
        std::size_t pushed = 0;
        for (const std::string& r : records) {
            const std::int32_t line = output.NextLine();
            const Status status = output.Push(r.data(), r.size(), nullptr, 0);
            pushed += output.NextLine() > line ? 1 : 0;
            if (status != Status::kGoOn) {
                EXPECT_EQ(status, Status::kLimitReached);
                // Pushing more changes nothing.
                EXPECT_EQ(output.Push("x", 1, nullptr, 0), Status::kLimitReached);
                break;
            }
        }
        EXPECT_EQ(pushed, c.taken);
        EXPECT_EQ(output.LimitReached(), c.limit != 0 && c.limit <= 10);
        ASSERT_TRUE(output.Flush());
        std::vector<std::string> taken(records.begin(),
                                       records.begin() + static_cast<std::ptrdiff_t>(c.taken));
        const bool notice = c.notice && c.limit > 0 && c.limit <= 10;
        EXPECT_EQ(out.Contents(), Joined(taken) + (notice ? LimitNotice(c.limit) : ""));
    }
}

// A write that fails leaves the file cut back to the records it took whole, whichever write
// fails and however (at once, after a short count), on this thread or the background one.
TEST(RecordOutputTest, FailedWriteCutsBackToWholeRecords) {
    const std::vector<std::string> records = Records(20000, 60);  // about 1.4 MiB
    for (const std::uint64_t background : {~std::uint64_t{0}, std::uint64_t{0}}) {
        for (const FaultMode mode : {FaultMode::kFromThenOn, FaultMode::kShortThenFail}) {
            for (const int nth : {1, 2, 5}) {
                SCOPED_TRACE(std::string(vandrel::FaultModeName(mode)) + ", write " +
                             std::to_string(nth) + (background == 0 ? ", background" : ""));
                Recording out;
                RecordOutput output;
                output.SetBackgroundWriteAfter(background);
                output.Reset();
                output.Use(out.File(), 0, false);
                Status status = Status::kGoOn;
                bool flushed = true;
                {
                    ScopedFaultInjector faults(SystemCall::kWrite, nth, mode, ENOSPC);
                    for (const std::string& r : records) {
                        status = output.Push(r.data(), r.size(), nullptr, 0);
                        if (status != Status::kGoOn) {
                            break;
                        }
                    }
                    flushed = output.Flush();
                    EXPECT_TRUE(faults.Fired());
                }
                EXPECT_FALSE(flushed);
                EXPECT_TRUE(output.Failed());
                EXPECT_EQ(output.Errno(), ENOSPC);
                EXPECT_EQ(output.Push("x\n", 2, nullptr, 0), Status::kFailed);
                const std::string written = out.Contents();
                EXPECT_LT(written.size(), Joined(records).size());
                EXPECT_TRUE(IsWholeRecordPrefix(written, records)) << written.size();
            }
        }
    }
}

// Which thread writes the first full buffer: the background one at once when the output is
// expected to be large, this one for a smaller output (until the threshold), and never the
// background one when the threshold was set to never, whatever the output expected.
TEST(RecordOutputTest, LargeExpectedOutputStartsTheBackgroundWriteAtOnce) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) < 2) {
        GTEST_SKIP() << "one processor: the output never starts a background write";
    }
    struct Case {
        std::uint64_t expected;
        bool set_never;
        bool first_in_background;
    };
    const Case cases[] = {
        {RecordOutput::kBackgroundWriteAtOnce, false, true},
        {RecordOutput::kBackgroundWriteAtOnce - 1, false, false},
        {RecordOutput::kBackgroundWriteAtOnce, true, false},
    };
    const std::vector<std::string> records = Records(8000, 60);  // about 0.5 MiB: 2 buffers
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.expected) + (c.set_never ? ", never" : ""));
        Recording out;
        RecordOutput output;
        if (c.set_never) {
            output.SetBackgroundWriteAfter(~std::uint64_t{0});
        }
        output.Reset();
        output.Reserve(c.expected);
        output.Use(out.File(), 0, false);
        std::thread::id first_writer;
        {
            ScopedFaultInjector faults(SystemCall::kWrite, 0, FaultMode::kFromThenOn);
            faults.After(SystemCall::kWrite, 1, [&] { first_writer = std::this_thread::get_id(); });
            for (const std::string& r : records) {
                ASSERT_EQ(output.Push(r.data(), r.size(), nullptr, 0), Status::kGoOn);
            }
            ASSERT_TRUE(output.Flush());
        }
        EXPECT_EQ(first_writer != std::this_thread::get_id(), c.first_in_background);
        EXPECT_EQ(out.Contents(), Joined(records));
    }
}

// A record pushed in parts and then dropped leaves no trace, whether its parts are still in
// the buffer or have partly reached the file already.
TEST(RecordOutputTest, DroppedPartialRecordIsCutOff) {
    const std::vector<std::string> records = Records(50, 20);
    for (const std::size_t part_length : {std::size_t{100}, RecordOutput::kBufferSize / 3}) {
        for (const int parts : {1, 5}) {
            SCOPED_TRACE(std::to_string(parts) + " parts of " + std::to_string(part_length));
            Recording out;
            RecordOutput output;
            output.Reset();
            output.Use(out.File(), 0, false);
            for (const std::string& r : records) {
                ASSERT_EQ(output.Push(r.data(), r.size(), nullptr, 0), Status::kGoOn);
            }
            const std::string part(part_length, 'p');
            for (int i = 0; i < parts; ++i) {
                ASSERT_EQ(output.PushPart(part.data(), part.size()), Status::kGoOn);
            }
            output.DropPartialRecord();
            ASSERT_TRUE(output.Flush());
            EXPECT_TRUE(out.Contents() == Joined(records));
        }
    }
}

// The end marks of records put through the cursor all reach the buffer's map, those of the
// word being filled when the cursor is given back included: a dropped partial record is cut
// back to exactly the last whole record, which a lost mark would move further back. Runs of
// short records put many marks into each word, and into several words per run.
TEST(RecordOutputTest, CursorRecordEndsSurviveADroppedRecord) {
    struct Case {
        std::size_t length;   // bytes per record
        std::size_t per_run;  // records put between one Take and its Give
    };
    const Case cases[] = {{1, 1}, {1, 200}, {3, 50}, {8, 17}, {9, 64}, {63, 5}, {64, 3}, {65, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " bytes, " + std::to_string(c.per_run) + " a run");
        Recording out;
        RecordOutput output;
        output.Reset();
        output.Reserve(std::uint64_t{1} << 20);
        output.Use(out.File(), 0, false);
        std::vector<std::string> records;
        for (std::size_t run = 0; run < 4; ++run) {
            RecordOutput::Cursor cursor = output.Take();
            for (std::size_t i = 0; i < c.per_run; ++i) {
                std::string r(c.length - 1, static_cast<char>('a' + records.size() % 26));
                r += '\n';
                const std::string padded = r + std::string(vandrel::kSpanCopy, '#');
                ASSERT_TRUE(cursor.Fits(r.size()));
                cursor.Put(padded.data(), r.size());
                records.push_back(r);
            }
            output.Give(cursor);
        }
        ASSERT_EQ(output.PushPart("partial", 7), Status::kGoOn);
        output.DropPartialRecord();
        ASSERT_TRUE(output.Flush());
        EXPECT_TRUE(out.Contents() == Joined(records));
    }
}

}  // namespace
