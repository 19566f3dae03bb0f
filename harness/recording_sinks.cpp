#include "harness/recording_sinks.h"

namespace vandrel {

void RecordingLogSink::AddLine(unsigned text_color, unsigned char bk_color, const char* text) {
    lines.push_back({text_color, bk_color, text != nullptr ? text : ""});
}

void RecordingLogSink::VPrintf(unsigned text_color, unsigned char bk_color, unsigned resource_id,
                               const char* format, va_list args) {
    char text[kLogBufferSize];
    FormatLogText(text, resource_id, format, args, lookup_);
    AddLine(text_color, bk_color, text);
}

void RecordingProgressSink::ShowProgress(const char* time_text, const char* count_text) {
    shown.push_back({time_text, count_text});
}

}  // namespace vandrel
