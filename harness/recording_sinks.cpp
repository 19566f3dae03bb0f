/*
 * Stores log lines and progress texts as owned strings in public vectors, in call order, so that
 * tests can compare them after the caller's buffers are gone.
 */
#include "harness/recording_sinks.h"

namespace vandrel {

void RecordingLogSink::AddLine(unsigned textColor, unsigned char bkColor, const char* text) {
    // A null text is recorded as an empty line.
    Lines.push_back({textColor, bkColor, text != nullptr ? text : ""});
}

void RecordingLogSink::VPrintf(unsigned textColor, unsigned char bkColor, unsigned resourceId,
                               const char* format, va_list args) {
    char text[kLogBufferSize];
    FormatLogText(text, resourceId, format, args, lookup_);
    AddLine(textColor, bkColor, text);
}

void RecordingProgressSink::ShowProgress(const char* timeText, const char* countText) {
    Shown.push_back({timeText, countText});
}

}  // namespace vandrel
