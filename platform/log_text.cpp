/*
 * Chooses a format, copies it into a bounded local buffer and runs vsnprintf on the copy, so
 * format and result obey the same byte limit.
 */
#include "platform/log_text.h"

#include <cstdio>
#include <cstring>

namespace vandrel {

std::size_t FormatLogText(char* result, unsigned resourceId, const char* format, va_list args,
                          StringResourceLookup lookup) {
    // Declared at function scope because source may point into it until the copy below is made.
    std::string loaded;
    const char* source = format != nullptr ? format : "";
    if (resourceId != 0) {
        if (lookup != nullptr) {
            loaded = lookup(resourceId);
        }
        if (loaded.empty()) {
            char fallback[80];
            std::snprintf(fallback, sizeof fallback, "Failed to load string resource %u",
                          resourceId);
            loaded = fallback;
        }
        source = loaded.c_str();
    }
    char formatBuffer[kLogBufferSize];
    // strnlen stops at the limit, which leaves index 1023 free for the terminator.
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
    // vsnprintf returns the length before cutting: a 5000-byte result is reported as 1023.
    return static_cast<std::size_t>(written) < kLogTextLimit ? static_cast<std::size_t>(written)
                                                             : kLogTextLimit;
}

}  // namespace vandrel
