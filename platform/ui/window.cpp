/*
 * Binds a Window object to an existing QWidget and turns the widget's Qt events into calls of the
 * On... handlers. Attach() records the pair in a global map and creates a Filter, which listens on
 * the widget and, for a scroll area, on its viewport. An event runs from Filter::eventFilter()
 * through OnEvent() to a handler, and a true result keeps it from the widget. Detach() and the
 * widget's destruction both finish in EndBinding(). Either can happen inside a handler, so the
 * Filter counts its running functions and puts off its own deletion until they return.
 */
#include "platform/ui/window.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBasicTimer>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimerEvent>
#include <QVariant>
#include <QWidget>

namespace vandrel {

namespace {

// Ids and styles are stored as dynamic properties on the widget itself, so the static accessors
// also work for widgets that no Window is bound to.
constexpr char kIdProperty[] = "vandrelDlgCtrlId";
constexpr char kStyleProperty[] = "vandrelStyle";

// Which Window is bound to which widget. Only the user-interface thread touches it.
std::unordered_map<const QWidget*, Window*>& Bindings() {
    // Being local to the function, the map is built on first use, whatever the order in which
    // other static objects are initialized.
    static std::unordered_map<const QWidget*, Window*> bindings;
    return bindings;
}

// The client widget of the window whose OnSetCursor() runs now.
QWidget* g_cursorTarget = nullptr;

// Right and bottom are exclusive here, whereas QRect::right() is left + width - 1. A QRect at (10,
// 10) sized 80 x 24 becomes {10, 10, 90, 34}.
Rect FromQRect(const QRect& r) {
    return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Qt reports the buttons still held after the event, so the flags of a left release do not contain
// kMouseLeft.
unsigned MouseFlagsOf(const QMouseEvent& event) {
    unsigned flags = 0;
    const Qt::MouseButtons buttons = event.buttons();
    if (buttons & Qt::LeftButton) {
        flags |= kMouseLeft;
    }
    if (buttons & Qt::RightButton) {
        flags |= kMouseRight;
    }
    if (buttons & Qt::MiddleButton) {
        flags |= kMouseMiddle;
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers & Qt::ShiftModifier) {
        flags |= kMouseShift;
    }
    if (modifiers & Qt::ControlModifier) {
        flags |= kMouseControl;
    }
    return flags;
}

Point PointOf(const QMouseEvent& event) {
    const QPoint p = event.position().toPoint();
    return Point{p.x(), p.y()};
}

// Events that belong to the client area (the viewport of a scroll area).
bool IsClientEvent(QEvent::Type type) {
    switch (type) {
        case QEvent::Paint:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Enter:
            return true;
        default:
            return false;
    }
}

// A keyboard request for a context menu that the platform does not turn into a context menu
// event by itself: Shift+F10 everywhere, and the Menu key where the platform leaves it as a
// plain key (the X11 platform sends the context menu event itself).
bool IsKeyboardContextMenuRequest(const QKeyEvent& key) {
    // The keypad bit is masked out so that it cannot spoil the exact comparisons below. Other
    // extra modifiers do: Ctrl+Shift+F10 is not a request.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (key.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
        return true;
    }
    return key.key() == Qt::Key_Menu && modifiers == Qt::NoModifier &&
           QGuiApplication::platformName() != QLatin1String("xcb");
}

}  // namespace

// The per-binding state: the event filter on the widget (and viewport), the timers, and what
// the binding changed on the widget so that Detach() can put it back.
class Window::Filter : public QObject {
  public:
    Filter(Window* owner, QWidget* widget) : owner_(owner), watched_(widget), widget_(widget) {
        auto* area = qobject_cast<QAbstractScrollArea*>(widget);
        // The viewport is what a scroll area paints on and gets its mouse events through, so it
        // serves as the client.
        client_ = area != nullptr ? area->viewport() : widget;
        widget->installEventFilter(this);
        if (client_ != widget) {
            client_->installEventFilter(this);
        }
        // Every move over the window is reported, not only moves with a button held.
        clientHadTracking_ = client_->hasMouseTracking();
        client_->setMouseTracking(true);
        // The destruction can be reported twice, by this signal and by the Destroy event in
        // eventFilter(); WidgetDying() acts on the first only. Busy keeps the filter alive until
        // WidgetDying() returns, since EndBinding() disposes of it on the way.
        destroyedConnection_ = QObject::connect(widget, &QObject::destroyed, this, [this] {
            Busy busy(this);
            WidgetDying();
        });
    }

    ~Filter() override { Release(); }

    QWidget* client() const { return client_.data(); }

    // Undoes everything the binding did to a widget that is still alive. Idempotent.
    void Release() {
        // Destroying a QBasicTimer stops it. This comes before the released_ test, so timers go on
        // every call.
        timers_.clear();
        QObject::disconnect(destroyedConnection_);
        if (released_) {
            return;
        }
        released_ = true;
        // A widget in the middle of its destructor is left as it is: its filters, cursor and
        // tracking end with it.
        if (dying_) {
            return;
        }
        if (widget_ != nullptr) {
            widget_->removeEventFilter(this);
        }
        if (client_ != nullptr) {
            if (client_ != widget_) {
                client_->removeEventFilter(this);
            }
            // A grab held by some other widget must survive the end of this binding.
            if (QWidget::mouseGrabber() == client_) {
                client_->releaseMouse();
            }
            client_->setMouseTracking(clientHadTracking_);
            RestoreCursor();
        }
    }

    // Deletes the filter now, or, while one of its own functions runs further up the stack,
    // as soon as that returns.
    void Dispose() {
        orphaned_ = true;
        if (depth_ == 0) {
            delete this;
        }
    }

    int SetTimer(int id, int milliseconds) {
        // An id already in use restarts its timer with the new interval instead of adding a second
        // one. A negative interval such as -5 becomes 0, which fires whenever the event loop has
        // nothing else to do.
        timers_[id].start(std::max(milliseconds, 0), this);
        return id;
    }

    // Erasing the entry stops the timer; an unknown id yields false.
    bool KillTimer(int id) { return timers_.erase(id) != 0; }

    void MarkInvalid() { invalid_ = true; }
    bool invalid() const { return invalid_; }

    // Runs OnSetCursor with this client as the cursor target; a declined request gives the
    // widget its own cursor back.
    void OfferCursor() {
        // The outer target is put back afterwards, so offers may nest.
        QWidget* const previous = g_cursorTarget;
        g_cursorTarget = client_;
        const bool set = owner_->OnSetCursor();
        g_cursorTarget = previous;
        // The handler may have ended the binding. Release() has then restored the cursor already,
        // and owner_ is not touched again. The filter itself is still there to be read because
        // eventFilter() holds a Busy.
        if (!set && !orphaned_) {
            RestoreCursor();
        }
    }

    // Shows `cursor` on the client, remembering the widget's own cursor the first time.
    void OverrideCursor(const QCursor& cursor) {
        if (client_ == nullptr || released_) {
            return;
        }
        if (!cursorOverridden_) {
            cursorOverridden_ = true;
            // The attribute tells a cursor set on the widget from one inherited from its parent.
            // Copying an inherited cursor back later would pin it, so RestoreCursor() unsets it in
            // that case.
            hadOwnCursor_ = client_->testAttribute(Qt::WA_SetCursor);
            if (hadOwnCursor_) {
                ownCursor_ = client_->cursor();
            }
        }
        client_->setCursor(cursor);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter whose deletion is put off can still be called, but must no longer reach its
        // owner.
        if (released_ || orphaned_) {
            return false;
        }
        Busy busy(this);
        if (watched == watched_ && event->type() == QEvent::Destroy) {
            WidgetDying();
            return false;
        }
        const bool fromClient = watched == client_;
        const bool fromWidget = watched == widget_;
        if (!fromClient && !fromWidget) {
            return false;
        }
        if (client_ != widget_) {
            // A scroll area: client events count only from the viewport, the others only
            // from the outer widget (a context menu may come from either).
            const bool client = IsClientEvent(event->type());
            // A mouse press seen on the outer widget has client true and fromClient false, so it
            // is dropped; a key press there has both false and goes through.
            if (event->type() != QEvent::ContextMenu && client != fromClient) {
                return false;
            }
        }
        // Cleared before the handler runs, so that an Invalidate() made while painting marks the
        // window again.
        if (event->type() == QEvent::Paint) {
            invalid_ = false;
        }
        return owner_->OnEvent(event);
    }

    void timerEvent(QTimerEvent* event) override {
        if (released_ || orphaned_) {
            return;
        }
        Busy busy(this);
        // The loop is left straight after OnTimer(), because the handler may kill or add timers
        // and so invalidate the iteration. A timer keeps repeating until KillTimer() or the end of
        // the binding.
        for (auto& [id, timer] : timers_) {
            if (timer.timerId() == event->timerId()) {
                owner_->OnTimer(id);
                return;
            }
        }
    }

  private:
    // Marks a function of the filter running, so that an end of the binding inside it (a
    // handler calling Detach(), the widget's destruction) defers the filter's deletion.
    class Busy {
      public:
        explicit Busy(Filter* filter) : filter_(filter) { ++filter_->depth_; }
        ~Busy() {
            // If a handler calls Detach() at depth 1, Dispose() only sets orphaned_; the count
            // then drops to 0 here and the filter is deleted. With nested events only the
            // outermost Busy deletes.
            if (--filter_->depth_ == 0 && filter_->orphaned_) {
                delete filter_;
            }
        }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

      private:
        Filter* filter_;
    };

    // Clearing the flag makes the next OverrideCursor() record the widget's cursor afresh.
    void RestoreCursor() {
        if (!cursorOverridden_ || client_ == nullptr) {
            cursorOverridden_ = false;
            return;
        }
        cursorOverridden_ = false;
        if (hadOwnCursor_) {
            client_->setCursor(ownCursor_);
        } else {
            client_->unsetCursor();
        }
    }

    // The widget is being destroyed: the window hears of it once, then the binding ends.
    void WidgetDying() {
        if (dying_ || released_) {
            return;
        }
        dying_ = true;
        // The handler runs first, while the binding and its timers still exist. If it calls
        // Detach() itself, the two calls after it find nothing left to do.
        owner_->OnDestroy();
        Release();
        owner_->EndBinding();
    }

    // Not owned; the Window owns the filter until EndBinding() gives it up.
    Window* owner_;
    // The bound widget, compared by address only (guards clear early in a destruction).
    const QObject* watched_;
    QPointer<QWidget> widget_;
    QPointer<QWidget> client_;
    std::map<int, QBasicTimer> timers_;
    QMetaObject::Connection destroyedConnection_;
    bool clientHadTracking_ = false;
    bool cursorOverridden_ = false;
    bool hadOwnCursor_ = false;
    QCursor ownCursor_;
    // Set by Invalidate() and RedrawNow(), cleared by the next paint event, and read by
    // UpdateWindow().
    bool invalid_ = false;
    // Separate from released_: dying_ makes Release() skip restoring the widget, while released_
    // makes it run only once.
    bool dying_ = false;
    bool released_ = false;
    bool orphaned_ = false;
    // Number of Busy objects alive. It exceeds 1 when a handler causes another event for the same
    // window, as the context menu request sent from a key press does.
    int depth_ = 0;
};

Window::Window() = default;

// Ends the binding without OnDestroy(), which is called only when the widget itself is destroyed.
Window::~Window() {
    Detach();
}

bool Window::Attach(QWidget* widget) {
    // The binding is one to one: a Window holds one widget at a time, and a widget already bound
    // to another Window is refused.
    if (widget == nullptr || widget_ != nullptr || Bindings().count(widget) != 0) {
        return false;
    }
    widget_ = widget;
    Bindings()[widget] = this;
    filter_ = std::make_unique<Filter>(this, widget);
    // Runs last, so that the hook already finds the widget, the map entry and the filter in place.
    PreSubclassWindow();
    return true;
}

void Window::Detach() {
    if (widget_ == nullptr) {
        return;
    }
    filter_->Release();
    EndBinding();
}

// Tolerates a second call: null is never a key of the map, and filter_ is then empty.
void Window::EndBinding() {
    Bindings().erase(widget_);
    widget_ = nullptr;
    if (filter_ != nullptr) {
        // Ownership is released instead of reset, because a reset would delete the filter at once
        // even with one of its functions still on the stack. Dispose() chooses the moment.
        filter_.release()->Dispose();
    }
}

bool Window::IsWindow() const {
    return widget_ != nullptr;
}

QWidget* Window::widget() const {
    return widget_;
}

QWidget* Window::clientWidget() const {
    return widget_ != nullptr ? filter_->client() : nullptr;
}

Window* Window::FromWidget(const QWidget* widget) {
    auto it = Bindings().find(widget);
    return it == Bindings().end() ? nullptr : it->second;
}

int Window::GetDlgCtrlID() const {
    if (widget_ == nullptr) {
        return 0;
    }
    // A widget that was never given an id has no such property, and the conversion then yields 0.
    return widget_->property(kIdProperty).toInt();
}

void Window::SetDlgCtrlID(QWidget* widget, int id) {
    if (widget != nullptr) {
        widget->setProperty(kIdProperty, id);
    }
}

unsigned Window::GetStyle() const {
    return GetStyle(widget_);
}

unsigned Window::GetStyle(const QWidget* widget) {
    if (widget == nullptr) {
        return 0;
    }
    return widget->property(kStyleProperty).toUInt();
}

void Window::SetStyle(QWidget* widget, unsigned style) {
    if (widget != nullptr) {
        widget->setProperty(kStyleProperty, style);
    }
}

bool Window::ModifyStyle(unsigned remove, unsigned add) {
    if (widget_ == nullptr) {
        return false;
    }
    // Removal comes before addition, so a bit named in both ends up set. Style 6 with remove 2 and
    // add 1 gives (6 & ~2) | 1 = 5.
    SetStyle(widget_, (GetStyle(widget_) & ~remove) | add);
    return true;
}

std::string Window::GetWindowText() const {
    if (widget_ == nullptr) {
        return {};
    }
    // Buttons, labels and statics keep their text in a "text" property; other widgets in
    // their title.
    const QVariant text = widget_->property("text");
    const QString value = text.isValid() ? text.toString() : widget_->windowTitle();
    return value.toLatin1().toStdString();
}

void Window::SetWindowText(const char* text) {
    if (widget_ == nullptr) {
        return;
    }
    const QString value = QString::fromLatin1(text != nullptr ? text : "");
    // The same test as in GetWindowText(), so that text is written to the place it is read from. A
    // null text counts as empty.
    if (widget_->property("text").isValid()) {
        widget_->setProperty("text", value);
    } else {
        widget_->setWindowTitle(value);
    }
    Invalidate();
}

QFont Window::GetFont() const {
    return widget_ != nullptr ? widget_->font() : QApplication::font();
}

void Window::SetFont(const QFont& font, bool redraw) {
    if (widget_ == nullptr) {
        return;
    }
    widget_->setFont(font);
    if (redraw) {
        Invalidate();
    }
}

Rect Window::GetClientRect() const {
    QWidget* client = clientWidget();
    if (client == nullptr) {
        return Rect{};
    }
    // For a scroll area this is the viewport's size, without the scroll bars.
    return Rect{0, 0, client->width(), client->height()};
}

Rect Window::GetWindowRectInParent() const {
    if (widget_ == nullptr) {
        return Rect{};
    }
    return FromQRect(widget_->geometry());
}

void Window::MoveWindow(const Rect& rect, bool repaint) {
    if (widget_ == nullptr) {
        return;
    }
    // A rectangle whose right or bottom lies before its left or top gets size 0 in that direction
    // instead of a negative one.
    widget_->setGeometry(rect.left, rect.top, std::max(rect.Width(), 0),
                         std::max(rect.Height(), 0));
    if (repaint) {
        Invalidate();
    }
}

Point Window::ClientToScreen(Point p) const {
    // Without a bound widget the point comes back unchanged, as in ScreenToClient().
    QWidget* client = clientWidget();
    if (client == nullptr) {
        return p;
    }
    const QPoint q = client->mapToGlobal(QPoint(p.x, p.y));
    return Point{q.x(), q.y()};
}

Point Window::ScreenToClient(Point p) const {
    QWidget* client = clientWidget();
    if (client == nullptr) {
        return p;
    }
    const QPoint q = client->mapFromGlobal(QPoint(p.x, p.y));
    return Point{q.x(), q.y()};
}

Rect Window::ClientToScreen(const Rect& r) const {
    // Only the corner is mapped and the size is carried over. With the client's origin at (100,
    // 50) on the screen, {10, 10, 30, 20} becomes {110, 60, 130, 70}.
    const Point topLeft = ClientToScreen(Point{r.left, r.top});
    return Rect{topLeft.x, topLeft.y, topLeft.x + r.Width(), topLeft.y + r.Height()};
}

void Window::Invalidate(bool /*erase*/) {
    QWidget* client = clientWidget();
    if (client == nullptr) {
        return;
    }
    // update() merely schedules a paint event; the mark lets UpdateWindow() know that one is
    // outstanding.
    filter_->MarkInvalid();
    client->update();
}

void Window::UpdateWindow() {
    QWidget* client = clientWidget();
    // Only invalidations made through this class count; an update() called directly on the widget
    // does not set the mark.
    if (client == nullptr || !filter_->invalid()) {
        return;
    }
    // repaint() paints at once through the backing store; it processes no events.
    client->repaint();
}

void Window::RedrawNow() {
    QWidget* client = clientWidget();
    if (client == nullptr) {
        return;
    }
    // repaint() does nothing on a hidden widget. The mark then stays set, and a later
    // UpdateWindow() can still paint.
    filter_->MarkInvalid();
    client->repaint();
}

void Window::SetCapture() {
    QWidget* client = clientWidget();
    if (client != nullptr) {
        // From here on the client receives the mouse events, even those outside it, until the grab
        // is released.
        client->grabMouse();
    }
}

void Window::ReleaseCapture() {
    QWidget* client = clientWidget();
    // The check keeps this call from ending a grab that belongs to another widget.
    if (client != nullptr && QWidget::mouseGrabber() == client) {
        client->releaseMouse();
    }
}

bool Window::HasCapture() const {
    QWidget* client = clientWidget();
    return client != nullptr && QWidget::mouseGrabber() == client;
}

int Window::SetTimer(int id, int milliseconds) {
    if (widget_ == nullptr) {
        return 0;
    }
    return filter_->SetTimer(id, milliseconds);
}

bool Window::KillTimer(int id) {
    // During OnDestroy() the binding, and with it the timers, still exist.
    if (filter_ == nullptr) {
        return false;
    }
    return filter_->KillTimer(id);
}

Point Window::GetCursorPos() {
    const QPoint p = QCursor::pos();
    return Point{p.x(), p.y()};
}

QWidget* Window::CursorTarget() {
    // While OnSetCursor() runs, its own client is the target. At other times it is the widget
    // holding the mouse, as during a drag, and null when there is none.
    if (g_cursorTarget != nullptr) {
        return g_cursorTarget;
    }
    return QWidget::mouseGrabber();
}

void Window::ApplyCursor(const QCursor& cursor) {
    QWidget* target = CursorTarget();
    if (target == nullptr) {
        return;
    }
    // The map is keyed by the outer widget while the target may be a viewport, hence the search by
    // client. Going through the filter lets the widget's own cursor be restored later.
    for (const auto& [widget, bound] : Bindings()) {
        if (bound->clientWidget() == target) {
            bound->filter_->OverrideCursor(cursor);
            return;
        }
    }
    // A target with no Window bound to it gets the cursor directly, and nothing is remembered for
    // restoring.
    target->setCursor(cursor);
}

bool Window::ReflectClick(QWidget* widget) {
    Window* window = FromWidget(widget);
    return window != nullptr && window->OnReflectedClick();
}

std::optional<Brush> Window::ReflectCtlColor(QWidget* widget, DeviceContext& dc) {
    Window* window = FromWidget(widget);
    // An empty result tells the caller that no Window is bound to the widget.
    if (window == nullptr) {
        return std::nullopt;
    }
    return window->CtlColor(dc);
}

// The default handlers return false, which lets the event go on to the widget's own handling.
bool Window::OnPaint(DeviceContext& /*dc*/) {
    return false;
}
bool Window::OnLButtonDown(unsigned /*flags*/, Point /*point*/) {
    return false;
}
bool Window::OnLButtonUp(unsigned /*flags*/, Point /*point*/) {
    return false;
}
bool Window::OnLButtonDblClk(unsigned /*flags*/, Point /*point*/) {
    return false;
}
bool Window::OnRButtonDown(unsigned /*flags*/, Point /*point*/) {
    return false;
}
bool Window::OnRButtonUp(unsigned /*flags*/, Point /*point*/) {
    return false;
}
bool Window::OnMouseMove(unsigned /*flags*/, Point /*point*/) {
    return false;
}
bool Window::OnContextMenu(Point /*screenPoint*/) {
    return false;
}
bool Window::OnKeyDown(int /*key*/, unsigned /*modifiers*/) {
    return false;
}
bool Window::OnSetCursor() {
    return false;
}
void Window::OnTimer(int /*id*/) {}

bool Window::OnEvent(QEvent* event) {
    if (widget_ == nullptr) {
        return false;
    }
    switch (event->type()) {
        case QEvent::Paint: {
            bool painted = false;
            {
                // The inner block ends the device context before the result goes back to the
                // filter, because the widget does its own painting next if OnPaint() declined.
                DeviceContext dc(clientWidget());
                if (dc.IsValid()) {
                    painted = OnPaint(dc);
                }
            }
            return painted;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto& mouse = static_cast<const QMouseEvent&>(*event);
            // Qt sends the second press of a double click as this event in place of a press, so
            // OnLButtonDown() is not called for it.
            const bool dbl = event->type() == QEvent::MouseButtonDblClick;
            if (mouse.button() == Qt::LeftButton) {
                return dbl ? OnLButtonDblClk(MouseFlagsOf(mouse), PointOf(mouse))
                           : OnLButtonDown(MouseFlagsOf(mouse), PointOf(mouse));
            }
            if (mouse.button() == Qt::RightButton) {
                // A second right press in quick succession is still a press.
                return OnRButtonDown(MouseFlagsOf(mouse), PointOf(mouse));
            }
            return false;
        }
        case QEvent::MouseButtonRelease: {
            const auto& mouse = static_cast<const QMouseEvent&>(*event);
            if (mouse.button() == Qt::LeftButton) {
                return OnLButtonUp(MouseFlagsOf(mouse), PointOf(mouse));
            }
            if (mouse.button() == Qt::RightButton) {
                return OnRButtonUp(MouseFlagsOf(mouse), PointOf(mouse));
            }
            return false;
        }
        case QEvent::MouseMove: {
            const auto& mouse = static_cast<const QMouseEvent&>(*event);
            filter_->OfferCursor();
            // OnSetCursor() may have called Detach(). The move is then swallowed, as there is no
            // binding left to handle it.
            if (widget_ == nullptr) {
                return true;
            }
            return OnMouseMove(MouseFlagsOf(mouse), PointOf(mouse));
        }
        case QEvent::Enter:
            filter_->OfferCursor();
            // The widget still sees the Enter event, whatever the handler did with the cursor.
            return false;
        case QEvent::ContextMenu: {
            const auto& menu = static_cast<const QContextMenuEvent&>(*event);
            const bool handled = OnContextMenu(Point{menu.globalPos().x(), menu.globalPos().y()});
            if (handled) {
                // An accepted event is not passed on to the parent widgets.
                event->accept();
            }
            return handled;
        }
        case QEvent::KeyPress: {
            const auto& key = static_cast<const QKeyEvent&>(*event);
            if (IsKeyboardContextMenuRequest(key)) {
                QWidget* target = widget_;
                const QPoint global = QCursor::pos();
                // The request is placed at the mouse and sent to the outer widget, so it comes
                // back through eventFilter() and reaches OnContextMenu(). If that declines, the
                // widget and its parents get their turn. The key itself is consumed either way and
                // never reaches OnKeyDown().
                QContextMenuEvent request(QContextMenuEvent::Keyboard,
                                          target->mapFromGlobal(global), global, key.modifiers());
                QCoreApplication::sendEvent(target, &request);
                return true;
            }
            // The modifiers are passed as Qt's own bits, unlike the mouse handlers' flags, which
            // MouseFlagsOf() translates.
            return OnKeyDown(key.key(), static_cast<unsigned>(key.modifiers().toInt()));
        }
        default:
            return false;
    }
}

}  // namespace vandrel
