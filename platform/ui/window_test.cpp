// Tests of the window binding: attachment, handler dispatch and default handling, destruction
// of the widget first, capture, timers, synchronous repaint, cursors and keyboard menus.
#include "platform/ui/window.h"

#include <memory>
#include <string>
#include <vector>

#include <QContextMenuEvent>
#include <QCursor>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "platform/ui/device_context.h"

using vandrel::DeviceContext;
using vandrel::Point;
using vandrel::Rect;
using vandrel::Window;

namespace {

// A window that records every handler call as a line of text and handles what it is told to.
class Recorder : public Window {
  public:
    // Each entry is "name flags x,y" with the flags in decimal: a left press with Shift held at
    // (5, 6) is "LDown 5 5,6", since 1 | 4 = 5. Menu entries carry no flags, and key entries hold
    // the key and the modifiers instead of a point. The tests compare whole strings, so a change
    // of format breaks them.
    std::vector<std::string> calls;
    bool handle = false;  // result of the mouse, key and menu handlers
    bool paint = false;   // result of OnPaint (after filling with paintColor)
    vandrel::COLORREF paintColor = vandrel::RGB(255, 0, 0);
    // Counts declined paints too. Showing, exposing or grabbing a widget also paints it, so a test
    // that wants an exact count lets pending events run and then sets this to 0.
    int paints = 0;
    std::vector<int> timers;
    int destroys = 0;
    // Makes OnDestroy() kill timer 5; the id is fixed there, so the test has to start its timer
    // under that number.
    bool killInDestroy = false;
    bool killResultInDestroy = false;
    bool wasWindowInDestroy = false;
    bool detachOnLeftDown = false;
    // Not owned: the cursor must stay alive for as long as OnSetCursor() may still run with it.
    const QCursor* cursor = nullptr;  // shown by OnSetCursor when set
    int presubclass = 0;

    using Window::OnEvent;

  protected:
    void PreSubclassWindow() override { ++presubclass; }
    // Fills the whole client area, so a test can sample a pixel anywhere in it to tell whether
    // this handler or the widget did the drawing.
    bool OnPaint(DeviceContext& dc) override {
        ++paints;
        if (paint) {
            dc.FillSolidRect(GetClientRect(), paintColor);
        }
        return paint;
    }
    // The entry is recorded before Detach(), so the press that ends the binding still shows up in
    // the list. The result is returned when the binding is already gone.
    bool OnLButtonDown(unsigned flags, Point p) override {
        Record("LDown", flags, p);
        if (detachOnLeftDown) {
            Detach();
        }
        return handle;
    }
    bool OnLButtonUp(unsigned flags, Point p) override { return Record("LUp", flags, p); }
    bool OnLButtonDblClk(unsigned flags, Point p) override { return Record("LDbl", flags, p); }
    bool OnRButtonDown(unsigned flags, Point p) override { return Record("RDown", flags, p); }
    bool OnRButtonUp(unsigned flags, Point p) override { return Record("RUp", flags, p); }
    bool OnMouseMove(unsigned flags, Point p) override { return Record("Move", flags, p); }
    bool OnContextMenu(Point p) override {
        calls.push_back("Menu " + std::to_string(p.x) + "," + std::to_string(p.y));
        return handle;
    }
    bool OnKeyDown(int key, unsigned modifiers) override {
        calls.push_back("Key " + std::to_string(key) + " " + std::to_string(modifiers));
        return handle;
    }
    // ApplyCursor() takes no widget: it acts on CursorTarget(), which is this window's client
    // widget while this handler runs. Declining is what asks for the widget's own cursor back.
    bool OnSetCursor() override {
        if (cursor == nullptr) {
            return false;
        }
        ApplyCursor(*cursor);
        return true;
    }
    void OnTimer(int id) override { timers.push_back(id); }
    void OnDestroy() override {
        ++destroys;
        // Sampled inside the handler because the binding is meant to last until OnDestroy()
        // returns; checked afterwards it would be false in any case.
        wasWindowInDestroy = IsWindow();
        if (killInDestroy) {
            killResultInDestroy = KillTimer(5);
        }
    }

  private:
    // Returns `handle` so that the mouse handlers can record and answer in one expression.
    bool Record(const char* what, unsigned flags, Point p) {
        calls.push_back(std::string(what) + " " + std::to_string(flags) + " " +
                        std::to_string(p.x) + "," + std::to_string(p.y));
        return handle;
    }
};

// Gives null when the window is not exposed in time, so callers check the result before using it.
// QVERIFY cannot stand in here, because on failure it returns without a value.
std::unique_ptr<QWidget> ShownWidget(int w = 100, int h = 60) {
    auto widget = std::make_unique<QWidget>();
    widget->resize(w, h);
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget.get())) {
        return nullptr;
    }
    return widget;
}

// grab() renders through the widget's paint event, so an attached Window's OnPaint() takes part
// and is counted. The fixed format lets two pictures be compared pixel by pixel.
QImage Pixels(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// Qt Test runs each private slot as a test of its own. The slots share no state: each builds its
// widgets and Recorders locally, and a failed check leaves just that slot.
class WindowTest : public QObject {
    Q_OBJECT

  private slots:
    void attachRules() {
        QWidget a;
        QWidget b;
        // Declared after the widgets, so the Recorders are destroyed first and unbind while the
        // widgets still exist.
        Recorder r1;
        Recorder r2;
        QVERIFY(!r1.IsWindow());
        QVERIFY(!r1.Attach(nullptr));
        QVERIFY(r1.Attach(&a));
        // Still 1 after two calls of Attach(): the refused null attach did not run
        // PreSubclassWindow().
        QCOMPARE(r1.presubclass, 1);
        QVERIFY(r1.IsWindow());
        QCOMPARE(r1.widget(), &a);
        QCOMPARE(Window::FromWidget(&a), &r1);
        QVERIFY(!r1.Attach(&b));  // bound already
        QVERIFY(!r2.Attach(&a));  // the widget has a Window
        QCOMPARE(Window::FromWidget(&a), &r1);
        r1.Detach();
        QVERIFY(!r1.IsWindow());
        QCOMPARE(Window::FromWidget(&a), nullptr);
        // Detach() frees both sides: the widget accepts another Window, and r1 can go on to a
        // different widget.
        QVERIFY(r2.Attach(&a));
        QVERIFY(r1.Attach(&b));
        {
            Recorder scoped;
            // The new widget belongs to `b`, not to the Recorder. After the scope ends, `b` must
            // still have exactly this one child.
            QVERIFY(scoped.Attach(new QWidget(&b)));
        }  // destroying the object leaves the widget
        QCOMPARE(b.findChildren<QWidget*>().size(), 1);
    }

    void operationsWithoutWidgetAreNeutral() {
        Recorder r;
        QCOMPARE(r.GetDlgCtrlID(), 0);
        QCOMPARE(r.GetStyle(), 0u);
        QVERIFY(!r.ModifyStyle(0, 1));
        QCOMPARE(r.GetWindowText(), std::string());
        // Returns nothing, so the check is simply that the call gets through without a widget. The
        // same goes for the capture and repaint calls below.
        r.SetWindowText("x");
        QCOMPARE(r.GetClientRect(), Rect{});
        QCOMPARE(r.SetTimer(1, 10), 0);
        QVERIFY(!r.KillTimer(1));
        QVERIFY(!r.HasCapture());
        r.SetCapture();
        r.Invalidate();
        r.UpdateWindow();
        r.RedrawNow();
        QCOMPARE(r.paints, 0);
        QCOMPARE(r.clientWidget(), nullptr);
    }

    void idStyleAndText() {
        QPushButton button("Run");
        QWidget plain;
        // Id and style are set on the bare widget before any Window is bound; reading them through
        // `r` later shows that they are kept with the widget, not with the object.
        Window::SetDlgCtrlID(&button, 1003);
        Window::SetStyle(&button, vandrel::kStyleTabStop | vandrel::kStaticCenter);
        Recorder r;
        Recorder q;
        QVERIFY(r.Attach(&button));
        QVERIFY(q.Attach(&plain));
        QCOMPARE(r.GetDlgCtrlID(), 1003);
        QCOMPARE(q.GetDlgCtrlID(), 0);
        // 0x00010001 loses bit 0x0001 and gains 0x0100, giving 0x00010100; the tab stop bit is in
        // neither argument and must survive.
        QVERIFY(r.ModifyStyle(vandrel::kStaticCenter, vandrel::kStaticNotify));
        QCOMPARE(r.GetStyle(), vandrel::kStyleTabStop | vandrel::kStaticNotify);
        QCOMPARE(Window::GetStyle(&button), r.GetStyle());
        QCOMPARE(r.GetWindowText(), std::string("Run"));
        // The text crosses the interface with one byte per character: 0xE9 becomes U+00E9 in the
        // widget and comes back as the single byte 0xE9, not as the two bytes of UTF-8.
        r.SetWindowText("caf\xe9");  // Latin-1 byte
        QCOMPARE(button.text(), QString::fromUtf8("caf\u00e9"));
        QCOMPARE(r.GetWindowText(), std::string("caf\xe9"));
        // A plain QWidget has no text of its own, so its window title serves as the text.
        q.SetWindowText("Title");
        QCOMPARE(plain.windowTitle(), QString("Title"));
        QCOMPARE(q.GetWindowText(), std::string("Title"));
    }

    void geometry() {
        QWidget parent;
        parent.resize(200, 150);
        auto* child = new QWidget(&parent);
        Recorder r;
        QVERIFY(r.Attach(child));
        // A Rect holds left, top, right and bottom, not a size: 60 - 10 and 45 - 20 make the
        // client area 50 by 25.
        r.MoveWindow(Rect{10, 20, 60, 45});
        QCOMPARE(r.GetWindowRectInParent(), (Rect{10, 20, 60, 45}));
        QCOMPARE(r.GetClientRect(), (Rect{0, 0, 50, 25}));
        parent.move(300, 200);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // Asked from Qt rather than computed from the move above, as the window system may place
        // the window somewhere else.
        const QPoint origin = child->mapToGlobal(QPoint(0, 0));
        QCOMPARE(r.ClientToScreen(Point{3, 4}), (Point{origin.x() + 3, origin.y() + 4}));
        QCOMPARE(r.ScreenToClient(Point{origin.x() + 3, origin.y() + 4}), (Point{3, 4}));
        // Both corners shift by the origin, so the size of 10 by 5 is kept.
        QCOMPARE(r.ClientToScreen(Rect{1, 2, 11, 7}),
                 (Rect{origin.x() + 1, origin.y() + 2, origin.x() + 11, origin.y() + 7}));
    }

    // Mouse handlers get client points and button/key flags; false keeps the widget's own
    // handling (the button still clicks), true stops it there.
    void mouseHandlersAndDefaultHandling() {
        QPushButton button("b");
        button.resize(80, 30);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // The button emits clicked only when its own press and release handling runs, which makes
        // this count the measure of whether default handling took place.
        QSignalSpy clicked(&button, &QPushButton::clicked);
        Recorder r;
        QVERIFY(r.Attach(&button));

        QTest::mouseClick(&button, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 6));
        QCOMPARE(clicked.count(), 1);
        const unsigned shiftLeft = vandrel::kMouseLeft | vandrel::kMouseShift;
        // Other entries, such as moves, may come between press and release, so just the first and
        // the last are compared.
        QVERIFY(r.calls.size() >= 2);
        QCOMPARE(r.calls[0], "LDown " + std::to_string(shiftLeft) + " 5,6");
        // The flags tell what is held after the event: the left button is up by now and only Shift
        // remains, so the entry is "LUp 4 5,6".
        QCOMPARE(r.calls.back(), "LUp " + std::to_string(vandrel::kMouseShift) + " 5,6");

        r.calls.clear();
        r.handle = true;
        QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, QPoint(7, 8));
        QCOMPARE(clicked.count(), 1);  // consumed by the handlers
        r.calls.clear();
        QTest::mouseClick(&button, Qt::RightButton, Qt::NoModifier, QPoint(9, 1));
        QCOMPARE(r.calls.size(), size_t{2});
        QCOMPARE(r.calls[0], "RDown " + std::to_string(vandrel::kMouseRight) + " 9,1");
        QCOMPARE(r.calls[1], "RUp 0 9,1");
        QTest::mouseDClick(&button, Qt::LeftButton, Qt::ControlModifier, QPoint(2, 3));
        // A double click arrives as a series of presses and releases around the "LDbl 9 2,3" entry
        // (1 | 8 = 9), so it is searched for instead of expected at a fixed place.
        QVERIFY(std::find(r.calls.begin(), r.calls.end(),
                          "LDbl " + std::to_string(vandrel::kMouseLeft | vandrel::kMouseControl) +
                              " 2,3") != r.calls.end());

        r.calls.clear();
        r.Detach();
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(r.calls.empty());
        // One click from the start and one from after Detach(). Those in between were consumed,
        // and `handle`, though still true, no longer has a say.
        QCOMPARE(clicked.count(), 2);
    }

    // A move with no button held is reported too.
    void movesWithoutButtons() {
        auto widget = ShownWidget();
        QVERIFY(widget);
        Recorder r;
        QVERIFY(r.Attach(widget.get()));
        // Sent through the native window, where Qt passes on buttonless moves only to widgets with
        // mouse tracking. The widget starts without tracking, so the move arrives only if the
        // binding has turned it on.
        QTest::mouseMove(widget->windowHandle(), QPoint(30, 20));
        QTRY_VERIFY(!r.calls.empty());
        QCOMPARE(r.calls.back(), std::string("Move 0 30,20"));
        r.Detach();
        QVERIFY(!widget->hasMouseTracking());  // put back as it was
    }

    // A handler that ends the binding from inside the dispatch is safe.
    void detachInsideHandler() {
        QPushButton button("b");
        QSignalSpy clicked(&button, &QPushButton::clicked);
        Recorder r;
        r.detachOnLeftDown = true;
        QVERIFY(r.Attach(&button));
        // The press is recorded, unbinds and returns false, so the button still goes down by its
        // own handling. The release then bypasses the Recorder and completes the click: one entry,
        // one click. Had the press been swallowed, no click would follow.
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(!r.IsWindow());
        QCOMPARE(r.calls.size(), size_t{1});
        QCOMPARE(clicked.count(), 1);
        QVERIFY(r.Attach(&button));  // can bind again
    }

    void keysAndContextMenus() {
        auto widget = ShownWidget();
        QVERIFY(widget);
        widget->setFocusPolicy(Qt::StrongFocus);
        Recorder r;
        r.handle = true;
        QVERIFY(r.Attach(widget.get()));
        QTest::keyClick(widget.get(), Qt::Key_A, Qt::ControlModifier);
        QVERIFY(!r.calls.empty());
        // QTest presses Control as a key of its own first, so the A is the last entry, not the
        // only one.
        QCOMPARE(r.calls.back(),
                 "Key " + std::to_string(Qt::Key_A) + " " + std::to_string(Qt::ControlModifier));

        // A mouse request carries the mouse's screen point.
        r.calls.clear();
        // The local and the global point differ on purpose, so the entry shows which of them
        // reached the handler.
        QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(4, 5), QPoint(104, 205));
        QCoreApplication::sendEvent(widget.get(), &mouse);
        QCOMPARE(r.calls, std::vector<std::string>{"Menu 104,205"});
        // Qt offers a context menu request that is not accepted to the parent widget, so a handled
        // one has to come back accepted.
        QVERIFY(mouse.isAccepted());

        // Keyboard requests (Shift+F10, the Menu key) become context menu requests with the
        // point the platform supplies, the cursor position, unchanged; they are no key presses.
        QCursor::setPos(QPoint(321, 123));
        // Read back instead of assuming 321,123, since the platform may not put the cursor exactly
        // where it was asked to.
        const QPoint cursor = QCursor::pos();
        const std::string expected =
            "Menu " + std::to_string(cursor.x()) + "," + std::to_string(cursor.y());
        r.calls.clear();
        QTest::keyClick(widget.get(), Qt::Key_F10, Qt::ShiftModifier);
        // (QTest presses Shift itself first: that one is a key press.)
        QCOMPARE(r.calls, (std::vector<std::string>{"Key " + std::to_string(Qt::Key_Shift) + " " +
                                                        std::to_string(Qt::ShiftModifier),
                                                    expected}));
        r.calls.clear();
        QTest::keyClick(widget.get(), Qt::Key_Menu);
        QCOMPARE(r.calls, std::vector<std::string>{expected});
        // F10 alone is an ordinary key.
        r.calls.clear();
        QTest::keyClick(widget.get(), Qt::Key_F10);
        QCOMPARE(r.calls, std::vector<std::string>{"Key " + std::to_string(Qt::Key_F10) + " 0"});
    }

    // The widget is destroyed before the object: OnDestroy runs once, timers can still be
    // killed there, and afterwards the object is unbound and harmless.
    void widgetDestroyedFirst() {
        auto* parent = new QWidget;
        auto* child = new QWidget(parent);
        Recorder top;
        Recorder inner;
        inner.killInDestroy = true;
        QVERIFY(top.Attach(parent));
        QVERIFY(inner.Attach(child));
        QCOMPARE(inner.SetTimer(5, 1000), 5);
        // Deletes the child as well, from within the parent's destruction, while both Recorders
        // live on. Each must get OnDestroy() exactly once.
        delete parent;
        QCOMPARE(top.destroys, 1);
        QCOMPARE(inner.destroys, 1);
        QVERIFY(inner.wasWindowInDestroy);
        // True only if timer 5 was still running when OnDestroy() was called.
        QVERIFY(inner.killResultInDestroy);
        QVERIFY(!top.IsWindow());
        QVERIFY(!inner.IsWindow());
        QCOMPARE(top.widget(), nullptr);
        QCOMPARE(Window::FromWidget(child), nullptr);
        QVERIFY(!inner.KillTimer(5));
        inner.Detach();  // no-op
        QCOMPARE(inner.GetClientRect(), Rect{});
        // Lets events that are still queued run now, so that one left over for the dead widgets
        // would show up inside this test.
        QCoreApplication::processEvents();
    }

    void timers() {
        QWidget widget;
        Recorder r;
        QVERIFY(r.Attach(&widget));
        QCOMPARE(r.SetTimer(1, 5), 1);
        QCOMPARE(r.SetTimer(2, 5), 2);
        // Two ticks from each id show that the timers repeat and that neither replaces the other.
        QTRY_VERIFY(std::count(r.timers.begin(), r.timers.end(), 1) >= 2 &&
                    std::count(r.timers.begin(), r.timers.end(), 2) >= 2);
        QVERIFY(r.KillTimer(1));
        QVERIFY(!r.KillTimer(1));
        QVERIFY(!r.KillTimer(9));
        // Flushes a tick of timer 1 that may have been queued before the kill, so the list cleared
        // next collects only later ones.
        QCoreApplication::processEvents();
        r.timers.clear();
        QTRY_VERIFY(r.timers.size() >= 3);
        QCOMPARE(std::count(r.timers.begin(), r.timers.end(), 1), 0);
        // Restarting an id keeps one timer under it, now with the new period.
        QCOMPARE(r.SetTimer(2, 100000), 2);
        r.timers.clear();
        // Ten of the old 5 ms periods: if the first timer 2 had survived the restart, it would
        // have ticked by now.
        QTest::qWait(50);
        QVERIFY(r.timers.empty());
        // Detaching stops every timer.
        r.SetTimer(3, 5);
        r.Detach();
        // Six periods of timer 3, which was not killed by its id; only Detach() can have stopped
        // it.
        QTest::qWait(30);
        QVERIFY(r.timers.empty());
    }

    // Invalidate marks only; UpdateWindow paints at once, without running the event loop.
    void synchronousRepaint() {
        auto widget = ShownWidget(40, 30);
        QVERIFY(widget);
        Recorder r;
        r.paint = true;
        QVERIFY(r.Attach(widget.get()));
        // Gets the paints due from showing and attaching out of the way, so that the counts below
        // come from the calls under test alone.
        QCoreApplication::processEvents();
        r.paints = 0;

        bool queuedRan = false;
        // A detector for event dispatch: a zero timer fires as soon as the event loop turns. With
        // the widget as its context it is dropped when the widget dies, so it cannot write to the
        // local flag after an early return.
        QTimer::singleShot(0, widget.get(), [&] { queuedRan = true; });
        r.Invalidate(false);
        QCOMPARE(r.paints, 0);
        r.UpdateWindow();
        QCOMPARE(r.paints, 1);
        QVERIFY(!queuedRan);  // nothing was dispatched meanwhile
        r.UpdateWindow();     // nothing invalid any more
        QCOMPARE(r.paints, 1);

        r.paintColor = vandrel::RGB(0, 0, 255);
        // Nothing is invalid at this point, yet RedrawNow() must paint, whereas UpdateWindow()
        // just did not.
        r.RedrawNow();
        QCOMPARE(r.paints, 2);
        QVERIFY(!queuedRan);
        // The grab paints once more through OnPaint(), so `paints` is not compared after it.
        const QImage shot = widget->grab().toImage();
        QCOMPARE(shot.pixelColor(20, 15), QColor(0, 0, 255));
        // Confirms the detector: the timer was pending all along and fires once events are allowed
        // to run.
        QTRY_VERIFY(queuedRan);

        // A new text invalidates the way Invalidate does.
        QPushButton button("a");
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        Recorder b;
        QVERIFY(b.Attach(&button));
        QCoreApplication::processEvents();
        b.paints = 0;
        // `b.paint` is false, so the button draws itself; the declined OnPaint() call is what gets
        // counted.
        b.SetWindowText("b");
        b.UpdateWindow();
        QCOMPARE(b.paints, 1);
    }

    // OnPaint returning false leaves the widget's own painting in place.
    void paintDeclinedKeepsWidgetPainting() {
        QPushButton button("x");
        button.resize(50, 30);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // Taken before attaching, as the reference for the button's own look.
        const QImage before = Pixels(button);
        Recorder r;
        QVERIFY(r.Attach(&button));
        r.RedrawNow();
        QVERIFY(r.paints >= 1);
        QCOMPARE(Pixels(button), before);
        r.paint = true;
        r.RedrawNow();
        QCOMPARE(button.grab().toImage().pixelColor(25, 15), QColor(255, 0, 0));
    }

    // While captured, moves outside the widget still reach it, in its client coordinates.
    void capture() {
        auto top = ShownWidget(200, 100);
        QVERIFY(top);
        auto* left = new QWidget(top.get());
        left->setGeometry(0, 0, 100, 100);
        auto* right = new QWidget(top.get());
        right->setGeometry(100, 0, 100, 100);
        // The parent is visible already, and children added to a visible parent stay hidden until
        // they are shown.
        left->show();
        right->show();
        Recorder a;
        Recorder b;
        QVERIFY(a.Attach(left));
        QVERIFY(b.Attach(right));
        a.SetCapture();
        QVERIFY(a.HasCapture());
        QVERIFY(!b.HasCapture());
        // The point lies over `right`, at its (50, 40). The capture sends it to `left`, whose
        // origin is the window's, so it reads 150,40 there.
        QTest::mouseMove(top->windowHandle(), QPoint(150, 40));
        QTRY_VERIFY(!a.calls.empty());
        QCOMPARE(a.calls.back(), std::string("Move 0 150,40"));
        QVERIFY(b.calls.empty());
        a.ReleaseCapture();
        QVERIFY(!a.HasCapture());
        a.calls.clear();
        QTest::mouseMove(top->windowHandle(), QPoint(160, 50));
        QTRY_VERIFY(!b.calls.empty());
        // With the capture gone the position decides again: 160 - 100 gives 60 in the coordinates
        // of `right`.
        QCOMPARE(b.calls.back(), std::string("Move 0 60,50"));
        QVERIFY(a.calls.empty());
        // Releasing what one does not hold changes nothing; detaching releases a capture.
        b.SetCapture();
        a.ReleaseCapture();
        QVERIFY(b.HasCapture());
        b.Detach();
        // Checked through Qt itself, as `b` is unbound by now. A grab left behind would keep
        // drawing the mouse events of the whole application to that widget.
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
    }

    // OnSetCursor runs as the mouse comes over the window; a declined request puts the
    // widget's own cursor back.
    void setCursor() {
        auto widget = ShownWidget();
        QVERIFY(widget);
        // A shape other than the default arrow, so that a cursor put back can be told from one
        // merely cleared.
        widget->setCursor(Qt::IBeamCursor);
        Recorder r;
        const QCursor hand(Qt::PointingHandCursor);
        r.cursor = &hand;
        QVERIFY(r.Attach(widget.get()));
        // No OnSetCursor() is running and nothing holds the capture, so there is no target.
        QCOMPARE(Window::CursorTarget(), nullptr);
        QTest::mouseMove(widget->windowHandle(), QPoint(10, 10));
        QTRY_COMPARE(widget->cursor().shape(), Qt::PointingHandCursor);
        r.cursor = nullptr;
        // A new position, so that another move is delivered and OnSetCursor() is asked again.
        QTest::mouseMove(widget->windowHandle(), QPoint(12, 10));
        QTRY_COMPARE(widget->cursor().shape(), Qt::IBeamCursor);
        r.cursor = &hand;
        QTest::mouseMove(widget->windowHandle(), QPoint(14, 10));
        QTRY_COMPARE(widget->cursor().shape(), Qt::PointingHandCursor);
        // The hand is showing at this moment, so the end of the binding has something to undo; it
        // does so at once, with no event needed.
        r.Detach();
        QCOMPARE(widget->cursor().shape(), Qt::IBeamCursor);
    }

    // A scroll area's client is its viewport: painting and the client rectangle are there.
    void scrollAreaClientIsViewport() {
        QListWidget list;
        list.resize(120, 90);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        Recorder r;
        r.paint = true;
        r.paintColor = vandrel::RGB(0, 255, 0);
        QVERIFY(r.Attach(&list));
        QCOMPARE(r.clientWidget(), list.viewport());
        // Taken from the viewport instead of the 120 by 90 of the list, because the list's frame
        // takes part of that space.
        const QSize vp = list.viewport()->size();
        QCOMPARE(r.GetClientRect(), (Rect{0, 0, vp.width(), vp.height()}));
        r.RedrawNow();
        QVERIFY(r.paints >= 1);
        const QImage shot = list.viewport()->grab().toImage();
        QCOMPARE(shot.pixelColor(vp.width() / 2, vp.height() / 2), QColor(0, 255, 0));
        r.calls.clear();
        // The Recorder is bound to the list, but the click goes to the viewport; the entry shows
        // that the viewport's events reach it, with the point left in viewport coordinates.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
        QCOMPARE(r.calls.front(), "LDown " + std::to_string(vandrel::kMouseLeft) + " 3,4");
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
