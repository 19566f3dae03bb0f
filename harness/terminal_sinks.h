// The harness on a terminal: log lines as text lines, progress as one live status line.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "harness/log_sink.h"
#include "harness/progress_sink.h"

namespace vandrel {

// The terminal escape that selects the foreground for log text colour `text_color`, such as
// "\x1b[32m" for Green; "" for Black and for 16 or more (the terminal's own foreground stands
// for Black, since the log writes on White and a terminal's background may be dark).
const char* TerminalColorEscape(unsigned text_color);

// Shows the latest progress on one line of `out` (normally standard error), rewritten in place
// with a carriage return and an erase-to-end-of-line escape. Disabled, it writes nothing, so
// the runner can always hand it the progress and decide only here whether a terminal sees it.
class TerminalStatusLine : public ProgressSink {
  public:
    TerminalStatusLine(std::FILE* out, bool enabled) : out_(out), enabled_(enabled) {}

    // Keeps the texts (the time text without its line feed) and redraws the line.
    void ShowProgress(const char* time_text, const char* count_text) override;

    // Erases the line if it is drawn, so that other output can take its place.
    void Hide();
    // Draws the line again after Hide, once something has been shown.
    void Redraw();
    // Ends the status line with a line feed, leaving the last progress visible; later output
    // starts on a new line and nothing is redrawn.
    void Finish();

    // The text of the line: "elapsed <time>  passes <count>".
    std::string Text() const;

  private:
    std::FILE* out_;
    bool enabled_;
    bool drawn_ = false;
    bool shown_ = false;
    bool finished_ = false;
    std::string time_;
    std::string count_;
};

// Prints each log line's text on a line of its own in `out`. CR and LF in a text become spaces
// (a log line is one line); a text colour of 16 or more counts as Black. With `color`, the text
// is wrapped in the terminal escape of its colour and a reset; the background is not shown.
// When a status line shares the terminal, it is erased before each line and redrawn after it.
// Printf lines are formatted with FormatLogText; there are no string resources.
class TerminalLogSink : public LogSink {
  public:
    TerminalLogSink(std::FILE* out, bool color, TerminalStatusLine* status = nullptr)
        : out_(out), color_(color), status_(status) {}

    void AddLine(unsigned text_color, unsigned char bk_color, const char* text) override;
    void VPrintf(unsigned text_color, unsigned char bk_color, unsigned resource_id,
                 const char* format, va_list args) override;

  private:
    std::FILE* out_;
    bool color_;
    TerminalStatusLine* status_;
};

}  // namespace vandrel
