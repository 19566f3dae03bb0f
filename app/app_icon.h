// The program's icon: one 32 by 32 picture in the classic 16 colours.
//
// The picture is kept as data, a grid of palette letters, so that it can be read and changed
// in the source and checked pixel by pixel in tests. It shows a page whose upper lines (blue)
// reappear mirrored below a dotted fold (red), beside a pair of opposed arrows: records coming
// out last-first.
#pragma once

#include <array>

#include <QIcon>
#include <QImage>

#include "platform/colors.h"

namespace vandrel {

inline constexpr int kAppIconSize = 32;

// The 16 colours the grid letters '0'-'9' and 'A'-'F' stand for, numbered as ColorIndex.
extern const std::array<COLORREF, 16> kAppIconPalette;

// The picture, row 0 at the top: each row holds kAppIconSize letters, a hexadecimal digit
// (upper case) naming a palette colour or '.' for a transparent pixel.
extern const std::array<const char*, kAppIconSize> kAppIconRows;

// The picture as a 32 by 32 ARGB image: opaque palette colours, fully transparent dots.
QImage AppIconImage();

// The picture as an icon (resource 128 of AppResources): the grid at 32 pixels and the design
// drawn at each larger size of the icon theme (app/icon_art.h), so that a scaled screen, a
// taskbar or a window switcher gets a picture drawn for its size instead of the grid enlarged.
// Its smallest size, 32, is its size in logical pixels.
QIcon AppIcon();

}  // namespace vandrel
