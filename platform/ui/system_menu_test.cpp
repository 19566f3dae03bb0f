// The system menu is driven as a person drives it: Alt+Space or a right-click, then a key on
// the shown menu. QMenu::exec blocks, so each test acts on the shown menu from a timer.
#include "platform/ui/system_menu.h"

#include <functional>
#include <memory>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "platform/ui/ui_test_support.h"

using vandrel::SystemMenu;
using vandrel::testing::PopupRecorder;
using vandrel::testing::ProcessEventsUntilIdle;
using vandrel::testing::WhenShown;

namespace {

QStringList TextsOf(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QString("-") : action->text());
    }
    return texts;
}

// A top-level window with a focused push button in its upper half.
struct Fixture {
    QWidget window;
    QPushButton* button = new QPushButton("Run", &window);
    std::vector<unsigned> received;
    std::unique_ptr<SystemMenu> menu;

    Fixture() {
        window.resize(200, 120);
        button->setGeometry(10, 10, 80, 24);
        menu =
            std::make_unique<SystemMenu>(&window, [this](unsigned id) { received.push_back(id); });
        menu->AppendMenu(vandrel::kMenuSeparator);
        menu->AppendMenu(vandrel::kMenuString, 0x10, "&About Vandrel...");
        window.show();
        QApplication::setActiveWindow(&window);
        button->setFocus();
    }
};

}  // namespace

class SystemMenuTest : public QObject {
    Q_OBJECT

  private slots:
    void holdsTheStandardEntriesThenTheAppendedOnes() {
        SystemMenu menu(nullptr, nullptr);
        QVERIFY(menu.AppendMenu(vandrel::kMenuSeparator, 99, "ignored"));
        QVERIFY(menu.AppendMenu(vandrel::kMenuString, 0x10, "&About Vandrel..."));
        QVERIFY(!menu.AppendMenu(vandrel::kMenuString, 0x11, ""));
        QVERIFY(!menu.AppendMenu(vandrel::kMenuString, 0x12, nullptr));
        const std::vector<SystemMenu::Item> expected = {
            {vandrel::kSysCommandMinimize, "Mi&nimize", false},
            {vandrel::kSysCommandClose, "&Close", false},
            {0, "", true},
            {0x10, "&About Vandrel...", false},
        };
        QVERIFY(menu.Items() == expected);
        // Without a window the menu never opens.
        QCOMPARE(menu.Track(vandrel::Point{0, 0}), 0u);
    }

    void altSpaceOpensItAtTheCornerDespiteAFocusedButton() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QStringList shown;
        QPoint where;
        WhenShown choose_about(QApplication::activePopupWidget, [&](QWidget* menu) {
            shown = TextsOf(qobject_cast<QMenu*>(menu));
            where = menu->pos();
            QTest::keyClick(menu, Qt::Key_A);  // the mnemonic of "&About Vandrel..."
        });
        QTest::keyClick(f.button, Qt::Key_Space, Qt::AltModifier);
        QTRY_COMPARE(f.received, std::vector<unsigned>{0x10});
        QCOMPARE(shown, (QStringList{"Mi&nimize", "&Close", "-", "&About Vandrel..."}));
        QCOMPARE(where, f.window.mapToGlobal(QPoint(0, 0)));
    }

    // The keyboard's context menu requests that no child takes open it at the corner too: the
    // Menu key and Shift+F10 on a focused button or on the window itself, and a keyboard
    // context menu event (the X11 platform's Menu key) passed on by a child. A child that
    // takes the request keeps it.
    void keyboardRequestsNoChildTakesOpenItAtTheCorner() {
        struct Case {
            const char* name;
            bool on_window;
            std::function<void(QWidget*)> request;
            bool opens;
        };
        const Case cases[] = {
            {"Shift+F10 on the button", false,
             [](QWidget* w) { QTest::keyClick(w, Qt::Key_F10, Qt::ShiftModifier); }, true},
            {"Menu key on the button", false, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Menu); },
             true},
            {"Shift+F10 on the window", true,
             [](QWidget* w) { QTest::keyClick(w, Qt::Key_F10, Qt::ShiftModifier); }, true},
            {"keyboard event on the button", false,
             [](QWidget* w) {
                 QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2),
                                         w->mapToGlobal(QPoint(2, 2)));
                 QApplication::sendEvent(w, &event);
             },
             true},
            {"plain F10 on the button", false, [](QWidget* w) { QTest::keyClick(w, Qt::Key_F10); },
             false},
        };
        for (const Case& c : cases) {
            Fixture f;
            QVERIFY(QTest::qWaitForWindowActive(&f.window));
            PopupRecorder popups;
            c.request(c.on_window ? &f.window : static_cast<QWidget*>(f.button));
            ProcessEventsUntilIdle();
            QVERIFY2(popups.shown() == (c.opens ? 1 : 0), c.name);
            if (c.opens) {
                QCOMPARE(popups.positions().front(), f.window.mapToGlobal(QPoint(0, 0)));
            }
            QVERIFY2(f.received.empty(), c.name);
        }

        // A child that handles context menus itself keeps the keyboard request.
        struct Taker : QWidget {
            using QWidget::QWidget;
            int requests = 0;
            void contextMenuEvent(QContextMenuEvent* event) override {
                ++requests;
                event->accept();
            }
        };
        Fixture f;
        auto* taker = new Taker(&f.window);
        taker->setGeometry(10, 60, 50, 30);
        PopupRecorder popups;
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2),
                                taker->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(taker, &event);
        ProcessEventsUntilIdle();
        QCOMPARE(taker->requests, 1);
        QCOMPARE(popups.shown(), 0);
    }

    void rightClickOpensItOnTheBackgroundOnly() {
        Fixture f;
        // On a child: the child passes the request on, and the window leaves it alone.
        QContextMenuEvent on_button(QContextMenuEvent::Mouse, QPoint(5, 5),
                                    f.button->mapToGlobal(QPoint(5, 5)));
        {
            PopupRecorder popups;
            QApplication::sendEvent(f.button, &on_button);
            ProcessEventsUntilIdle();
            QCOMPARE(popups.shown(), 0);
        }
        QVERIFY(f.received.empty());

        // On the background: the menu opens at the mouse; Escape dismisses it with no command.
        const QPoint background(150, 90);
        QPoint where;
        QContextMenuEvent on_window(QContextMenuEvent::Mouse, background,
                                    f.window.mapToGlobal(background));
        {
            WhenShown dismiss(QApplication::activePopupWidget, [&](QWidget* menu) {
                where = menu->pos();
                QTest::keyClick(menu, Qt::Key_Escape);
            });
            QApplication::sendEvent(&f.window, &on_window);
        }
        QCOMPARE(where, f.window.mapToGlobal(background));
        QVERIFY(f.received.empty());

        // Choosing Close hands its id over; nothing is closed by the menu itself.
        WhenShown choose_close(QApplication::activePopupWidget,
                               [](QWidget* menu) { QTest::keyClick(menu, Qt::Key_C); });
        QApplication::sendEvent(&f.window, &on_window);
        QCOMPARE(f.received, std::vector<unsigned>{vandrel::kSysCommandClose});
        QVERIFY(f.window.isVisible());
    }

    void defaultHandlingMinimizesAndClosesOnly() {
        struct Case {
            unsigned id;
            bool handled;
            bool minimized;
            bool visible;
        };
        const Case cases[] = {
            {vandrel::kSysCommandMinimize, true, true, true},
            {vandrel::kSysCommandMinimize | 0x2, true, true, true},  // low bits are the platform's
            {vandrel::kSysCommandClose, true, false, false},
            {0xF010, false, false, true},  // move
            {0xF030, false, false, true},  // maximize
            {0x10, false, false, true},
            {0x20, false, false, true},
        };
        for (const Case& c : cases) {
            QWidget window;
            window.show();
            QCOMPARE(SystemMenu::DefaultSysCommand(&window, c.id), c.handled);
            QCOMPARE(window.isMinimized(), c.minimized);
            QCOMPARE(window.isVisible(), c.visible);
        }
        QVERIFY(!SystemMenu::DefaultSysCommand(nullptr, vandrel::kSysCommandClose));
    }

    void survivesItsOwnEndWhileShown() {
        Fixture f;
        WhenShown end_menu(QApplication::activePopupWidget, [&](QWidget*) { f.menu.reset(); });
        QContextMenuEvent on_window(QContextMenuEvent::Mouse, QPoint(150, 90),
                                    f.window.mapToGlobal(QPoint(150, 90)));
        QApplication::sendEvent(&f.window, &on_window);
        QVERIFY(f.menu == nullptr);
        QVERIFY(f.received.empty());
        QVERIFY(QApplication::activePopupWidget() == nullptr);
        // The window no longer opens a menu of its own.
        PopupRecorder popups;
        QApplication::sendEvent(&f.window, &on_window);
        ProcessEventsUntilIdle();
        QCOMPARE(popups.shown(), 0);
    }
};

QTEST_MAIN(SystemMenuTest)
#include "system_menu_test.moc"
