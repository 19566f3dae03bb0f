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
    unsigned textColor;
    unsigned char bkColor;
    std::string text;

    bool operator==(const LoggedLine&) const = default;
};

// Shows a line as {colour, background, "text"} in test failure messages.
inline void PrintTo(const LoggedLine& line, std::ostream* out) {
    *out << "{" << line.textColor << ", " << static_cast<unsigned>(line.bkColor) << ", \""
         << line.text << "\"}";
}

// Records every line as given: colours unchanged (a text colour of 16 or more stays as it is),
// text byte for byte. Printf lines are formatted with FormatLogText and the lookup given at
// construction.
class RecordingLogSink : public LogSink {
  public:
    explicit RecordingLogSink(StringResourceLookup lookup = nullptr) : lookup_(lookup) {}

    void AddLine(unsigned textColor, unsigned char bkColor, const char* text) override;
    void VPrintf(unsigned textColor, unsigned char bkColor, unsigned resourceId, const char* format,
                 va_list args) override;

    std::vector<LoggedLine> Lines;

  private:
    StringResourceLookup lookup_;
};

struct ShownProgress {
    std::string timeText;
    std::string countText;

    bool operator==(const ShownProgress&) const = default;
};

class RecordingProgressSink : public ProgressSink {
  public:
    void ShowProgress(const char* timeText, const char* countText) override;

    std::vector<ShownProgress> Shown;
};

}  // namespace vandrel
