// The text of one formatted log line, shared by every log that offers Printf.
//
// The desktop log box and the harness's own sinks (terminal, recording) format their Printf
// lines here, so one call gives the same text on every front end.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace vandrel {

// Room of the format and result buffers of Printf, terminator included: a format or a result
// longer than kLogTextLimit bytes is cut after its first kLogTextLimit bytes.
inline constexpr std::size_t kLogBufferSize = 1024;
inline constexpr std::size_t kLogTextLimit = kLogBufferSize - 1;

// Looks up string resource `id`; an empty result means there is no such resource.
using StringResourceLookup = std::string (*)(unsigned id);

// Formats one log text as Printf does, into `result` (kLogBufferSize bytes, always
// NUL-terminated):
//   - with `resource_id` 0 the format is `format` (a null `format` counts as "");
//   - otherwise it is the text of that string resource from `lookup`, and `format` is ignored;
//     a missing resource (or a null `lookup`) gives the format
//     "Failed to load string resource <id>";
//   - the format is cut to kLogTextLimit bytes, then formatted with `args`; the result is cut
//     to kLogTextLimit bytes. A formatting error gives "".
// Returns the length of the text in `result`.
std::size_t FormatLogText(char* result, unsigned resource_id, const char* format, va_list args,
                          StringResourceLookup lookup);

}  // namespace vandrel
