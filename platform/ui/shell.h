// Handing a URL or document to the desktop: the one shell service the program uses.
//
// OpenUrl() asks the desktop to open a URL ("mailto:...", "https://...", a file path) with
// the application registered for it (xdg-open on X11). A handler registered in this process
// for the URL's scheme (QDesktopServices::setUrlHandler) takes precedence, which is how tests
// watch what would be opened.
//
// The result keeps the convention of the shell's open action: a value above 32 means the
// desktop accepted the request, 32 or less that it did not. No command line is ever built or
// run here from the URL: the text goes to the desktop's launcher as one argument only.
//
// Only the user-interface thread may call it.
#pragma once

#include <cstdint>

namespace vandrel {

// Show commands accepted for the callers' sake. The desktop decides how the opened
// application appears, so the value is not acted upon.
inline constexpr int kShowCommandShow = 5;

// Results of OpenUrl().
inline constexpr std::intptr_t kOpenUrlSucceeded = 42;      // the desktop took the request
inline constexpr std::intptr_t kOpenUrlNotFound = 2;        // empty or malformed URL
inline constexpr std::intptr_t kOpenUrlNoAssociation = 31;  // no application would open it

// Opens `url` (a single-byte Latin-1 string; null counts as empty) through the desktop.
std::intptr_t OpenUrl(const char* url, int show_command);

}  // namespace vandrel
