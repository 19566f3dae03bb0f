// The About box built from dialog 100, opened directly and through the main dialog's system
// commands. A modal box is driven from a timer that finds it among the top-level widgets.
#include "app/about_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QFontMetrics>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app/app_icon.h"
#include "app/icon_art.h"
#include "app/resources.h"
#include "app/static_text.h"
#include "app/test_harness_dialog.h"
#include "controls/hyperlink_label.h"
#include "platform/ui/system_menu.h"
#include "platform/ui/ui_test_support.h"

using vandrel::CAboutDialog;
using vandrel::CHyperlinkLabel;
using vandrel::CTestHarnessDialog;

namespace {

using vandrel::testing::NextTimeout;
using vandrel::testing::ProcessEventsUntilIdle;
using vandrel::testing::Shows;
using vandrel::testing::UrlCatcher;

constexpr vandrel::COLORREF kBlue = vandrel::RGB(0, 0, 255);
constexpr vandrel::COLORREF kPurple = vandrel::RGB(85, 26, 139);

// The About box on screen now, or null.
QDialog* ShownAboutBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog != nullptr && dialog->isVisible() && dialog->windowTitle() == "About Vandrel") {
            return dialog;
        }
    }
    return nullptr;
}

// The mail link of a shown box.
CHyperlinkLabel* LinkOf(QDialog* box) {
    return box->findChild<CHyperlinkLabel*>();
}

// Waits for the next hover tick of `link`; on return it has sampled the cursor.
bool NextHoverTick(CHyperlinkLabel* link) {
    return NextTimeout(link->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly));
}

// Watches for the About box while it lives: runs `act` on each box shown, then closes it with
// its OK button, counting the boxes in `opened`.
class BoxWatcher {
  public:
    explicit BoxWatcher(std::function<void(QDialog*)> act = nullptr) : act_(std::move(act)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }

    int opened = 0;

  private:
    void Poll() {
        QDialog* box = ShownAboutBox();
        if (box == nullptr || box == handled_) {
            return;
        }
        handled_ = box;
        ++opened;
        if (act_) {
            act_(box);
        }
        for (auto* button : box->findChildren<QPushButton*>()) {
            if (button->text() == "OK") {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
    }

    QTimer timer_;
    std::function<void(QDialog*)> act_;
    QPointer<QDialog> handled_;
};

// The main dialog, shown without a modal loop so that tests can send it system commands.
struct MainDialog {
    const vandrel::AppResources resources;
    CTestHarnessDialog dialog{resources};

    MainDialog() {
        dialog.Create();
        dialog.move(100, 80);
        QApplication::setActiveWindow(&dialog);
    }
};

}  // namespace

class AboutDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void buildsDialog100WithOkTheOnlyTabStop() {
        const vandrel::AppResources resources;
        CAboutDialog about(resources);
        QVERIFY(about.Create());
        QDialog* box = &about;
        QCOMPARE(box->windowTitle(), QString("About Vandrel"));

        // The texts read top to bottom as version, rights, public domain, disclaimer, mail
        // link.
        const vandrel::DialogTemplate t = vandrel::AboutDialogTemplate();
        QCOMPARE(t.style, 0x80C800C0u);
        QCOMPARE(t.items.size(), size_t{7});
        std::vector<const vandrel::DialogItem*> texts;
        for (const vandrel::DialogItem& item : t.items) {
            if (item.kind == vandrel::DialogItemKind::kStatic && !(item.style & 0x3u)) {
                texts.push_back(&item);
            }
        }
        std::sort(texts.begin(), texts.end(), [](auto* a, auto* b) { return a->y < b->y; });
        QCOMPARE(QString::fromStdString(texts.front()->text), QString("Vandrel Version 1.0"));
        QCOMPARE(QString::fromStdString(texts.back()->text), QString("Send email to Merrowby"));
        QVERIFY(QString::fromStdString(texts[2]->text).contains("public domain"));
        QVERIFY(QString::fromStdString(texts[3]->text).contains("warranty"));

        int tab_stops = 0;
        for (const vandrel::DialogItem& item : t.items) {
            if (item.style & vandrel::kStyleTabStop) {
                ++tab_stops;
                QCOMPARE(item.id, vandrel::kIdOk);
            }
        }
        QCOMPARE(tab_stops, 1);

        // Every text fits its item: no line is cut off at the bottom.
        for (vandrel::StaticText* text : about.findChildren<vandrel::StaticText*>()) {
            QWidget* item = text;
            const unsigned style = text->style();
            if ((style & vandrel::kStaticTypeMask) == vandrel::kStaticIcon) {
                continue;
            }
            QFont font = item->font();
            font.setStyleStrategy(QFont::NoAntialias);
            const QFontMetrics metrics(font, item);
            const auto lines = vandrel::LayoutStaticText(
                vandrel::StripStaticPrefix(text->text().toStdString(), style), style, item->width(),
                [&](std::string_view piece) {
                    return metrics.horizontalAdvance(
                        QString::fromLatin1(piece.data(), static_cast<qsizetype>(piece.size())));
                });
            QVERIFY2(static_cast<int>(lines.size()) * metrics.height() <= item->height(),
                     qPrintable(text->text()));
        }

        // The focus starts on OK; Tab and Shift+Tab go between OK and the link, the one other
        // item a keyboard reaches.
        box->show();
        QApplication::setActiveWindow(box);
        QWidget* ok = about.GetDlgItem(vandrel::kIdOk);
        QVERIFY(ok != nullptr);
        QTRY_COMPARE(QApplication::focusWidget(), ok);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), &about.MailLink);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), ok);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), &about.MailLink);
    }

    // Reached with Tab, the link opens with Enter, Return or Space as with a click, and the box
    // stays open: the key is the link's, not the dialog's OK.
    void theLinkOpensFromTheKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
    }
    void theLinkOpensFromTheKeyboard() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("mailto", &catcher, "open");
        const vandrel::AppResources resources;
        CAboutDialog about(resources);
        QVERIFY(about.Create());
        QApplication::setActiveWindow(&about);
        QTRY_COMPARE(QApplication::focusWidget(), about.GetDlgItem(vandrel::kIdOk));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), &about.MailLink);
        QTest::keyClick(&about.MailLink, static_cast<Qt::Key>(key),
                        static_cast<Qt::KeyboardModifiers>(modifiers));
        QDesktopServices::unsetUrlHandler("mailto");
        QCOMPARE(catcher.seen, QList<QUrl>{QUrl(vandrel::kMakerMailUrl)});
        QVERIFY(about.MailLink.IsVisited());
        QVERIFY(about.isVisible());
    }

    // What a screen reader finds in the box: every item in template order, the texts as they
    // read, the link as a link.
    void assistiveTechnologyReadsTheBox() {
        const vandrel::AppResources resources;
        CAboutDialog about(resources);
        QVERIFY(about.Create());
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(&about);
        QVERIFY(box != nullptr);
        QCOMPARE(box->role(), QAccessible::Dialog);
        QCOMPARE(box->text(QAccessible::Name), QString("About Vandrel"));

        const vandrel::DialogTemplate t = vandrel::AboutDialogTemplate();
        QCOMPARE(box->childCount(), static_cast<int>(t.items.size()));
        for (int i = 0; i < box->childCount(); ++i) {
            const vandrel::DialogItem& item = t.items[static_cast<std::size_t>(i)];
            QAccessibleInterface* child = box->child(i);
            QVERIFY(child != nullptr);
            QCOMPARE(box->indexOfChild(child), i);
            const QString text = QString::fromLatin1(item.text.c_str());
            if (item.id == vandrel::kMailLinkId) {
                QCOMPARE(child->object(), &about.MailLink);
                QCOMPARE(child->role(), QAccessible::Link);
                QCOMPARE(child->text(QAccessible::Name), text);
                QCOMPARE(child->text(QAccessible::Value), QString(vandrel::kMakerMailUrl));
                QVERIFY(child->state().focusable);
            } else if (item.id == vandrel::kIdOk) {
                QCOMPARE(child->object(), about.GetDlgItem(vandrel::kIdOk));
                QCOMPARE(child->role(), QAccessible::Button);
                QCOMPARE(child->text(QAccessible::Name), QString("OK"));
            } else if ((item.style & vandrel::kStaticTypeMask) == vandrel::kStaticIcon) {
                QCOMPARE(child->role(), QAccessible::Graphic);
            } else {
                QCOMPARE(child->role(), QAccessible::StaticText);
                QString expected =
                    QString::fromLatin1(vandrel::StripStaticPrefix(item.text, item.style).c_str());
                expected.remove(QLatin1Char('\r'));
                QCOMPARE(child->text(QAccessible::Name), expected);
                QVERIFY(!child->text(QAccessible::Name).isEmpty());
            }
        }
        // The box has its own default button (OK), so no holder, and no menu action.
        QVERIFY(about.DefaultButtonHolder() == nullptr);
        QVERIFY(!box->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::showMenuAction()));
    }

    void initialisationSetsUpTheMailLink() {
        vandrel::AppResources resources;
        CAboutDialog about(resources);
        QVERIFY(about.Create());
        QWidget* item = about.GetDlgItem(vandrel::kMailLinkId);
        QVERIFY(item != nullptr);
        QCOMPARE(item, &about.MailLink);
        QCOMPARE(item->property("text").toString(), QString("Send email to Merrowby"));
        QCOMPARE(about.MailLink.GetLinkUrl(), std::string(vandrel::kMakerMailUrl));
        QCOMPARE(item->toolTip(), QString(vandrel::kMakerMailUrl));
        // No cursor 1002: the hand cursor.
        QVERIFY(about.MailLink.GetHoverCursor().has_value());
        QCOMPARE(about.MailLink.GetHoverCursor()->shape(), Qt::PointingHandCursor);
        QCOMPARE(item->cursor().shape(), Qt::PointingHandCursor);

        // Fitted to its text: left edge kept, vertically centred on its 8-unit box.
        const vandrel::Rect box = about.MapDialogRect(vandrel::Rect{90, 113, 90 + 90, 113 + 8});
        QFont font = item->font();
        font.setStyleStrategy(QFont::NoAntialias);
        const QFontMetrics metrics(font, item);
        const int cy = metrics.height();
        const int d = (box.Height() - cy) / 2;
        QCOMPARE(item->geometry(),
                 QRect(box.left, box.top + d, metrics.horizontalAdvance("Send email to Merrowby"),
                       box.Height() - 2 * d));
    }

    void systemCommandsWithTheAboutIdOpenTheBoxOthersDoNot() {
        MainDialog main;
        QVERIFY(main.dialog.GetSystemMenu() != nullptr);
        for (unsigned id = 0x10; id <= 0x1F; ++id) {
            BoxWatcher watcher;
            main.dialog.OnSysCommand(id);
            QCOMPARE(watcher.opened, 1);
            QVERIFY(ShownAboutBox() == nullptr);
        }
        for (unsigned id :
             // Other ids, and the standard move, size, maximize and restore commands.
             {0x20u, 0x0u, 0x30u, 0xFFE0u, 0xF010u, 0xF000u, 0xF030u, 0xF120u}) {
            BoxWatcher watcher;
            main.dialog.OnSysCommand(id);
            ProcessEventsUntilIdle();
            QCOMPARE(watcher.opened, 0);
        }
        // The standard commands keep working.
        main.dialog.OnSysCommand(vandrel::kSysCommandMinimize);
        QVERIFY(main.dialog.isMinimized());
        main.dialog.showNormal();
        BoxWatcher watcher;
        main.dialog.OnSysCommand(vandrel::kSysCommandClose);
        ProcessEventsUntilIdle();
        QCOMPARE(watcher.opened, 0);
        QVERIFY(!main.dialog.isVisible());
        QApplication::processEvents();
    }

    void theSystemMenuOpensTheBoxFromAltSpaceAndFromTheBackground() {
        MainDialog main;
        QDialog* window = &main.dialog;
        QVERIFY(QTest::qWaitForWindowActive(window));
        QWidget* button = main.dialog.GetDlgItem(vandrel::kRunTestOnceId);

        // Alt+Space, whichever control has the focus, then the About item's mnemonic on the
        // shown menu.
        BoxWatcher watcher;
        auto* poll = new QTimer(window);
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [poll] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                poll->stop();
                QTest::keyClick(menu, Qt::Key_A);
            }
        });
        int expected = 0;
        for (int id : {vandrel::kRunTestOnceId, vandrel::kLogBoxId}) {
            // The main dialog is active again once a box has closed.
            QApplication::setActiveWindow(window);
            QVERIFY(QTest::qWaitForWindowActive(window));
            QWidget* focused = main.dialog.GetDlgItem(id);
            focused->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), focused);
            poll->start();
            QTest::keyClick(focused, Qt::Key_Space, Qt::AltModifier);
            ++expected;
            QTRY_COMPARE(watcher.opened, expected);
        }

        // A right-click on the background between the buttons and the list, then the item
        // chosen with the arrow keys: up from the first item wraps to the last, the About item.
        const QPoint background = button->geometry().bottomLeft() + QPoint(0, 3);
        QVERIFY(window->childAt(background) == nullptr);
        poll->start();
        QObject::disconnect(poll, &QTimer::timeout, nullptr, nullptr);
        QObject::connect(poll, &QTimer::timeout, [poll] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                poll->stop();
                QTest::keyClick(menu, Qt::Key_Up);
                QTest::keyClick(menu, Qt::Key_Return);
            }
        });
        poll->start();
        QContextMenuEvent click(QContextMenuEvent::Mouse, background,
                                window->mapToGlobal(background));
        QApplication::sendEvent(window, &click);
        QTRY_COMPARE(watcher.opened, expected + 1);
    }

    // The keyboard reaches the About box however the window manager treats Alt+Space: F1
    // opens it, and the Menu key or Shift+F10 open the system menu while a button or the
    // dialog itself has the focus. In the log the same keys open the log's own menu.
    void keyboardOpensTheBoxWithoutAltSpace() {
        MainDialog main;
        QDialog* window = &main.dialog;
        QVERIFY(QTest::qWaitForWindowActive(window));
        struct Case {
            const char* name;
            int focus;  // item id, 0 for the dialog itself
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            QString first_item;  // of the menu that shows; empty: F1, no menu
        };
        const QString about = "Mi&nimize";
        const Case cases[] = {
            {"F1 on a button", vandrel::kRunTestOnceId, Qt::Key_F1, Qt::NoModifier, QString()},
            {"F1 in the log", vandrel::kLogBoxId, Qt::Key_F1, Qt::NoModifier, QString()},
            {"Shift+F10 on a button", vandrel::kRunTest100TimesId, Qt::Key_F10, Qt::ShiftModifier,
             about},
            {"Menu key on a button", vandrel::kRunTestOnceId, Qt::Key_Menu, Qt::NoModifier, about},
            {"Shift+F10 on the dialog", 0, Qt::Key_F10, Qt::ShiftModifier, about},
            {"Menu key on the dialog", 0, Qt::Key_Menu, Qt::NoModifier, about},
            {"Shift+F10 in the log", vandrel::kLogBoxId, Qt::Key_F10, Qt::ShiftModifier,
             "&Select All"},
        };
        int expected = 0;
        for (const Case& c : cases) {
            QApplication::setActiveWindow(window);
            QVERIFY(QTest::qWaitForWindowActive(window));
            QWidget* focused = c.focus != 0 ? main.dialog.GetDlgItem(c.focus) : window;
            if (c.focus == 0) {
                window->setFocus();
            } else {
                focused->setFocus();
            }
            QTRY_COMPARE(QApplication::focusWidget(), focused);
            QString shown_first;
            QPoint shown_at;
            vandrel::testing::WhenShown choose(QApplication::activePopupWidget, [&](QWidget* menu) {
                shown_first = menu->actions().value(0)->text();
                shown_at = menu->pos();
                // The About item of the system menu; Escape on the log's menu.
                QTest::keyClick(menu, shown_first == about ? Qt::Key_A : Qt::Key_Escape);
            });
            BoxWatcher watcher;
            QTest::keyClick(focused, c.key, c.modifiers);
            const bool opens_box = c.first_item != "&Select All";
            if (opens_box) {
                ++expected;
                QTRY_VERIFY2(watcher.opened == 1, c.name);
            } else {
                ProcessEventsUntilIdle();
                QVERIFY2(watcher.opened == 0, c.name);
            }
            QCOMPARE(shown_first, c.first_item);
            if (c.first_item == about) {
                QCOMPARE(shown_at, window->mapToGlobal(QPoint(0, 0)));
            }
        }
        QVERIFY(expected > 0);
    }

    // When the box closes, the keyboard goes back to the main dialog, with or without a window
    // manager to return it.
    void closingTheBoxGivesTheKeyboardBack() {
        MainDialog main;
        QVERIFY(QTest::qWaitForWindowActive(&main.dialog));
        QWidget* active_during = nullptr;
        BoxWatcher watcher([&](QDialog* box) {
            QTRY_COMPARE(QApplication::activeWindow(), box);
            active_during = QApplication::activeWindow();
        });
        main.dialog.OnSysCommand(vandrel::kAboutCommandId);
        QCOMPARE(watcher.opened, 1);
        QVERIFY(active_during != &main.dialog);
        QTRY_COMPARE(QApplication::activeWindow(), &main.dialog);
    }

    // The icon keeps its 32 x 32 logical pixels: centred in its item, clipped by the item's
    // border, never scaled or smoothed. On a scaled screen (the CTest runs this once more with
    // QT_SCALE_FACTOR 1.5 and 2) it is the image drawn for that many device pixels, 48 or 64,
    // not the 32-pixel grid enlarged.
    void iconIsShownPixelForPixel() {
        const vandrel::AppResources resources;
        CAboutDialog about(resources);
        QVERIFY(about.Create());
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        vandrel::StaticText* item = nullptr;
        for (vandrel::StaticText* text : about.findChildren<vandrel::StaticText*>()) {
            if ((text->style() & vandrel::kStaticTypeMask) == vandrel::kStaticIcon) {
                item = text;
            }
        }
        QVERIFY(item != nullptr);
        const vandrel::Rect box = about.MapDialogRect(vandrel::Rect{11, 14, 11 + 20, 14 + 20});
        QCOMPARE(item->geometry(), QRect(box.left, box.top, box.Width(), box.Height()));
        const QImage shot = item->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal ratio = shot.devicePixelRatio();
        const int side = qRound(32 * ratio);
        const auto& shipped = vandrel::kAppIconThemeSizes;
        if (std::find(shipped.begin(), shipped.end(), side) == shipped.end()) {
            QSKIP("no icon image is shipped for this screen's scale");
        }
        const QImage icon = vandrel::AppIconArt(side);
        QCOMPARE(side == 32, icon == vandrel::AppIconImage());
        const QRgb frame = item->palette().color(QPalette::WindowText).rgb();
        const int w = shot.width();
        const int h = shot.height();
        // The inside of the border (one logical pixel, whole device pixels), and the icon's
        // top left corner in it: where its logical position (centred in whole logical pixels,
        // as the control places it) lands, which at a fractional ratio may round either way.
        const int k = std::max(1, static_cast<int>(ratio));
        const QRect inside(k, k, w - 2 * k, h - 2 * k);
        const QPointF logical(
            QPoint(1 + (box.Width() - 2 - 32) / 2, 1 + (box.Height() - 2 - 32) / 2));
        int best = 0;
        QString first_miss;
        for (const QPoint at :
             {QPoint(static_cast<int>(logical.x() * ratio), static_cast<int>(logical.y() * ratio)),
              (logical * ratio).toPoint()}) {
            int icon_pixels = 0;
            QString miss;
            for (int y = 0; y < h && miss.isEmpty(); ++y) {
                for (int x = 0; x < w; ++x) {
                    const QString where = QString("pixel %1,%2").arg(x).arg(y);
                    if (!inside.contains(x, y)) {
                        QVERIFY2(shot.pixel(x, y) == frame, qPrintable(where));
                        continue;
                    }
                    const int ix = x - at.x();
                    const int iy = y - at.y();
                    // Opaque pixels only: the drawn sizes smooth their slanted edges.
                    if (ix < 0 || iy < 0 || ix >= side || iy >= side ||
                        qAlpha(icon.pixel(ix, iy)) != 255) {
                        continue;
                    }
                    if (shot.pixel(x, y) != (icon.pixel(ix, iy) | 0xFF000000u)) {
                        miss = where;
                        break;
                    }
                    ++icon_pixels;
                }
            }
            if (miss.isEmpty()) {
                best = std::max(best, icon_pixels);
            } else if (first_miss.isEmpty()) {
                first_miss = miss;
            }
        }
        QVERIFY2(best > 200 * ratio * ratio, qPrintable("first difference at " + first_miss));
    }

    void theBoxOpensCentredOverTheMainDialog() {
        MainDialog main;
        QRect box_frame;
        QRect box_client;
        BoxWatcher watcher([&](QDialog* box) {
            box_frame = box->frameGeometry();
            box_client = box->geometry();
        });
        main.dialog.OnSysCommand(vandrel::kAboutCommandId);
        QCOMPARE(watcher.opened, 1);
        // The box is placed before it is shown, when the frame it gets from the platform is not
        // known yet; its centre may be off by that frame's margins, no more.
        const QPoint off = box_frame.center() - main.dialog.frameGeometry().center();
        const int slack_x = (box_frame.width() - box_client.width()) / 2 + 1;
        const int slack_y = (box_frame.height() - box_client.height()) / 2 + 1;
        QVERIFY2(std::abs(off.x()) <= slack_x && std::abs(off.y()) <= slack_y,
                 qPrintable(QString("off by %1,%2").arg(off.x()).arg(off.y())));
    }

    void theMouseReachesTheLinkThroughTheBox() {
        // Presses, moves and the cursor over the link go to the label, not to the box beneath
        // it: the label is the widget found at its own centre.
        MainDialog main;
        QWidget* found = nullptr;
        QWidget* link = nullptr;
        BoxWatcher watcher([&](QDialog* box) {
            link = LinkOf(box);
            found = QApplication::widgetAt(link->mapToGlobal(link->rect().center()));
        });
        main.dialog.OnSysCommand(vandrel::kAboutCommandId);
        QCOMPARE(watcher.opened, 1);
        QVERIFY(link != nullptr);
        QCOMPARE(found, link);
    }

    void clickingTheLinkOpensMailAndAReopenedBoxIsBlueAgain() {
        MainDialog main;
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("mailto", &catcher, "open");
        bool visited_in_first = false;
        bool purple_in_first = false;
        auto first = std::make_unique<BoxWatcher>([&](QDialog* box) {
            CHyperlinkLabel* item = LinkOf(box);
            QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(2, 2));
            visited_in_first = LinkOf(box)->IsVisited();
            QCursor::setPos(0, 0);  // away from the link: the visited colour shows
            QVERIFY(NextHoverTick(item));
            purple_in_first = Shows(item, kPurple) && !Shows(item, kBlue);
        });
        main.dialog.OnSysCommand(vandrel::kAboutCommandId);
        QDesktopServices::unsetUrlHandler("mailto");
        QCOMPARE(first->opened, 1);
        first.reset();
        QCOMPARE(catcher.seen, QList<QUrl>{QUrl(vandrel::kMakerMailUrl)});
        QVERIFY(visited_in_first);
        QVERIFY(purple_in_first);

        bool unvisited_in_second = false;
        bool blue_in_second = false;
        BoxWatcher second([&](QDialog* box) {
            unvisited_in_second = !LinkOf(box)->IsVisited();
            QVERIFY(NextHoverTick(LinkOf(box)));
            blue_in_second = Shows(LinkOf(box), kBlue) && !Shows(LinkOf(box), kPurple);
        });
        main.dialog.OnSysCommand(vandrel::kAboutCommandId);
        QCOMPARE(second.opened, 1);
        QVERIFY(unvisited_in_second);
        QVERIFY(blue_in_second);
    }
};

QTEST_MAIN(AboutDialogTest)
#include "about_dialog_test.moc"
