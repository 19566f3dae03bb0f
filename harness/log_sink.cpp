/*
 * Turns a variadic Printf into the sink's own VPrintf, and tallies Red lines on their way through
 * the counter to the next sink.
 */
#include "harness/log_sink.h"

#include "platform/colors.h"

namespace vandrel {

void LogSink::Printf(unsigned textColor, unsigned char bkColor, unsigned resourceId,
                     const char* format, ...) {
    va_list args;
    va_start(args, format);
    VPrintf(textColor, bkColor, resourceId, format, args);
    va_end(args);
}

void RedLineCounter::AddLine(unsigned textColor, unsigned char bkColor, const char* text) {
    if (textColor == Red) {
        ++red_lines_;
    }
    next_.AddLine(textColor, bkColor, text);
}

void RedLineCounter::VPrintf(unsigned textColor, unsigned char bkColor, unsigned resourceId,
                             const char* format, va_list args) {
    // The count is taken here because the line goes straight to next_.VPrintf and does not pass
    // through this AddLine.
    if (textColor == Red) {
        ++red_lines_;
    }
    next_.VPrintf(textColor, bkColor, resourceId, format, args);
}

}  // namespace vandrel
