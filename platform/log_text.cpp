/*
 * Chooses the format text, copies it into a bounded buffer and expands it from there into the
 * caller's buffer, cutting at both steps.
 */
#include "platform/log_text.h"

#include <cstdio>
#include <cstring>

namespace vandrel {

std::size_t FormatLogText(char* result, unsigned resource_id, const char* format, va_list args,
                          StringResourceLookup lookup) {
    // Declared at function level because source may point into it until the copy below is made.
    std::string loaded;
    const char* source = format != nullptr ? format : "";
    if (resource_id != 0) {
        if (lookup != nullptr) {
            loaded = lookup(resource_id);
        }
        if (loaded.empty()) {
            char fallback[80];
            std::snprintf(fallback, sizeof fallback, "Failed to load string resource %u",
                          resource_id);
            loaded = fallback;
        }
        source = loaded.c_str();
    }
    char format_buffer[kLogBufferSize];
    const std::size_t format_length = strnlen(source, kLogTextLimit);
    std::memcpy(format_buffer, source, format_length);
    format_buffer[format_length] = '\0';

    result[0] = '\0';
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int written = std::vsnprintf(result, kLogBufferSize, format_buffer, args);
#pragma GCC diagnostic pop
    if (written < 0) {
        result[0] = '\0';
        return 0;
    }
    result[kLogTextLimit] = '\0';
    // vsnprintf returns the length the uncut text would have had, so a 5000-byte result gives 5000
    // and is reported as 1023, the length really stored.
    return static_cast<std::size_t>(written) < kLogTextLimit ? static_cast<std::size_t>(written)
                                                             : kLogTextLimit;
}

}  // namespace vandrel
