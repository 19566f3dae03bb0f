#include "controls/segment_display.h"

#include <cstdio>
#include <utility>

#include <QWidget>

#include "controls/memory_dc.h"

CSegmentDisplay::CSegmentDisplay() = default;

CSegmentDisplay::~CSegmentDisplay() = default;

void CSegmentDisplay::PreSubclassWindow() {
    widget()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void CSegmentDisplay::SetText(std::string text) {
    Text = std::move(text);
    Invalidate(false);
}

void CSegmentDisplay::SetValue(int value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, NumberFormat.c_str(), value);
    SetText(buffer);
}

void CSegmentDisplay::ComputeMetrics() {
    Metrics = vandrel::ComputeSegmentMetrics(ClientRect.bottom, ShowBevelStrip, BevelStripHeight);
    MetricsValid = true;
}

bool CSegmentDisplay::OnPaint(vandrel::DeviceContext& dc) {
    ClientRect = GetClientRect();
    CMemoryDC memory(&dc, ClientRect);
    if (!MetricsValid) {
        ComputeMetrics();
    }
    vandrel::SegmentDisplayLook look;
    look.BackgroundColor = BackgroundColor;
    look.SegmentColor = SegmentColor;
    look.ShowBevelStrip = ShowBevelStrip;
    look.BevelStripHeight = BevelStripHeight;
    vandrel::PaintSegmentDisplay(memory, ClientRect, vandrel::PadSegmentText(Text, PadWidth),
                                 Metrics, look);
    return true;  // the picture reaches the widget when `memory` goes
}

bool CSegmentDisplay::OnKeyDown(int /*key*/, unsigned /*modifiers*/) {
    return false;
}

void CSegmentDisplay::Clamp() {
    if (Value < MinValue) {
        Value = MinValue;
    }
    if (Value > MaxValue) {
        Value = MaxValue;
    }
}

void CSegmentDisplay::ShowValue() {
    SetValue(static_cast<int>(Value));
}

bool CSegmentDisplay::OnLButtonDown(unsigned /*flags*/, vandrel::Point point) {
    SetCapture();
    LeftButtonDown = true;
    LastMouseX = point.x;
    return true;
}

bool CSegmentDisplay::OnRButtonDown(unsigned /*flags*/, vandrel::Point point) {
    SetCapture();
    RightButtonDown = true;
    LastMouseX = point.x;
    return true;
}

bool CSegmentDisplay::OnMouseMove(unsigned /*flags*/, vandrel::Point point) {
    if (!LeftButtonDown && !RightButtonDown) {
        return false;
    }
    DragDelta = point.x - LastMouseX;
    LastMouseX = point.x;
    // Computed in double precision, kept in single precision.
    if (LeftButtonDown) {
        Value = static_cast<float>(static_cast<double>(Value) + DragDelta);
    } else {
        Value = static_cast<float>(static_cast<double>(Value) + DragDelta * 0.01);
    }
    Clamp();
    ShowValue();
    return true;
}

void CSegmentDisplay::Release(float step, bool& buttonDown) {
    ReleaseCapture();
    if (DragDelta == 0) {
        Value += step;
        Clamp();
        ShowValue();
    }
    DragDelta = 0;
    buttonDown = false;
}

bool CSegmentDisplay::OnLButtonUp(unsigned /*flags*/, vandrel::Point /*point*/) {
    Release(-1.0f, LeftButtonDown);
    return true;
}

bool CSegmentDisplay::OnRButtonUp(unsigned /*flags*/, vandrel::Point /*point*/) {
    Release(1.0f, RightButtonDown);
    return true;
}
