// Sinks that keep everything they are given, for tests of the harness and of its front ends.
#pragma once

#include <cstdarg>
#include <ostream>
#include <string>
#include <vector>

#include "harness/log_sink.h"
#include "harness/progress_sink.h"

namespace vandrel {

struct LoggedLine {
    unsigned text_color;
    unsigned char bk_color;
    std::string text;

    bool operator==(const LoggedLine&) const = default;
};

// Shows a line as {colour, background, "text"} in test failure messages.
inline void PrintTo(const LoggedLine& line, std::ostream* out) {
    *out << "{" << line.text_color << ", " << static_cast<unsigned>(line.bk_color) << ", \""
         << line.text << "\"}";
}

// Records every line as given: colours unchanged (a text colour of 16 or more stays as it is),
// text byte for byte. Printf lines are formatted with FormatLogText and the lookup given at
// construction.
class RecordingLogSink : public LogSink {
  public:
    explicit RecordingLogSink(StringResourceLookup lookup = nullptr) : lookup_(lookup) {}

    void AddLine(unsigned text_color, unsigned char bk_color, const char* text) override;
    void VPrintf(unsigned text_color, unsigned char bk_color, unsigned resource_id,
                 const char* format, va_list args) override;

    std::vector<LoggedLine> lines;

  private:
    StringResourceLookup lookup_;
};

struct ShownProgress {
    std::string time_text;
    std::string count_text;

    bool operator==(const ShownProgress&) const = default;
};

class RecordingProgressSink : public ProgressSink {
  public:
    void ShowProgress(const char* time_text, const char* count_text) override;

    std::vector<ShownProgress> shown;
};

}  // namespace vandrel
