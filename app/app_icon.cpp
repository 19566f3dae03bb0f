#include "app/app_icon.h"

#include <QColor>
#include <QPixmap>

#include "app/icon_art.h"
#include "controls/color_log_box.h"
#include "platform/ui/device_context.h"

namespace vandrel {

// The log's colours: the icon is drawn in the same classic 16.
const std::array<COLORREF, 16> kAppIconPalette = std::to_array(ColorTable);

// clang-format off
const std::array<const char*, kAppIconSize> kAppIconRows = {
    "................................",
    "................................",
    ".00000000000....................",
    ".011111111100.......555.........",
    ".0111111111080......555.........",
    ".01111111110880.....555.........",
    ".01DDDDD11100000....555.........",
    ".0111111111111110...555.....3...",
    ".01DDDDDDD1111110...555....333..",
    ".0111111111111110...555...33333.",
    ".01DDDDDDDDD11110...555..3333333",
    ".0111111111111110...555....333..",
    ".01DDDDDDDDDDD110...555....333..",
    ".0111111111111110...555....333..",
    ".0111111111111110...555....333..",
    ".0191919191919110...555....333..",
    ".0111111111111110...555....333..",
    ".0111111111111110...555....333..",
    ".01AAAAAAAAAAA110...555....333..",
    ".0111111111111110...555....333..",
    ".01AAAAAAAAA11110...555....333..",
    ".0111111111111110.5555555..333..",
    ".01AAAAAAA1111110..55555...333..",
    ".0111111111111110...555....333..",
    ".01AAAAA111111110....5.....333..",
    ".0111111111111110..........333..",
    ".0111111111111110..........333..",
    ".0111111111111110..........333..",
    ".0111111111111110..........333..",
    ".0000000000000000...............",
    "................................",
    "................................",
};
// clang-format on

namespace {

// The palette index of grid letter `c`, or -1 for a transparent (or unknown) letter.
int PaletteIndex(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // 'D' gives 68 - 65 + 10 = 13. Lower-case letters match neither range and so come out
    // transparent.
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

QImage AppIconImage() {
    QImage image(kAppIconSize, kAppIconSize, QImage::Format_ARGB32);
    for (int y = 0; y < kAppIconSize; ++y) {
        // The inner loop reads kAppIconSize letters without looking for the terminator, so no row
        // may be shorter than that.
        const char* row = kAppIconRows[y];
        for (int x = 0; x < kAppIconSize; ++x) {
            const int index = PaletteIndex(row[x]);
            if (index < 0) {
                // A QImage built from a size starts with undefined pixels, so the transparent ones
                // must be written too.
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
                continue;
            }
            const COLORREF c = kAppIconPalette[index];
            // QColor::rgb() sets alpha to 255, which makes the pixel opaque.
            image.setPixel(x, y, ToQColor(c).rgb());
        }
    }
    return image;
}

QIcon AppIcon() {
    QIcon icon;
    for (int size : kAppIconThemeSizes) {
        icon.addPixmap(QPixmap::fromImage(AppIconArt(size)));
    }
    return icon;
}

}  // namespace vandrel
