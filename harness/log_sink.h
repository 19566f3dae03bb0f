// The log that the test harness writes to: coloured lines appended one at a time.
//
// The harness only ever appends. A front end supplies the sink: the desktop dialog forwards to
// its colour log box, the headless runner prints to a terminal, tests record the lines. Every
// sink formats Printf lines with FormatLogText, so the same call produces the same text
// everywhere.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace vandrel {

// Room of the format and result buffers of Printf, terminator included: a format or a result
// longer than kLogTextLimit bytes is cut after its first kLogTextLimit bytes.
inline constexpr std::size_t kLogBufferSize = 1024;
inline constexpr std::size_t kLogTextLimit = kLogBufferSize - 1;

// Looks up string resource `id`. Returns its NUL-terminated text, which must stay valid for
// the rest of the process, or null when there is no such resource.
using StringResourceLookup = const char* (*)(unsigned id);

// Formats one log text as Printf does, into `result` (kLogBufferSize bytes, always
// NUL-terminated):
//   - with `resourceId` 0 the format is `format` (a null `format` counts as "");
//   - otherwise it is the text of that string resource from `lookup`, and `format` is ignored;
//     a missing resource (or a null `lookup`) gives the format
//     "Failed to load string resource <id>";
//   - the format is cut to kLogTextLimit bytes, then formatted with `args`; the result is cut
//     to kLogTextLimit bytes. A formatting error gives "".
// Returns the length of the text in `result`.
std::size_t FormatLogText(char* result, unsigned resourceId, const char* format, va_list args,
                          StringResourceLookup lookup);

class LogSink {
  public:
    virtual ~LogSink() = default;

    // Appends one line: text colour and background colour (ColorIndex values) and the text.
    // A text colour of 16 or more stands for Black; the background is always 0..15.
    virtual void AddLine(unsigned textColor, unsigned char bkColor, const char* text) = 0;

    // Formats a line with FormatLogText (resource lookup as the sink provides) and appends it
    // with AddLine.
    virtual void VPrintf(unsigned textColor, unsigned char bkColor, unsigned resourceId,
                         const char* format, va_list args) = 0;

    // VPrintf with the values given in place.
    void Printf(unsigned textColor, unsigned char bkColor, unsigned resourceId, const char* format,
                ...) __attribute__((format(printf, 5, 6)));
};

}  // namespace vandrel
