// Tests of cursor handles, the cursor table, and showing a cursor from a window's handler.
#include "platform/ui/cursor.h"

#include <memory>

#include <QTest>
#include <QWidget>
#include <QWindow>

#include "platform/ui/window.h"

using namespace vandrel;

namespace {

// Shows `shown` whenever it is asked for its cursor.
class CursorWindow : public Window {
  public:
    HCURSOR shown = nullptr;
    bool show = true;

  protected:
    bool OnSetCursor() override {
        if (!show) {
            return false;
        }
        SetCursor(shown);
        return true;
    }
};

}  // namespace

class CursorTest : public QObject {
    Q_OBJECT

  private slots:
    void handlesAndTable() {
        QCOMPARE(LoadCursor(1002), nullptr);
        QVERIFY(!DestroyCursor(nullptr));
        QCOMPARE(CopyCursor(nullptr), nullptr);

        RegisterCursor(1002, QCursor(Qt::CrossCursor));
        HCURSOR a = LoadCursor(1002);
        HCURSOR b = LoadCursor(1002);
        QVERIFY(a != nullptr && b != nullptr);
        QVERIFY(a != b);  // each load is its holder's own cursor
        QCOMPARE(a->cursor.shape(), Qt::CrossCursor);
        HCURSOR c = CopyCursor(a);
        QVERIFY(c != a);
        QVERIFY(DestroyCursor(a));
        QCOMPARE(c->cursor.shape(), Qt::CrossCursor);  // the copy outlives the original
        QVERIFY(DestroyCursor(b));
        QVERIFY(DestroyCursor(c));

        RegisterCursor(1002, QCursor(Qt::WaitCursor));  // replaces
        HCURSOR d = LoadCursor(1002);
        QCOMPARE(d->cursor.shape(), Qt::WaitCursor);
        DestroyCursor(d);
        UnregisterCursor(1002);
        QCOMPARE(LoadCursor(1002), nullptr);
        UnregisterCursor(1002);  // twice is harmless

        HCURSOR hand = LoadHandCursor();
        QCOMPARE(hand->cursor.shape(), Qt::PointingHandCursor);
        DestroyCursor(hand);
    }

    // SetCursor acts on the window being asked for its cursor; the shape stays on the widget
    // after the handle is destroyed; a null handle hides the cursor there.
    void setCursorFromHandler() {
        QWidget widget;
        widget.resize(60, 40);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        CursorWindow w;
        w.shown = LoadHandCursor();
        QVERIFY(w.Attach(&widget));

        SetCursor(w.shown);  // nobody is asking: no effect
        QCOMPARE(widget.cursor().shape(), Qt::ArrowCursor);

        QTest::mouseMove(widget.windowHandle(), QPoint(5, 5));
        QTRY_COMPARE(widget.cursor().shape(), Qt::PointingHandCursor);
        DestroyCursor(w.shown);
        w.shown = nullptr;
        QCOMPARE(widget.cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(widget.windowHandle(), QPoint(6, 5));
        QTRY_COMPARE(widget.cursor().shape(), Qt::BlankCursor);
        w.show = false;
        QTest::mouseMove(widget.windowHandle(), QPoint(7, 5));
        QTRY_COMPARE(widget.cursor().shape(), Qt::ArrowCursor);
    }
};

QTEST_MAIN(CursorTest)
#include "cursor_test.moc"
