/*
 * Turns paint and mouse events into a digit display with an adjustable number. Mouse handlers
 * change Value, clamp it, and pass it through ShowValue and SetValue to SetText, which stores the
 * string and schedules a repaint. Painting reads only the stored text and look settings, never
 * Value, so a text set directly stays until the next mouse change.
 */
#include "controls/segment_display.h"

#include <cstdio>
#include <utility>

#include <QAccessible>
#include <QMouseEvent>

#include "controls/accessible_controls.h"
#include "controls/memory_dc.h"
#include "platform/ui/accessibility.h"

namespace vandrel {

namespace {

// Where a mouse event happened, in the widget's whole pixels.
Point PointOf(const QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    return Point{at.x(), at.y()};
}

}  // namespace

CSegmentDisplay::CSegmentDisplay(QWidget* parent) : QWidget(parent) {
    InstallControlAccessibility();
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CSegmentDisplay::~CSegmentDisplay() = default;

void CSegmentDisplay::SetText(std::string text) {
    const bool reported = AccessibilityActive();
    // Taken before the move below replaces Text, and skipped when nobody listens.
    const QString before = reported ? SegmentDisplayValue(Text) : QString();
    Text = std::move(text);
    update();
    if (!reported) {
        return;
    }
    const QString after = SegmentDisplayValue(Text);
    if (after == before) {
        return;
    }
    QAccessibleTextUpdateEvent shown(this, 0, before, after);
    NotifyAccessibility(shown);
}

void CSegmentDisplay::SetValue(int value) {
    char buffer[32];
    // The precision pads with zeros and does not count the sign: 7 gives 007 and -5 gives -005.
    std::snprintf(buffer, sizeof buffer, NumberFormat.c_str(), value);
    SetText(buffer);
}

void CSegmentDisplay::ComputeMetrics() {
    metrics_ = ComputeSegmentMetrics(ClientRect.bottom, ShowBevelStrip, BevelStripHeight);
    MetricsValid = true;
}

void CSegmentDisplay::paintEvent(QPaintEvent* /*event*/) {
    OnPaint();
}

void CSegmentDisplay::OnPaint() {
    // Must be set before ComputeMetrics, which takes the height from its bottom edge.
    ClientRect = Rect{0, 0, width(), height()};
    DeviceContext dc(this);
    // Declared after `dc` so that it is destroyed first, while the context it copies to still
    // exists.
    CMemoryDC memory(&dc, ClientRect);
    if (!MetricsValid) {
        ComputeMetrics();
    }
    SegmentDisplayLook look;
    look.BackgroundColor = BackgroundColor;
    look.SegmentColor = SegmentColor;
    look.ShowBevelStrip = ShowBevelStrip;
    look.BevelStripHeight = BevelStripHeight;
    PaintSegmentDisplay(memory, ClientRect, PadSegmentText(Text, PadWidth), metrics_, look);
    // The picture reaches the widget when `memory` goes.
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

void CSegmentDisplay::mousePressEvent(QMouseEvent* event) {
    const Point point = PointOf(event);
    if (event->button() == Qt::LeftButton) {
        OnLButtonDown(point);
    } else if (event->button() == Qt::RightButton) {
        OnRButtonDown(point);
    }
    // Accepted for other buttons too, since an ignored mouse event would go on to the parent
    // widget.
    event->accept();
}

void CSegmentDisplay::mouseReleaseEvent(QMouseEvent* event) {
    const Point point = PointOf(event);
    if (event->button() == Qt::LeftButton) {
        OnLButtonUp(point);
    } else if (event->button() == Qt::RightButton) {
        OnRButtonUp(point);
    }
    event->accept();
}

void CSegmentDisplay::mouseMoveEvent(QMouseEvent* event) {
    OnMouseMove(PointOf(event));
    event->accept();
}

void CSegmentDisplay::OnLButtonDown(Point point) {
    LeftButtonDown = true;
    LastMouseX = point.x;
}

void CSegmentDisplay::OnRButtonDown(Point point) {
    RightButtonDown = true;
    LastMouseX = point.x;
}

void CSegmentDisplay::OnMouseMove(Point point) {
    if (!LeftButtonDown && !RightButtonDown) {
        return;
    }
    // Measured from the previous move, not from the press, so each move adds only its own
    // distance.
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
}

void CSegmentDisplay::Release(float step, bool& button_down) {
    // Only the latest move counts. After a left press at 10, a move to 50 and a purely vertical
    // move, the delta is 0, so the release steps 40 down to 39.
    if (DragDelta == 0) {
        Value += step;
        Clamp();
        ShowValue();
    }
    // Without this reset, a click following a drag would still see the old movement and not step.
    DragDelta = 0;
    button_down = false;
}

void CSegmentDisplay::OnLButtonUp(Point /*point*/) {
    Release(-1.0f, LeftButtonDown);
}

void CSegmentDisplay::OnRButtonUp(Point /*point*/) {
    Release(1.0f, RightButtonDown);
}

}  // namespace vandrel
