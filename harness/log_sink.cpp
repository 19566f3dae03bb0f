#include "harness/log_sink.h"

#include "platform/colors.h"

namespace vandrel {

void LogSink::Printf(unsigned text_color, unsigned char bk_color, unsigned resource_id,
                     const char* format, ...) {
    va_list args;
    va_start(args, format);
    VPrintf(text_color, bk_color, resource_id, format, args);
    va_end(args);
}

void RedLineCounter::AddLine(unsigned text_color, unsigned char bk_color, const char* text) {
    if (text_color == Red) {
        ++red_lines_;
    }
    next_.AddLine(text_color, bk_color, text);
}

void RedLineCounter::VPrintf(unsigned text_color, unsigned char bk_color, unsigned resource_id,
                             const char* format, va_list args) {
    if (text_color == Red) {
        ++red_lines_;
    }
    next_.VPrintf(text_color, bk_color, resource_id, format, args);
}

}  // namespace vandrel
