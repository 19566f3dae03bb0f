// The log that the test harness writes to: coloured lines appended one at a time.
//
// The harness only ever appends. A front end supplies the sink: the desktop dialog forwards to
// its colour log box, the headless runner prints to a terminal, tests record the lines. Every
// sink formats Printf lines with FormatLogText (platform/log_text.h), so the same call produces the
// same text everywhere.
#pragma once

#include <cstdarg>

#include "platform/log_text.h"

namespace vandrel {

class LogSink {
  public:
    virtual ~LogSink() = default;

    // Appends one line: text colour and background colour (ColorIndex values) and the text.
    // A text colour of 16 or more stands for Black; the background is always 0..15.
    virtual void AddLine(unsigned text_color, unsigned char bk_color, const char* text) = 0;

    // Formats a line with FormatLogText (resource lookup as the sink provides) and appends it
    // with AddLine.
    virtual void VPrintf(unsigned text_color, unsigned char bk_color, unsigned resource_id,
                         const char* format, va_list args) = 0;

    // VPrintf with the values given in place.
    void Printf(unsigned text_color, unsigned char bk_color, unsigned resource_id,
                const char* format, ...) __attribute__((format(printf, 5, 6)));
};

// Passes every line on to another sink unchanged and counts those whose text colour is Red
// (10), the colour of every failure the harness reports.
class RedLineCounter : public LogSink {
  public:
    // `next` must outlive the counter.
    explicit RedLineCounter(LogSink& next) : next_(next) {}

    void AddLine(unsigned text_color, unsigned char bk_color, const char* text) override;
    void VPrintf(unsigned text_color, unsigned char bk_color, unsigned resource_id,
                 const char* format, va_list args) override;

    // Red lines passed on since construction.
    int RedLines() const { return red_lines_; }

  private:
    LogSink& next_;
    int red_lines_ = 0;
};

}  // namespace vandrel
