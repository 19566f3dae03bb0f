#include "harness/log_sink.h"

#include <cstdio>
#include <cstring>

namespace vandrel {

std::size_t FormatLogText(char* result, unsigned resourceId, const char* format, va_list args,
                          StringResourceLookup lookup) {
    char formatBuffer[kLogBufferSize];
    const char* source = format != nullptr ? format : "";
    char fallback[80];
    if (resourceId != 0) {
        const char* loaded = lookup != nullptr ? lookup(resourceId) : nullptr;
        if (loaded == nullptr) {
            std::snprintf(fallback, sizeof fallback, "Failed to load string resource %u",
                          resourceId);
            loaded = fallback;
        }
        source = loaded;
    }
    const std::size_t formatLength = strnlen(source, kLogTextLimit);
    std::memcpy(formatBuffer, source, formatLength);
    formatBuffer[formatLength] = '\0';

    result[0] = '\0';
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int written = std::vsnprintf(result, kLogBufferSize, formatBuffer, args);
#pragma GCC diagnostic pop
    if (written < 0) {
        result[0] = '\0';
        return 0;
    }
    result[kLogTextLimit] = '\0';
    return static_cast<std::size_t>(written) < kLogTextLimit ? static_cast<std::size_t>(written)
                                                             : kLogTextLimit;
}

void LogSink::Printf(unsigned textColor, unsigned char bkColor, unsigned resourceId,
                     const char* format, ...) {
    va_list args;
    va_start(args, format);
    VPrintf(textColor, bkColor, resourceId, format, args);
    va_end(args);
}

}  // namespace vandrel
