// ExecPopupMenu on a real menu: chosen from the keys, pressed through its items' accessible
// actions as a screen reader presses them, dismissed, and destroyed while it waits.
#include "platform/ui/popup_menu.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include "platform/ui/ui_test_support.h"

namespace {

using vandrel::testing::WhenShown;

// The menu's item `text` as assistive technology sees it.
QAccessibleInterface* AccessibleItem(QWidget* menu, const QString& text) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(menu);
    for (int i = 0; iface != nullptr && i < iface->childCount(); ++i) {
        if (iface->child(i)->text(QAccessible::Name) == text) {
            return iface->child(i);
        }
    }
    return nullptr;
}

}  // namespace

class PopupMenuTest : public QObject {
    Q_OBJECT

  private slots:
    void returnsTheChoiceHoweverItIsMade() {
        struct Case {
            const char* name;
            std::function<void(QWidget*)> act;
            const char* chosen;  // null: dismissed
        };
        const Case cases[] = {
            {"keys",
             [](QWidget* m) {
                 QTest::keyClick(m, Qt::Key_Down);
                 QTest::keyClick(m, Qt::Key_Down);
                 QTest::keyClick(m, Qt::Key_Return);
             },
             "&Copy"},
            {"accessible press",
             [](QWidget* m) {
                 QAccessibleInterface* item = AccessibleItem(m, "Copy");
                 QVERIFY(item != nullptr);
                 item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
             },
             "&Copy"},
            {"Escape", [](QWidget* m) { QTest::keyClick(m, Qt::Key_Escape); }, nullptr},
        };
        for (const Case& c : cases) {
            QMenu menu;
            menu.addAction("&Select All");
            menu.addAction("&Copy");
            menu.addAction("C&lear");
            WhenShown when([] { return QApplication::activePopupWidget(); }, c.act);
            QAction* chosen = vandrel::ExecPopupMenu(menu, QPoint(40, 40));
            QVERIFY2(when.acted(), c.name);
            QVERIFY2(!menu.isVisible(), c.name);
            if (c.chosen == nullptr) {
                QVERIFY2(chosen == nullptr, c.name);
            } else {
                QVERIFY2(chosen != nullptr, c.name);
                QCOMPARE(chosen->text(), QString(c.chosen));
            }
        }
    }

    // Triggered while the menu waits, the action closes it once; the connection goes with the
    // wait, so a later trigger of the same action closes nothing and is no choice.
    void aTriggerAfterTheWaitIsNoChoice() {
        QMenu menu;
        QAction* copy = menu.addAction("&Copy");
        WhenShown when([] { return QApplication::activePopupWidget(); },
                       [](QWidget* m) { QTest::keyClick(m, Qt::Key_Escape); });
        QVERIFY(vandrel::ExecPopupMenu(menu, QPoint(40, 40)) == nullptr);
        menu.show();
        copy->trigger();
        QVERIFY(menu.isVisible());
        menu.hide();
    }

    void aMenuDestroyedWhileItWaitsGivesNull() {
        QPointer<QMenu> menu = new QMenu;
        menu->addAction("&Copy");
        WhenShown when([] { return QApplication::activePopupWidget(); },
                       [](QWidget* m) { m->deleteLater(); });
        QVERIFY(vandrel::ExecPopupMenu(*menu, QPoint(40, 40)) == nullptr);
        QVERIFY(when.acted());
        QTRY_VERIFY(menu == nullptr);
    }
};

QTEST_MAIN(PopupMenuTest)
#include "popup_menu_test.moc"
