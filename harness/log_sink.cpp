#include "harness/log_sink.h"

namespace vandrel {

void LogSink::Printf(unsigned textColor, unsigned char bkColor, unsigned resourceId,
                     const char* format, ...) {
    va_list args;
    va_start(args, format);
    VPrintf(textColor, bkColor, resourceId, format, args);
    va_end(args);
}

}  // namespace vandrel
