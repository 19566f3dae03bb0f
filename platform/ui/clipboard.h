// Plain text on the system clipboard.
//
// Texts are single-byte strings; each byte is one Latin-1 character, as everywhere in this
// layer, and reaches other programs as the same characters. Only the user-interface thread may
// use the clipboard.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vandrel {

// Replaces the clipboard's content with `text`. False, leaving the clipboard alone, when there
// is no clipboard to write to (no running GUI application).
bool SetClipboardText(std::string_view text);

// The clipboard's text, or nothing when it holds no text or there is no clipboard. Characters
// beyond Latin-1 come back as '?'.
std::optional<std::string> GetClipboardText();

}  // namespace vandrel
