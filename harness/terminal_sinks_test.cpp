/*
 * Captures terminal output in memory and compares it byte for byte, escapes included. The log sink
 * is tested alone, with and without colour, and then together with a status line on the same
 * stream, where the order of erasing, writing and redrawing shows. The last test covers the states
 * in which the status line must stay silent.
 */
#include "harness/terminal_sinks.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/colors.h"

namespace vandrel {
namespace {

// A FILE that collects what is written to it.
class MemoryFile {
  public:
    // The stream keeps the addresses of data_ and size_ and updates them as it is flushed or
    // closed.
    MemoryFile() : file_(open_memstream(&data_, &size_)) {}
    ~MemoryFile() {
        // Closing may still update the buffer, so it comes before the free; the buffer belongs to
        // the caller and fclose does not release it.
        std::fclose(file_);
        std::free(data_);
    }
    // A copy would close the stream and free the buffer a second time.
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::FILE* get() { return file_; }
    std::string Text() {
        // data_ and size_ are current only after a flush. The result is a copy, because later
        // writes may move the buffer.
        std::fflush(file_);
        return std::string(data_, size_);
    }

  private:
    // Both are declared before file_, so their initialisers have run by the time open_memstream
    // receives their addresses.
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

TEST(TerminalLogSinkTest, OneLinePerLogLineWithOrWithoutColour) {
    struct Case {
        unsigned color;
        const char* text;
        const char* plain;
        const char* colored;
    };
    const Case kCases[] = {
        {Blue, "Vandrel v1.0", "Vandrel v1.0\n", "\x1b[94mVandrel v1.0\x1b[0m\n"},
        {Green, "    OK", "    OK\n", "\x1b[32m    OK\x1b[0m\n"},
        {Red, "    bad", "    bad\n", "\x1b[91m    bad\x1b[0m\n"},
        {Navy, "    ===", "    ===\n", "\x1b[34m    ===\x1b[0m\n"},
        // Black is the terminal's own foreground, as is any colour out of range.
        {Black, "    Creating", "    Creating\n", "    Creating\n"},
        {16, "odd", "odd\n", "odd\n"},
        // Empty separators carry no escapes; CR and LF never break a line.
        {Blue, "", "\n", "\n"},
        {Navy, "a\r\nb\nc", "a  b c\n", "\x1b[34ma  b c\x1b[0m\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        MemoryFile plain;
        MemoryFile colored;
        TerminalLogSink(plain.get(), false).AddLine(c.color, White, c.text);
        TerminalLogSink(colored.get(), true).AddLine(c.color, White, c.text);
        EXPECT_EQ(plain.Text(), c.plain);
        EXPECT_EQ(colored.Text(), c.colored);
    }
}

TEST(TerminalLogSinkTest, PrintfFormatsWithoutStringResources) {
    MemoryFile out;
    TerminalLogSink log(out.get(), false);
    log.Printf(Black, White, 0, "    Creating text file '%s' with %d lines", "x.txt", 10);
    // This sink has no string lookup, so a nonzero resource id gives the failure text instead of
    // the format passed here.
    log.Printf(Black, White, 101, "ignored");
    EXPECT_EQ(out.Text(),
              "    Creating text file 'x.txt' with 10 lines\n"
              "Failed to load string resource 101\n");
}

TEST(TerminalStatusLineTest, RewritesOneLineAndGivesWayToLogLines) {
    MemoryFile err;
    TerminalStatusLine status(err.get(), true);
    status.ShowProgress("00:01.234\n", "1");
    status.ShowProgress("00:02.500\n", "2");
    EXPECT_EQ(status.Text(), "elapsed 00:02.500  passes 2");

    // A log line on the same terminal erases the status line and brings it back after.
    TerminalLogSink log(err.get(), false, &status);
    // Hide erases the status line, the log text follows with its line feed, and Redraw writes the
    // last progress again.
    log.AddLine(Green, White, "    OK");
    status.Finish();
    // Finished, the line stays as it was.
    log.AddLine(Green, White, "after");
    // The last log line has no erase before it and no status line after it: Finish cleared drawn_
    // and set finished_, so both Hide and Redraw return at once.
    EXPECT_EQ(err.Text(),
              "\r\x1b[Kelapsed 00:01.234  passes 1"
              "\r\x1b[Kelapsed 00:02.500  passes 2"
              "\r\x1b[K    OK\n"
              "\r\x1b[Kelapsed 00:02.500  passes 2"
              "\n"
              "after\n");
}

TEST(TerminalStatusLineTest, DisabledOrNeverShownWritesNothing) {
    MemoryFile err;
    TerminalStatusLine disabled(err.get(), false);
    disabled.ShowProgress("00:01.234\n", "1");
    disabled.Finish();
    // Enabled, but without a ShowProgress call there is no text to draw, so the log line brings up
    // no status line and Finish adds no line feed.
    TerminalStatusLine unused(err.get(), true);
    TerminalLogSink log(err.get(), false, &unused);
    log.AddLine(Blue, White, "line");
    unused.Finish();
    EXPECT_EQ(err.Text(), "line\n");
}

}  // namespace
}  // namespace vandrel
