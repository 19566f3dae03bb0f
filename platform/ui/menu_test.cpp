// Tests of menus: resources, browsing by position, and popups driven by keys and the mouse.
#include "platform/ui/menu.h"

#include <functional>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>

using namespace vandrel;

namespace {

// The log box's context menu shape.
MenuResource LogMenu() {
    // A single top-level popup holding three commands, so the commands are reached through
    // GetSubMenu(0) and not directly by position.
    return MenuResource{129,
                        {MenuItem::Popup("Colvane", {MenuItem::Command(57642, "&Select All"),
                                                     MenuItem::Command(57634, "&Copy"),
                                                     MenuItem::Command(57632, "C&lear")})}};
}

// Runs `drive` on the popup once it is shown (TrackPopupMenu blocks until then).
void WhenShown(std::function<void(QMenu*)> drive) {
    // The timer must be set before the blocking call. It fires from the event loop that the
    // popup's exec() runs, so `drive` acts while the caller is still waiting inside
    // TrackPopupMenu().
    QTimer::singleShot(0, [drive] {
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr);
        drive(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    });
}

}  // namespace

// The slots share the process-wide menu table, so those that register id 129 remove it again
// before they end.
class MenuTest : public QObject {
    Q_OBJECT

  private slots:
    void resourcesAndPositions() {
        Menu none;
        // Relies on 129 being unregistered at this point; a failed load leaves the fresh menu
        // empty.
        QVERIFY(!none.LoadMenu(129));
        QCOMPARE(none.GetMenuItemCount(), 0);
        QCOMPARE(TrackMenuResource(129, 0, Point{10, 10}, nullptr), 0);  // no such menu

        RegisterMenu(LogMenu());
        Menu menu;
        QVERIFY(menu.LoadMenu(129));
        QCOMPARE(menu.GetMenuItemCount(), 1);
        QCOMPARE(menu.GetMenuItemID(0), -1);  // a popup
        QCOMPARE(menu.GetMenuString(0), std::string("Colvane"));
        QCOMPARE(menu.GetSubMenu(1), nullptr);
        QCOMPARE(menu.GetSubMenu(-1), nullptr);
        Menu* popup = menu.GetSubMenu(0);
        QVERIFY(popup != nullptr);
        QCOMPARE(menu.GetSubMenu(0), popup);  // the same object each time
        QCOMPARE(popup->GetMenuItemCount(), 3);
        QCOMPARE(popup->GetMenuItemID(0), 57642);
        QCOMPARE(popup->GetMenuItemID(1), 57634);
        QCOMPARE(popup->GetMenuItemID(2), 57632);
        // Position 3 is one past the last of three commands, which checks the upper bound.
        QCOMPARE(popup->GetMenuItemID(3), -1);
        QCOMPARE(popup->GetMenuString(2), std::string("C&lear"));
        // Position 0 is in range here but holds a command, so this null comes from the item's kind
        // and not from the range check.
        QCOMPARE(popup->GetSubMenu(0), nullptr);

        Menu separated({MenuItem::Command(1, "a"), MenuItem::Separator()});
        QCOMPARE(separated.GetMenuItemID(1), 0);
        QCOMPARE(separated.GetMenuString(1), std::string());

        // `popup` is owned by `menu` and dangles from here on.
        menu.DestroyMenu();
        QCOMPARE(menu.GetMenuItemCount(), 0);
        UnregisterMenu(129);
        QCOMPARE(FindMenu(129), nullptr);
    }

    // Each mnemonic chooses its command; Escape chooses none. The popup shows at the point.
    void mnemonicsChooseCommands() {
        RegisterMenu(LogMenu());
        QWidget owner;
        owner.resize(100, 100);
        owner.show();
        // The owner must be on screen before a popup is opened for it.
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        struct Case {
            Qt::Key key;
            int chosen;
        };
        const Case cases[] = {
            {Qt::Key_S, 57642},
            {Qt::Key_C, 57634},
            {Qt::Key_L, 57632},
            {Qt::Key_Escape, 0},
        };
        for (const Case& c : cases) {
            // Declared afresh for each case, so that every popup is checked on its own. Capturing
            // them by reference works because TrackMenuResource() returns only after the popup has
            // closed.
            QPoint shownAt;
            QStringList texts;
            WhenShown([&](QMenu* popup) {
                // Position and texts are recorded before the key is sent, since the key ends the
                // popup.
                shownAt = popup->pos();
                for (QAction* a : popup->actions()) {
                    texts << a->text();
                }
                QTest::keyClick(popup, c.key);
            });
            QCOMPARE(TrackMenuResource(129, 0, Point{40, 30}, &owner), c.chosen);
            QCOMPARE(shownAt, QPoint(40, 30));
            QCOMPARE(texts, (QStringList{"&Select All", "&Copy", "C&lear"}));
        }
        UnregisterMenu(129);
    }

    // Needs no registered resource: the menu takes its items directly and is shown without an
    // owner.
    void mouseAndNestedPopups() {
        Menu menu({MenuItem::Command(7, "&First"), MenuItem::Separator(),
                   MenuItem::Popup("&More", {MenuItem::Command(8, "&Deep")})});
        WhenShown([](QMenu* popup) {
            QAction* first = popup->actions().at(0);
            // The click goes to the centre of the first action's rectangle, in the popup's own
            // coordinates.
            QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier,
                              popup->actionGeometry(first).center());
        });
        QCOMPARE(menu.TrackPopupMenu(Point{5, 5}), 7);

        WhenShown([](QMenu* popup) {
            QTest::keyClick(popup, Qt::Key_M);  // opens the sub-menu
            // The sub-menu becomes the active popup once open. The next key must wait for that, or
            // it would go to the outer menu, which has no item with mnemonic D.
            QTRY_VERIFY(QApplication::activePopupWidget() != popup);
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_D);
        });
        // The outer call returns 8, an id found only in the nested popup.
        QCOMPARE(menu.TrackPopupMenu(Point{5, 5}), 8);

        Menu empty;
        QCOMPARE(empty.TrackPopupMenu(Point{5, 5}), 0);  // shows nothing, returns at once
    }
};

QTEST_MAIN(MenuTest)
#include "menu_test.moc"
