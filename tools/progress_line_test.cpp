/*
 * Checks the text functions against tables of inputs and expected strings, and ProgressLine by the
 * exact bytes it writes to a temporary stream. Times are fixed offsets from a zero time point, so
 * no test sleeps or depends on the machine's speed. Each drawing is expected as a carriage return,
 * the erase escape and then the text; an erasure is the same prefix with nothing after it.
 * Captured reads the stream back between updates, which ties each byte to the call that wrote it.
 */
#include "tools/progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vandrel {
namespace {

TEST(ProgressLineTest, FormatBytes) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // The rows sit on both sides of each change of unit. UINT64_MAX is one byte short of 2^64,
    // which would be 16777216 TiB, so the cut-off figure is 16777215.9; scaling the count by ten
    // before dividing would overflow on this row.
    const Case cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {2047, "1.9 KiB"},  // cut off, not rounded up
        {1536, "1.5 KiB"},
        {1024 * 1024 - 1, "1023.9 KiB"},
        {1024ull * 1024, "1.0 MiB"},
        {(1ull << 30) * 5 / 2, "2.5 GiB"},
        {1ull << 40, "1.0 TiB"},
        {UINT64_MAX, "16777215.9 TiB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatBytes(c.bytes), c.text) << c.bytes;
    }
}

TEST(ProgressLineTest, FormatProgress) {
    struct Case {
        std::uint64_t done;
        std::uint64_t total;
        double seconds;
        const char* text;
    };
    const std::uint64_t mib = std::uint64_t{1024} * 1024;
    // In the second row 12.5 of 100 MiB is 12.5%, cut to 12, and 12.5 MiB in half a second gives
    // 25.0 MiB/s. The largest known total is UINT64_MAX - 1, because UINT64_MAX itself is
    // kUnknownTotal.
    const Case cases[] = {
        {0, 100 * mib, 0.0, "reversing 0 B of 100.0 MiB (0%)"},
        {25 * mib / 2, 100 * mib, 0.5, "reversing 12.5 MiB of 100.0 MiB (12%), 25.0 MiB/s"},
        {100 * mib - 1, 100 * mib, 1.0, "reversing 99.9 MiB of 100.0 MiB (99%), 99.9 MiB/s"},
        {100 * mib, 100 * mib, 2.0, "reversing 100.0 MiB of 100.0 MiB (100%), 50.0 MiB/s"},
        {UINT64_MAX - 1, UINT64_MAX - 1, 1.0,
         "reversing 16777215.9 TiB of 16777215.9 TiB (100%), 16777215.9 TiB/s"},
        {3 * mib, kUnknownTotal, 1.5, "reversing: 3.0 MiB, 2.0 MiB/s"},
        {3 * mib, kUnknownTotal, -1.0, "reversing: 3.0 MiB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatProgress("reversing", c.done, c.total, c.seconds), c.text);
    }
}

TEST(ProgressLineTest, FitToColumns) {
    struct Case {
        std::string text;
        std::size_t columns;
        std::string fitted;
    };
    const Case cases[] = {
        {"reading", 0, "reading"},  // no width known
        {"reading", 8, "reading"},  // 7 bytes fit in 8 columns
        {"reading", 7, "readin"},   // the last column stays free
        {"reading", 1, ""},
        {"ab\xc3\xa9", 4, "ab"},  // not inside the two bytes of e-acute
        {"ab\xc3\xa9", 5, "ab\xc3\xa9"},
        {"a\xe2\x82\xac", 4, "a"},  // nor inside the three of the euro sign
        {"a\xe2\x82\xacz", 5, "a\xe2\x82\xac"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitToColumns(c.text, c.columns), c.fitted) << c.text << " " << c.columns;
    }
    // A drawn line on a narrow terminal.
    std::FILE* out = std::tmpfile();
    {
        // Twelve columns leave room for 11 bytes, which is exactly "reading '/a". The inner scope
        // ends before the stream is read, so the destructor's erase is part of the expected bytes.
        ProgressLine line(out, true, 12);
        const ProgressLine::Clock::time_point t0{};
        line.Start("reading '/a/long/path'", t0);
        line.Update(5, kUnknownTotal, t0 + ProgressLine::kInterval);
    }
    std::rewind(out);
    char buffer[64] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
    std::fclose(out);
    EXPECT_EQ(std::string(buffer, n), "\r\x1b[Kreading '/a\r\x1b[K");
}

// Everything a ProgressLine writes, through a real stream.
class Captured {
  public:
    Captured() : file_(std::tmpfile()) {}
    ~Captured() { std::fclose(file_); }
    std::FILE* get() const { return file_; }
    std::string Text() const {
        // Flushing and then rewinding is what allows a stream that was just written to be read.
        std::fflush(file_);
        std::string text;
        std::rewind(file_);
        // Reading on to end-of-file leaves the position at the end, so the next drawing is
        // appended, and C permits a write straight after a read only when that read met
        // end-of-file. `c` is an int so that a 0xff byte differs from EOF.
        for (int c; (c = std::fgetc(file_)) != EOF;) {
            text.push_back(static_cast<char>(c));
        }
        return text;
    }

  private:
    std::FILE* file_;
};

TEST(ProgressLineTest, DrawsAtMostEveryIntervalAndClears) {
    using std::chrono::milliseconds;
    const ProgressLine::Clock::time_point t0{};
    struct Step {
        int at;  // milliseconds after the start
        std::uint64_t done;
        const char* drawn;  // what this update adds; "" for nothing
    };
    // The update at 499 ms comes 249 ms after the drawing at 250 and stays silent; the one at 500
    // draws. Rates run from the start of the phase, not from the last drawing: 10000 bytes over 5
    // s is 2000 bytes a second, shown as 1.9 KiB/s.
    const Step steps[] = {
        {0, 0, ""},
        {100, 1000, ""},  // the first drawing waits for one interval
        {250, 2000, "\r\x1b[Kreading 1.9 KiB of 9.7 KiB (20%), 7.8 KiB/s"},
        {400, 3000, ""},
        {499, 4000, ""},
        {500, 5000, "\r\x1b[Kreading 4.8 KiB of 9.7 KiB (50%), 9.7 KiB/s"},
        {5000, 10000, "\r\x1b[Kreading 9.7 KiB of 9.7 KiB (100%), 1.9 KiB/s"},
    };
    // Declared outside the scope of `line`, so the stream is still open when the destructor erases
    // the line and can be read afterwards.
    Captured out;
    std::string expected;
    {
        ProgressLine line(out.get(), true);
        line.Start("reading", t0);
        for (const Step& s : steps) {
            line.Update(s.done, 10000, t0 + milliseconds(s.at));
            expected += s.drawn;
            EXPECT_EQ(out.Text(), expected) << s.at;
        }
        EXPECT_TRUE(line.Drawn());
        // A new phase keeps the old text until its own first drawing.
        line.Start("writing", t0 + milliseconds(6000));
        // This is 1100 ms after the last drawing but only 100 ms into the new phase, so silence
        // here proves that Start restarts the interval.
        line.Update(1, 10000, t0 + milliseconds(6100));
        EXPECT_EQ(out.Text(), expected);
        line.Update(1024, kUnknownTotal, t0 + milliseconds(7000));
        expected += "\r\x1b[Kwriting: 1.0 KiB, 1.0 KiB/s";
        EXPECT_EQ(out.Text(), expected);
        line.Clear();
        expected += "\r\x1b[K";
        EXPECT_EQ(out.Text(), expected);
        EXPECT_FALSE(line.Drawn());
        line.Clear();  // nothing drawn: nothing to erase
        EXPECT_EQ(out.Text(), expected);
        // Clear does not begin a new phase: 2048 bytes over the 1.3 s since "writing" started is
        // about 1575 bytes a second, hence 1.5 KiB/s.
        line.Update(2048, kUnknownTotal, t0 + milliseconds(7300));
        expected += "\r\x1b[Kwriting: 2.0 KiB, 1.5 KiB/s";
    }
    // Going out of scope erases a drawn line.
    EXPECT_EQ(out.Text(), expected + "\r\x1b[K");

    // Disabled, nothing is ever written.
    Captured quiet;
    {
        ProgressLine line(quiet.get(), false);
        line.Start("reading", t0);
        // A full second has passed, so an enabled line would draw here.
        line.Update(5, 10, t0 + milliseconds(1000));
        line.Clear();
    }
    EXPECT_EQ(quiet.Text(), "");
}

}  // namespace
}  // namespace vandrel
