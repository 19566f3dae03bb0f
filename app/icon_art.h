// The program's icon at every size the hicolor icon theme gets installed.
//
// At 32 by 32 the icon is the palette grid of app/app_icon.h itself. The larger sizes are drawn
// from the same design as shapes (the page with its folded corner, the blue lines above the
// dotted fold and their red mirror below it, the two opposed arrows), in the same colours and
// at the same places, with every straight edge on a whole pixel: crisp at each size, not an
// enlargement of the 32-pixel grid.
#pragma once

#include <array>

#include <QImage>

namespace vandrel {

// The sizes installed under share/icons/hicolor/SIZExSIZE/apps.
inline constexpr std::array<int, 5> kAppIconThemeSizes = {32, 48, 64, 128, 256};

// The icon as a `size` by `size` ARGB image (size >= 32): at 32 exactly AppIconImage(), above
// it the drawn design, transparent around the shapes.
QImage AppIconArt(int size);

}  // namespace vandrel
