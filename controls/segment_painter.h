// The drawing of a seven-segment LED display, apart from any widget.
//
// A display shows a text as a row of cells drawn from the left and top edges of its client
// rectangle: light strokes on a dark background, each cell underlaid by a dim "ghost" of all
// seven segments the way an unlit LED shows. Digits, '-', '.' and ':' light segments; every
// other character leaves a ghost-only cell. A ':' has a narrower cell and no ghost. An optional
// sunken strip in the button face colour runs along the bottom edge.
//
// The size of the digits comes from SegmentMetrics, computed from a client height; the widget
// that uses this fixes its metrics once and keeps them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/colors.h"
#include "platform/ui/device_context.h"
#include "platform/ui/geometry.h"

namespace vandrel {

// Segment codes. The bits select segments; three codes stand for something else.
enum SegmentBits : int {
    kSegmentTop = 0x80,
    kSegmentUpperRight = 0x40,
    kSegmentLowerRight = 0x20,
    kSegmentBottom = 0x10,
    kSegmentLowerLeft = 0x08,
    kSegmentUpperLeft = 0x04,
    kSegmentMiddle = 0x02,
};
constexpr int kSegmentDecimalPoint = 256;  // a short stroke along the cell's bottom line
constexpr int kSegmentColon = 257;         // two short strokes, one above the other
constexpr int kSegmentGhost = 999;         // all seven segments in the ghost colour
constexpr int kNoSegmentCode = -1;         // a character that lights nothing

// The code of `c`: the digits, '-' (middle segment), '.' and ':'; kNoSegmentCode otherwise.
int SegmentCodeFor(char c);

// The digit size: t (stroke thickness), L (segment length) and the pen width (equal to t).
struct SegmentMetrics {
    int SegmentThickness = 1;
    int SegmentLength = 1;
    int PenWidth = 1;

    friend constexpr bool operator==(const SegmentMetrics&, const SegmentMetrics&) = default;
};

// Metrics for a client area `clientHeight` pixels high. With the strip shown the usable
// height is clientHeight + 2 - bevelStripHeight (the digits may reach 2 pixels into the
// strip). t is 6% and L 35% of the usable height, computed in double precision and truncated,
// each at least 1.
SegmentMetrics ComputeSegmentMetrics(int client_height, bool show_bevel_strip,
                                     int bevel_strip_height);

// The colour of the ghost segments: each of red, green and blue of `segment_color` divided by 3.
COLORREF GhostColor(COLORREF segment_color);

// `text` with spaces in front up to `pad_width` characters; at most 40 spaces are added, and a
// text as long as `pad_width` or longer is returned unchanged.
std::string PadSegmentText(std::string_view text, int pad_width);

// The x positions of the cells of `text` (one per character), the first at 0.
std::vector<int> SegmentCellPositions(std::string_view text, const SegmentMetrics& m);

// Draws one cell whose left edge is `x`: the segments of `code` (see above), in `segment_color`
// or, for kSegmentGhost, in its ghost colour, with a pen of m.PenWidth selected for the time
// of the call. A code that lights nothing draws nothing.
void DrawSegmentCell(DeviceContext& dc, int code, int x, const SegmentMetrics& m,
                     COLORREF segment_color);

struct SegmentDisplayLook {
    COLORREF BackgroundColor = RGB(0, 0, 0);
    COLORREF SegmentColor = RGB(100, 255, 100);
    bool ShowBevelStrip = true;
    int BevelStripHeight = 10;
};

// Paints the whole display on `dc`: fills `client` (left and top 0) with the background,
// draws the cells of `text` (already padded) from x = 0, then the strip when shown: the full
// width of `client` and BevelStripHeight high at its bottom, filled with the button face
// colour and framed by a one-pixel sunken 3D edge (shadow at the top and left, highlight at
// the bottom and right). Characters that do not fit are clipped by the surface.
void PaintSegmentDisplay(DeviceContext& dc, const Rect& client, std::string_view text,
                         const SegmentMetrics& m, const SegmentDisplayLook& look);

}  // namespace vandrel
