// Colour values shared by the log, the displays and the front ends.
//
// A COLORREF is 32 bits laid out 0x00BBGGRR. ColorIndex numbers the sixteen log colours;
// every log line carries a text colour and a background colour from it.
#pragma once

#include <cstdint>

namespace vandrel {

using COLORREF = std::uint32_t;

constexpr COLORREF RGB(unsigned red, unsigned green, unsigned blue) {
    return static_cast<COLORREF>((red & 0xFFu) | ((green & 0xFFu) << 8) | ((blue & 0xFFu) << 16));
}
constexpr unsigned GetRValue(COLORREF c) {
    return c & 0xFFu;
}
constexpr unsigned GetGValue(COLORREF c) {
    return (c >> 8) & 0xFFu;
}
constexpr unsigned GetBValue(COLORREF c) {
    return (c >> 16) & 0xFFu;
}

enum ColorIndex : unsigned {
    Black = 0,
    White = 1,
    Maroon = 2,
    Green = 3,
    Olive = 4,
    Navy = 5,
    Purple = 6,
    Teal = 7,
    Silver = 8,
    Gray = 9,
    Red = 10,
    Lime = 11,
    Yellow = 12,
    Blue = 13,
    Fuchsia = 14,
    Aqua = 15,
};

constexpr unsigned kColorCount = 16;

}  // namespace vandrel
