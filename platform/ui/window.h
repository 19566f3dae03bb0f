// A window object attached to a Qt widget: the base of every control and dialog.
//
// A Window is a plain C++ object that lives apart from the widget it drives. It is constructed
// with no widget; Attach() binds it to an existing widget (a dialog item, for instance) and
// from then on the widget's events reach the object's virtual handlers before the widget's own
// handling, the way a control class takes over an existing control. A handler returns true
// when it has handled the event completely; false lets the widget's default handling run, so
// a handler that does nothing (the base versions) leaves the widget as it was.
//
// The binding ends when the object is destroyed, when Detach() is called, or when the widget is
// destroyed first (OnDestroy() runs then, and IsWindow() becomes false). Every operation first
// asks whether a widget is bound and does nothing (returning the neutral value) without one.
//
// Coordinates are pixels. Client coordinates have (0, 0) at the widget's top left corner;
// screen coordinates are global. Only the user-interface thread may use a Window.
//
// For a scrolling widget (a QAbstractScrollArea such as a list box) the client area is the
// area's viewport: painting, mouse, cursor and capture work there, and client coordinates are
// the viewport's, while keys, timers, focus and destruction belong to the outer widget.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QFont>

#include "platform/ui/device_context.h"
#include "platform/ui/geometry.h"

class QCursor;
class QEvent;
class QWidget;

namespace vandrel {

// Key and button flags delivered with mouse messages; they combine with |.
enum MouseFlags : unsigned {
    kMouseLeft = 0x0001u,
    kMouseRight = 0x0002u,
    kMouseShift = 0x0004u,
    kMouseControl = 0x0008u,
    kMouseMiddle = 0x0010u,
};

// Style bits of a window, kept with the widget. Only the bits the controls look at are named.
enum WindowStyle : unsigned {
    kStyleTabStop = 0x00010000u,
    kStyleGroup = 0x00020000u,
    kStyleBorder = 0x00800000u,
    kStyleVScroll = 0x00200000u,
    kStyleHScroll = 0x00100000u,
    kStyleVisible = 0x10000000u,
    kStyleChild = 0x40000000u,
    // Static controls.
    kStaticLeft = 0x0000u,
    kStaticCenter = 0x0001u,
    kStaticRight = 0x0002u,
    kStaticIcon = 0x0003u,
    kStaticTypeMask = 0x001Fu,
    kStaticNotify = 0x0100u,
    kStaticCenterImage = 0x0200u,
    // Push buttons.
    kButtonMultiline = 0x2000u,
};

class Window {
  public:
    Window();
    virtual ~Window();  // detaches; the widget stays

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Binds this object to `widget` and calls PreSubclassWindow(). False (and no binding) when
    // `widget` is null, when this object is bound already, or when another Window is bound to
    // the widget.
    bool Attach(QWidget* widget);
    // Ends the binding; the widget keeps running with its default handling.
    void Detach();

    bool IsWindow() const;
    QWidget* widget() const;
    // The Window bound to `widget`, or null.
    static Window* FromWidget(const QWidget* widget);

    // The dialog item id given to the widget by its dialog, 0 when it has none.
    int GetDlgCtrlID() const;
    static void SetDlgCtrlID(QWidget* widget, int id);

    // Style bits (see WindowStyle) stored with the widget.
    unsigned GetStyle() const;
    static unsigned GetStyle(const QWidget* widget);
    static void SetStyle(QWidget* widget, unsigned style);
    // Clears the bits of `remove`, then sets those of `add`. False without a widget.
    bool ModifyStyle(unsigned remove, unsigned add);

    std::string GetWindowText() const;
    // Sets the text and invalidates the client area (see UpdateWindow).
    void SetWindowText(const char* text);

    QFont GetFont() const;  // the application font without a widget
    void SetFont(const QFont& font, bool redraw = true);

    // Client rectangle: (0, 0, width, height).
    Rect GetClientRect() const;
    // The widget's rectangle in its parent's client coordinates (screen coordinates for a
    // top-level widget).
    Rect GetWindowRectInParent() const;
    // Moves and resizes the widget within its parent.
    void MoveWindow(const Rect& rect, bool repaint = true);

    Point ClientToScreen(Point p) const;
    Point ScreenToClient(Point p) const;
    Rect ClientToScreen(const Rect& r) const;

    // Marks the whole client area for repainting later. The erase flag is accepted for the
    // callers' sake; a control's paint handler always draws its whole area itself.
    void Invalidate(bool erase = true);
    // Repaints the client area now, synchronously, dispatching no input, when it was
    // invalidated (Invalidate, SetWindowText, SetFont, MoveWindow) since its last paint; otherwise
    // does nothing. Painting a widget that is not shown does nothing.
    void UpdateWindow();
    // Invalidates and repaints the whole widget now, synchronously, dispatching no input.
    void RedrawNow();

    // Mouse capture: while captured, every mouse event goes to this window.
    void SetCapture();
    void ReleaseCapture();
    bool HasCapture() const;

    // A timer that calls OnTimer(id) every `milliseconds` until KillTimer(id). Setting an id
    // that runs already restarts it. SetTimer returns `id`, or 0 without a widget.
    int SetTimer(int id, int milliseconds);
    bool KillTimer(int id);

    // The current cursor position in screen coordinates.
    static Point GetCursorPos();

    // The widget that receives the client events: the viewport of a scroll area, else the
    // widget itself; null without a widget.
    QWidget* clientWidget() const;

    // The widget whose cursor a cursor change applies to now: the client widget of the window
    // whose OnSetCursor() is running, else the widget holding the mouse capture, else null.
    static QWidget* CursorTarget();
    // Shows `cursor` on CursorTarget() (nothing without one). A bound window gets its widget's
    // own cursor back when its OnSetCursor() next declines or the binding ends.
    static void ApplyCursor(const QCursor& cursor);

    // Notifications that a widget sends about itself, offered first to the Window bound to it
    // (reflection), so that a control can handle its own notifications. Each returns true when
    // the bound Window handled it; false (no Window, or the Window declined) lets the widget's
    // parent dialog have it.
    static bool ReflectClick(QWidget* widget);
    // Asks the bound Window for the colours of a text the widget is about to draw on `dc`; see
    // CtlColor(). Empty when no Window is bound or it supplies nothing.
    static std::optional<Brush> ReflectCtlColor(QWidget* widget, DeviceContext& dc);

  protected:
    // Runs right after Attach() has bound the widget.
    virtual void PreSubclassWindow() {}

    // Paints the client area. `dc` draws on the widget (inside its paint event). Return true
    // when the handler drew; false lets the widget paint itself.
    virtual bool OnPaint(DeviceContext& dc);

    // Mouse messages, with the flags of the buttons and keys held and the point in client
    // coordinates.
    virtual bool OnLButtonDown(unsigned flags, Point point);
    virtual bool OnLButtonUp(unsigned flags, Point point);
    virtual bool OnLButtonDblClk(unsigned flags, Point point);
    virtual bool OnRButtonDown(unsigned flags, Point point);
    virtual bool OnRButtonUp(unsigned flags, Point point);
    virtual bool OnMouseMove(unsigned flags, Point point);

    // A context menu request; `screenPoint` is where the mouse was, or the point the platform
    // supplies for a request from the keyboard (the Menu key, Shift+F10).
    virtual bool OnContextMenu(Point screenPoint);

    // A key press: `key` is the Qt key code, `modifiers` the Qt keyboard modifiers.
    virtual bool OnKeyDown(int key, unsigned modifiers);

    // The cursor is over the window (or captured by it) and may be set; return true after
    // setting it, false for the widget's own cursor.
    virtual bool OnSetCursor();

    virtual void OnTimer(int id);

    // The widget is being destroyed; the binding ends after this returns. The widget's
    // children are gone already; timers can still be killed here.
    virtual void OnDestroy() {}

    // A click on the widget itself (a push button's click, a notify-style static's click),
    // reflected to this window before the parent dialog sees it. True keeps it from the dialog.
    virtual bool OnReflectedClick() { return false; }

    // The widget is about to draw its own text on `dc`: set the text colour, background mode
    // and font there. Return the brush for the background behind the text (a null brush
    // paints none), or nothing to leave the widget's own colours.
    virtual std::optional<Brush> CtlColor(DeviceContext& /*dc*/) { return std::nullopt; }

    // Every event of the widget, before its own handling; the base version dispatches to the
    // handlers above. Return true to stop the event there.
    virtual bool OnEvent(QEvent* event);

  private:
    class Filter;
    void EndBinding();

    std::unique_ptr<Filter> filter_;
    QWidget* widget_ = nullptr;
};

}  // namespace vandrel
