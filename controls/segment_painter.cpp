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

SegmentMetrics ComputeSegmentMetrics(int client_height, bool show_bevel_strip,
                                     int bevel_strip_height) {
    int h = client_height;
    if (show_bevel_strip) {
        h = h + 2 - bevel_strip_height;
    }
    const double thickness = h * 0.06;
    const double length = h * 0.35;
    SegmentMetrics m;
    m.SegmentThickness = thickness < 1.0 ? 1 : static_cast<int>(thickness);
    m.SegmentLength = length < 1.0 ? 1 : static_cast<int>(length);
    m.PenWidth = m.SegmentThickness;
    return m;
}

COLORREF GhostColor(COLORREF segment_color) {
    return RGB(GetRValue(segment_color) / 3, GetGValue(segment_color) / 3,
               GetBValue(segment_color) / 3);
}

std::string PadSegmentText(std::string_view text, int pad_width) {
    constexpr std::size_t kMaxPadding = 40;
    std::string result;
    if (pad_width > 0 && text.size() < static_cast<std::size_t>(pad_width)) {
        const std::size_t missing = static_cast<std::size_t>(pad_width) - text.size();
        result.assign(std::min(missing, kMaxPadding), ' ');
    }
    result.append(text);
    return result;
}

std::vector<int> SegmentCellPositions(std::string_view text, const SegmentMetrics& m) {
    const int t = m.SegmentThickness;
    const int len = m.SegmentLength;  // L
    std::vector<int> positions;
    int x = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0) {
            if (text[i] == ':') {
                x += t + len;
            } else if (text[i - 1] == ':') {
                x += len + 1;
            } else {
                x += len + 4 * t;
            }
        }
        positions.push_back(x);
    }
    return positions;
}

void DrawSegmentCell(DeviceContext& dc, int code, int x, const SegmentMetrics& m,
                     COLORREF segment_color) {
    if (code == kNoSegmentCode) {
        return;
    }
    const int t = m.SegmentThickness;
    const int len = m.SegmentLength;  // L
    const bool ghost = code == kSegmentGhost;
    const COLORREF color = ghost ? GhostColor(segment_color) : segment_color;
    const Pen previous = dc.SelectPen(Pen{color, m.PenWidth});
    auto stroke = [&](int x1, int y1, int x2, int y2) {
        dc.MoveTo(x1, y1);
        dc.LineTo(x2, y2);
    };
    const bool segments = code != kSegmentDecimalPoint && code != kSegmentColon;
    auto lit = [&](int bit) { return ghost || (segments && (code & bit) != 0); };
    if (lit(kSegmentTop)) {
        stroke(x + 2 * t, t, x + len, t);
    }
    if (lit(kSegmentUpperRight)) {
        stroke(x + len + t, 2 * t, x + len + t, len + 2 * t);
    }
    if (lit(kSegmentLowerRight)) {
        stroke(x + len + t, len + 4 * t, x + len + t, 2 * len + 3 * t);
    }
    if (lit(kSegmentBottom)) {
        stroke(x + 2 * t, 2 * len + 4 * t, x + len, 2 * len + 4 * t);
    }
    if (lit(kSegmentLowerLeft)) {
        stroke(x + t, len + 4 * t, x + t, 2 * len + 3 * t);
    }
    if (lit(kSegmentUpperLeft)) {
        stroke(x + t, 2 * t, x + t, len + 2 * t);
    }
    if (lit(kSegmentMiddle)) {
        stroke(x + 2 * t, len + 3 * t, x + len, len + 3 * t);
    }
    if (code == kSegmentDecimalPoint) {
        stroke(x + 2 * t, 2 * len + 4 * t, x + len / 2, 2 * len + 4 * t);
    }
    if (code == kSegmentColon) {
        stroke(x + 4 * t, len, x + len / 2 + 2 * t, len);
        stroke(x + 4 * t, 2 * len + t, x + len / 2 + 2 * t, 2 * len + t);
    }
    dc.SelectPen(previous);
}

void PaintSegmentDisplay(DeviceContext& dc, const Rect& client, std::string_view text,
                         const SegmentMetrics& m, const SegmentDisplayLook& look) {
    dc.FillSolidRect(client, look.BackgroundColor);
    const std::vector<int> positions = SegmentCellPositions(text, m);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ':') {
            DrawSegmentCell(dc, kSegmentGhost, positions[i], m, look.SegmentColor);
        }
        DrawSegmentCell(dc, SegmentCodeFor(text[i]), positions[i], m, look.SegmentColor);
    }
    if (look.ShowBevelStrip) {
        const Rect strip{client.left, client.bottom - look.BevelStripHeight,
                         client.left + client.right, client.bottom};
        dc.FillRect(strip, Brush{GetSysColor(SysColor::kButtonFace), false});
        dc.Draw3dRect(strip, GetSysColor(SysColor::kButtonShadow),
                      GetSysColor(SysColor::kButtonHighlight));
    }
}

}  // namespace vandrel
