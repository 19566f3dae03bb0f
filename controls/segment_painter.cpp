/*
 * Paints a text as seven-segment digits on a device context. PaintSegmentDisplay gets one x per
 * character from SegmentCellPositions, then has DrawSegmentCell stroke the cell with the code
 * SegmentCodeFor gives. Nothing is kept between calls: metrics and padded text are made beforehand
 * with ComputeSegmentMetrics and PadSegmentText and passed in, and the same metrics must serve for
 * spacing and strokes.
 */
#include "controls/segment_painter.h"

#include <algorithm>

namespace vandrel {

int SegmentCodeFor(char c) {
    switch (c) {
        case '0':
            return 0xFC;
        case '1':
            return 0x60;
        // 0xDA is 0x80 + 0x40 + 0x10 + 0x08 + 0x02: top, upper right, bottom, lower left and
        // middle.
        case '2':
            return 0xDA;
        case '3':
            return 0xF2;
        case '4':
            return 0x66;
        case '5':
            return 0xB6;
        case '6':
            return 0xBE;
        case '7':
            return 0xE0;
        case '8':
            return 0xFE;
        case '9':
            return 0xF6;
        case '-':
            return kSegmentMiddle;
        case '.':
            return kSegmentDecimalPoint;
        case ':':
            return kSegmentColon;
        default:
            return kNoSegmentCode;
    }
}

SegmentMetrics ComputeSegmentMetrics(int clientHeight, bool showBevelStrip, int bevelStripHeight) {
    int h = clientHeight;
    if (showBevelStrip) {
        h = h + 2 - bevelStripHeight;
    }
    const double thickness = h * 0.06;
    const double length = h * 0.35;
    SegmentMetrics m;
    // Comparing before the cast also covers a zero or negative h, as when the strip is taller than
    // the client: height 5 with a strip of 10 gives h = -3, and both sizes become 1.
    m.SegmentThickness = thickness < 1.0 ? 1 : static_cast<int>(thickness);
    m.SegmentLength = length < 1.0 ? 1 : static_cast<int>(length);
    m.PenWidth = m.SegmentThickness;
    return m;
}

COLORREF GhostColor(COLORREF segmentColor) {
    return RGB(GetRValue(segmentColor) / 3, GetGValue(segmentColor) / 3,
               GetBValue(segmentColor) / 3);
}

std::string PadSegmentText(std::string_view text, int padWidth) {
    constexpr std::size_t kMaxPadding = 40;
    std::string result;
    // The sign is tested first because a negative width converted to size_t would be huge and
    // would pass the length comparison.
    if (padWidth > 0 && text.size() < static_cast<std::size_t>(padWidth)) {
        const std::size_t missing = static_cast<std::size_t>(padWidth) - text.size();
        result.assign(std::min(missing, kMaxPadding), ' ');
    }
    result.append(text);
    return result;
}

std::vector<int> SegmentCellPositions(std::string_view text, const SegmentMetrics& m) {
    const int t = m.SegmentThickness;
    const int L = m.SegmentLength;
    std::vector<int> positions;
    int x = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0) {
            // The step depends on the character and the one before it. With t = 1 and L = 10,
            // "0:0" gives 0, 11, 22, while "00" gives 0, 14. In "::" this first branch wins, so
            // the second colon also advances by t + L.
            if (text[i] == ':') {
                x += t + L;
            } else if (text[i - 1] == ':') {
                x += L + 1;
            } else {
                x += L + 4 * t;
            }
        }
        positions.push_back(x);
    }
    return positions;
}

void DrawSegmentCell(DeviceContext& dc, int code, int x, const SegmentMetrics& m,
                     COLORREF segmentColor) {
    // The code is -1, which has every bit set, so without this return such a character would light
    // all seven segments.
    if (code == kNoSegmentCode) {
        return;
    }
    const int t = m.SegmentThickness;
    const int L = m.SegmentLength;
    const bool ghost = code == kSegmentGhost;
    const COLORREF color = ghost ? GhostColor(segmentColor) : segmentColor;
    const Pen previous = dc.SelectPen(Pen{color, m.PenWidth});
    auto stroke = [&](int x1, int y1, int x2, int y2) {
        dc.MoveTo(x1, y1);
        dc.LineTo(x2, y2);
    };
    const bool segments = code != kSegmentDecimalPoint && code != kSegmentColon;
    // The ghost code is tested by itself, not by its bits: 999 is 0x3E7, which lacks 0x10 and 0x08
    // and would leave out the bottom and lower left strokes.
    auto lit = [&](int bit) { return ghost || (segments && (code & bit) != 0); };
    if (lit(kSegmentTop)) {
        stroke(x + 2 * t, t, x + L, t);
    }
    if (lit(kSegmentUpperRight)) {
        stroke(x + L + t, 2 * t, x + L + t, L + 2 * t);
    }
    if (lit(kSegmentLowerRight)) {
        stroke(x + L + t, L + 4 * t, x + L + t, 2 * L + 3 * t);
    }
    if (lit(kSegmentBottom)) {
        stroke(x + 2 * t, 2 * L + 4 * t, x + L, 2 * L + 4 * t);
    }
    if (lit(kSegmentLowerLeft)) {
        stroke(x + t, L + 4 * t, x + t, 2 * L + 3 * t);
    }
    if (lit(kSegmentUpperLeft)) {
        stroke(x + t, 2 * t, x + t, L + 2 * t);
    }
    if (lit(kSegmentMiddle)) {
        stroke(x + 2 * t, L + 3 * t, x + L, L + 3 * t);
    }
    if (code == kSegmentDecimalPoint) {
        stroke(x + 2 * t, 2 * L + 4 * t, x + L / 2, 2 * L + 4 * t);
    }
    if (code == kSegmentColon) {
        stroke(x + 4 * t, L, x + L / 2 + 2 * t, L);
        stroke(x + 4 * t, 2 * L + t, x + L / 2 + 2 * t, 2 * L + t);
    }
    dc.SelectPen(previous);
}

void PaintSegmentDisplay(DeviceContext& dc, const Rect& client, std::string_view text,
                         const SegmentMetrics& m, const SegmentDisplayLook& look) {
    dc.FillSolidRect(client, look.BackgroundColor);
    const std::vector<int> positions = SegmentCellPositions(text, m);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The ghost goes down first so that the lit strokes cover it; in the other order every lit
        // segment would turn dim.
        if (text[i] != ':') {
            DrawSegmentCell(dc, kSegmentGhost, positions[i], m, look.SegmentColor);
        }
        DrawSegmentCell(dc, SegmentCodeFor(text[i]), positions[i], m, look.SegmentColor);
    }
    // The strip comes last, so it covers whatever part of a cell reaches into its rows.
    if (look.ShowBevelStrip) {
        const Rect strip{client.left, client.bottom - look.BevelStripHeight,
                         client.left + client.right, client.bottom};
        dc.FillRect(strip, Brush{GetSysColor(SysColor::ButtonFace), false});
        dc.Draw3dRect(strip, GetSysColor(SysColor::ButtonShadow),
                      GetSysColor(SysColor::ButtonHighlight));
    }
}

}  // namespace vandrel
