// Keyboard context menu requests: which keys ask for one, and where the menu belongs.
#include "platform/ui/keyboard_menu.h"

#include <cstdlib>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QTest>
#include <QWidget>

namespace {

// Records the context menu events it gets.
class Recorder : public QListWidget {
  public:
    QList<QContextMenuEvent::Reason> reasons;
    QList<QPoint> points;
    QList<QPoint> globals;
    bool accept = true;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        reasons << event->reason();
        points << event->pos();
        globals << event->globalPos();
        event->setAccepted(accept);
    }
};

}  // namespace

class KeyboardMenuTest : public QObject {
    Q_OBJECT

  private slots:
    // Shift+F10 always; the Menu key where the platform does not send the event itself (the
    // tests run offscreen, not on X11); no other key or modifier.
    void keysThatAskForAMenu() {
        struct Case {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            bool asks;
        };
        const Case cases[] = {
            {Qt::Key_F10, Qt::ShiftModifier, true},
            {Qt::Key_F10, Qt::ShiftModifier | Qt::KeypadModifier, true},
            {Qt::Key_F10, Qt::NoModifier, false},
            {Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier, false},
            {Qt::Key_F9, Qt::ShiftModifier, false},
            {Qt::Key_Menu, Qt::NoModifier, true},
            {Qt::Key_Menu, Qt::ShiftModifier, false},
            {Qt::Key_Space, Qt::AltModifier, false},
        };
        for (const Case& c : cases) {
            const QKeyEvent key(QEvent::KeyPress, c.key, c.modifiers);
            QCOMPARE(vandrel::IsKeyboardContextMenuRequest(key), c.asks);
        }
    }

    // The event goes to the widget with reason Keyboard, at the centre of the focused item,
    // whatever the mouse does; its acceptance comes back.
    void requestIsMadeAtTheFocusedItem() {
        Recorder list;
        for (int i = 0; i < 8; ++i) {
            list.addItem(QString("row %1").arg(i));
        }
        list.resize(200, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.setCurrentRow(5);
        const QPoint centre = list.visualItemRect(list.item(5)).center();
        QCOMPARE(vandrel::KeyboardContextMenuPoint(list), centre);
        QCursor::setPos(list.mapToGlobal(QPoint(-100, 400)));
        QVERIFY(vandrel::SendKeyboardContextMenu(list));
        list.accept = false;
        QVERIFY(!vandrel::SendKeyboardContextMenu(list));
        QCOMPARE(list.reasons, (QList<QContextMenuEvent::Reason>{QContextMenuEvent::Keyboard,
                                                                 QContextMenuEvent::Keyboard}));
        QCOMPARE(list.points.value(0), centre);
        QCOMPARE(list.globals.value(0), list.mapToGlobal(centre));

        // A widget without items: the middle of the widget.
        QWidget plain;
        plain.resize(40, 20);
        const QPoint middle = vandrel::KeyboardContextMenuPoint(plain);
        QVERIFY(QRect(0, 0, 40, 20).contains(middle));
        QVERIFY(std::abs(middle.x() - 20) <= 1 && std::abs(middle.y() - 10) <= 1);
    }
};

QTEST_MAIN(KeyboardMenuTest)
#include "keyboard_menu_test.moc"
