// A static control that shows its text as a row of seven-segment LED digits.
//
// CSegmentDisplay is a widget that paints its whole area itself, through a CMemoryDC so that
// an update never flickers: light
// green strokes on black, a dim ghost of all seven segments under every cell, and an optional
// sunken strip along the bottom edge. The widget's own text and alignment never show. The
// digit size is computed from the client height at the first paint and kept for the life of
// the object, whatever happens to the widget's size or the strip settings later.
//
// It also keeps a number, Value, between 0 and 100 that the mouse adjusts when the widget
// receives mouse input (a host that makes it transparent for the mouse gives it none): a left click
// lowers it by one and a right click raises it by one; dragging sideways with a button held changes
// it by one unit per pixel (left button) or a hundredth per pixel (right button). Every change is
// shown at once as the truncated number with at least three digits ("%.3d"), replacing whatever
// text was shown.
//
// To assistive technology the display is a static text named by its accessible name (the host
// names it), with the shown text as its value (see accessible_controls.h).
//
// Only the user-interface thread may use it.
#pragma once

#include <string>

#include "controls/segment_painter.h"
#include "platform/colors.h"
#include "platform/ui/geometry.h"

#include <QWidget>

class QMouseEvent;

namespace vandrel {

class CSegmentDisplay : public QWidget {
    Q_OBJECT

  public:
    // Text "0", no padding, strip shown, Value 0. The widget paints every pixel of its area
    // itself, so it is opaque: a forced repaint repaints the display alone, not the parent
    // underneath it.
    explicit CSegmentDisplay(QWidget* parent = nullptr);
    ~CSegmentDisplay() override;

    // Shows `text` from the next paint on. Characters without a digit form stay in the text and
    // show as ghost-only cells. The whole control is marked for repainting (without erasing);
    // nothing is painted before the next paint (UpdateWindow paints at once). While assistive
    // technology is active, a change of the reported value (see accessible_controls.h) is sent
    // as a text update.
    void SetText(std::string text);

    // Shows `value` formatted with "%.3d", as SetText does. Value itself is left alone.
    void SetValue(int value);

    const std::string& GetText() const { return Text; }
    float GetValue() const { return Value; }

    // Minimum number of cells: a shorter text is drawn with up to 40 spaces in front.
    int PadWidth = 0;
    // Draw the sunken strip along the bottom edge.
    bool ShowBevelStrip = true;

    // The handlers the widget's events call: the paint, and the mouse with the point in
    // client coordinates. A press starts a drag that the widget's implicit mouse grab keeps
    // until the release, also outside the widget.
    void OnPaint();
    void OnLButtonDown(Point point);
    void OnRButtonDown(Point point);
    void OnLButtonUp(Point point);
    void OnRButtonUp(Point point);
    void OnMouseMove(Point point);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void ComputeMetrics();
    // Keeps Value within MinValue..MaxValue.
    void Clamp();
    // Shows Value truncated toward zero.
    void ShowValue();
    // The end of a press of either button: a release after no horizontal movement steps by
    // `step`.
    void Release(float step, bool& button_down);

    std::string Text = "0";
    std::string NumberFormat = "%.3d";
    int BevelStripHeight = 10;
    COLORREF BackgroundColor = RGB(0, 0, 0);
    COLORREF SegmentColor = RGB(100, 255, 100);
    Rect ClientRect;
    SegmentMetrics metrics_;  // thickness t, length L and pen width
    bool MetricsValid = false;

    float Value = 0.0f;
    float MinValue = 0.0f;
    float MaxValue = 100.0f;
    bool LeftButtonDown = false;
    bool RightButtonDown = false;
    int LastMouseX = 0;
    int DragDelta = 0;  // horizontal movement of the latest move while a button was held
};

}  // namespace vandrel
