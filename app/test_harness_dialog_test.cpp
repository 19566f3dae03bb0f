// Tests of the main dialog: its state after start-up, the run commands through its buttons,
// the progress display's repaints during a run, the system menu and the minimized picture.
#include "app/test_harness_dialog.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <map>
#include <string>
#include <vector>

#include "app/app_icon.h"
#include "app/icon_art.h"
#include "app/resources.h"
#include "platform/colors.h"
#include "platform/ui/device_context.h"
#include "platform/ui/system_menu.h"
#include "platform/ui/ui_test_support.h"

using vandrel::CColorLogBox;
using vandrel::CSegmentDisplay;
using vandrel::CTestHarnessDialog;

using namespace vandrel;
using vandrel::testing::WhenShown;

namespace {

struct Line {
    unsigned text_color;
    unsigned bk_color;
    std::string text;

    bool operator==(const Line&) const = default;
};

char* toString(const Line& line) {
    return qstrdup(QString("{%1, %2, \"%3\"}")
                       .arg(line.text_color)
                       .arg(line.bk_color)
                       .arg(QString::fromLatin1(line.text.c_str()))
                       .toLatin1()
                       .constData());
}

// Line `index` of the log with the colours it was stored with (each kept as colour + 1).
Line LogLine(const CColorLogBox& box, int index) {
    std::string raw(static_cast<std::size_t>(box.GetTextLen(index)) + 1, '\0');
    const int length = box.GetRawText(index, raw.data(), raw.size());
    raw.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    if (raw.size() < 2) {
        return Line{99, 99, raw};
    }
    return Line{static_cast<unsigned char>(raw[0]) - 1u, static_cast<unsigned char>(raw[1]) - 1u,
                raw.substr(2)};
}

std::vector<Line> LogLines(const CColorLogBox& box) {
    std::vector<Line> lines;
    lines.reserve(static_cast<std::size_t>(box.GetCount()));
    for (int i = 0; i < box.GetCount(); ++i) {
        lines.push_back(LogLine(box, i));
    }
    return lines;
}

// The lines one pass with verdicts adds when everything works.
std::vector<Line> PassLines() {
    return {
        {Blue, White, ""},
        {Navy, White, "    === Creating text files ==="},
        {Black, White, "    Creating text file '_KestruneTmp1a.txt' with 1000 lines"},
        {Green, White, "    File size matches size written ==> file write OK"},
        {Black, White, "    Creating text file '_KestruneTmp1b.txt' with 10000 lines"},
        {Green, White, "    File size matches size written ==> file write OK"},
        {Blue, White, ""},
        {Navy, White, "    === Testing text file with \\r\\n delimiter ==="},
        {Green, White, "    Re-reversed file matches original file ==> OK"},
        {Blue, White, ""},
        {Navy, White, "    === Testing text file with ***~||| delimiter ==="},
        {Green, White, "    Re-reversed file matches original file ==> OK"},
    };
}

QByteArray ReadFile(const char* path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Milliseconds shown by a time text "MM:SS.mmm\n".
int ShownMilliseconds(const std::string& text) {
    return std::stoi(text.substr(0, 2)) * 60000 + std::stoi(text.substr(3, 2)) * 1000 +
           std::stoi(text.substr(6, 3));
}

// Watches every event of the application while installed: paint events per widget, and when
// a marker event posted to the dialog is delivered.
class EventWatch : public QObject {
  public:
    static constexpr QEvent::Type kMarker = static_cast<QEvent::Type>(QEvent::User + 17);

    EventWatch() { qApp->installEventFilter(this); }
    ~EventWatch() override { qApp->removeEventFilter(this); }

    std::map<QObject*, int> paints;
    bool marker_delivered = false;
    // Paint events seen while the marker was already delivered.
    int paints_after_marker = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints[watched];
            if (marker_delivered) {
                ++paints_after_marker;
            }
        } else if (event->type() == kMarker) {
            marker_delivered = true;
        }
        return false;
    }
};

}  // namespace

class TestHarnessDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        // The passes write their six scratch files into the current directory.
        scratch_ = std::make_unique<QTemporaryDir>();
        QVERIFY(scratch_->isValid());
        previous_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(scratch_->path()));
    }

    void cleanup() {
        QDir::setCurrent(previous_);
        scratch_.reset();
    }

    void startUpState() {
        CTestHarnessDialog d(resources_);
        QVERIFY(d.Create());
        QDialog* host = &d;
        QVERIFY(QTest::qWaitForWindowExposed(host));
        QCOMPARE(host->windowTitle(), QString("Vandrel"));

        QCOMPARE(LogLines(d.LogBox), (std::vector<Line>{{Blue, White, "Vandrel v1.0"}}));
        QCOMPARE(d.LogBox.ContextMenuId, 129);

        QCOMPARE(d.TimeDisplay.GetText(), std::string("00:00.000"));
        QCOMPARE(d.CountDisplay.GetText(), std::string("0"));
        QCOMPARE(d.CountDisplay.PadWidth, 4);
        QCOMPARE(d.TimeDisplay.PadWidth, 0);
        QVERIFY(!d.TimeDisplay.ShowBevelStrip);
        QVERIFY(!d.CountDisplay.ShowBevelStrip);
        QCOMPARE(&d.TimeDisplay, d.GetDlgItem(1006));
        QCOMPARE(&d.CountDisplay, d.GetDlgItem(1007));
        QCOMPARE(&d.LogBox, d.GetDlgItem(1000));
        QCOMPARE(d.StartTime.Status, valid);
        QCOMPARE(d.StartTime.Ticks, std::int64_t{0});

        // The icon is the program's picture, as the window icon (big and small).
        const QImage want = AppIconImage();
        for (int size : {32, 16}) {
            QCOMPARE(
                host->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32),
                want);
            QVERIFY(!host->windowIcon().pixmap(size, size).isNull());
        }
        // ... with every size the icon theme gets, each the image drawn for that size.
        for (int size : vandrel::kAppIconThemeSizes) {
            QVERIFY(host->windowIcon().availableSizes().contains(QSize(size, size)));
            QCOMPARE(host->windowIcon()
                         .pixmap(QSize(size, size), 1.0)
                         .toImage()
                         .convertToFormat(QImage::Format_ARGB32),
                     vandrel::AppIconArt(size));
        }
        QCOMPARE(d.OnQueryDragIcon().cacheKey(), d.AppIcon.cacheKey());

        // The About item closes the system menu.
        QVERIFY(d.GetSystemMenu() != nullptr);
        const auto& items = d.GetSystemMenu()->Items();
        QVERIFY(items.size() >= 2);
        QVERIFY(items[items.size() - 2].separator);
        QCOMPARE(items.back().id, 0x10u);
        QCOMPARE(items.back().text, std::string("&About Vandrel..."));

        // The dialog takes the keyboard when shown, also where no window manager gives it;
        // the first button has the focus, and Tab walks the buttons, then the log.
        QVERIFY(QTest::qWaitForWindowActive(host));
        QCOMPARE(QApplication::activeWindow(), host);
        QCOMPARE(QApplication::focusWidget(), d.GetDlgItem(1003));
        for (int id : {1004, 1005, 1000, 1003}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), d.GetDlgItem(id));
        }
    }

    // Without string 101 the system menu keeps only its standard items; without icon 128 the
    // window has no icon. Neither stops the dialog.
    void missingStringAndIcon() {
        SystemMenu plain(nullptr, nullptr);
        AppResources without;
        without.RemoveString(101);
        without.RemoveIcon(128);
        CTestHarnessDialog d(without);
        QVERIFY(d.Create());
        QVERIFY(d.AppIcon.isNull());
        QVERIFY(d.windowIcon().isNull());
        QVERIFY(d.GetSystemMenu() != nullptr);
        QCOMPARE(d.GetSystemMenu()->Items(), plain.Items());
        QCOMPARE(d.LogBox.GetCount(), 1);
    }

    void runTestOnce() {
        CTestHarnessDialog d(resources_);
        QVERIFY(d.Create());
        QVERIFY(QTest::qWaitForWindowExposed(&d));

        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(d.GetDlgItem(1003), Qt::LeftButton);
        const qint64 took = clock.elapsed();

        std::vector<Line> want = {{Blue, White, "Vandrel v1.0"}};
        for (const Line& line : PassLines()) {
            want.push_back(line);
        }
        QCOMPARE(LogLines(d.LogBox), want);
        QCOMPARE(d.CountDisplay.GetText(), std::string("1"));

        const std::string time = d.TimeDisplay.GetText();
        QVERIFY2(QRegularExpression("\\A\\d\\d:\\d\\d\\.\\d\\d\\d\\n\\z")
                     .match(QString::fromLatin1(time.c_str()))
                     .hasMatch(),
                 time.c_str());
        // The time shown is that of the one pass, measured from the press (both clocks count
        // whole milliseconds, hence the slack).
        QVERIFY2(ShownMilliseconds(time) <= took + 2, time.c_str());

        QCOMPARE(ReadFile("_KestruneTmp3a.txt"), ReadFile("_KestruneTmp1a.txt"));
        QCOMPARE(ReadFile("_KestruneTmp3b.txt"), ReadFile("_KestruneTmp1b.txt"));
    }

    // What a screen reader finds in the main window: the buttons, the log and the two
    // displays, named, and nothing else (not the hidden default-button holder).
    void assistiveTechnologyReadsTheWindow() {
        CTestHarnessDialog d(resources_);
        QVERIFY(d.Create());
        QVERIFY(d.DefaultButtonHolder() != nullptr);
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&d);
        QVERIFY(window != nullptr);
        QCOMPARE(window->role(), QAccessible::Dialog);
        QCOMPARE(window->text(QAccessible::Name), QString("Vandrel"));

        struct Child {
            QAccessible::Role role;
            QString name;
            QObject* object;
        };
        const std::vector<Child> want = {
            {QAccessible::Button, "Run Test Once", d.GetDlgItem(kRunTestOnceId)},
            {QAccessible::Button, "Run Test 100 Times", d.GetDlgItem(kRunTest100TimesId)},
            {QAccessible::Button, "Run Test 100 Times\n(limit 200 lines)",
             d.GetDlgItem(kRunTest100TimesLimitedId)},
            {QAccessible::List, "Log", &d.LogBox},
            {QAccessible::StaticText, "Elapsed time", &d.TimeDisplay},
            {QAccessible::StaticText, "Passes", &d.CountDisplay},
        };
        QCOMPARE(window->childCount(), static_cast<int>(want.size()));
        for (int i = 0; i < window->childCount(); ++i) {
            const Child& c = want[static_cast<std::size_t>(i)];
            QAccessibleInterface* child = window->child(i);
            QVERIFY(child != nullptr);
            QCOMPARE(child->object(), c.object);
            QCOMPARE(child->role(), c.role);
            QCOMPARE(child->text(QAccessible::Name), c.name);
            QCOMPARE(window->indexOfChild(child), i);
        }
        QCOMPARE(
            window->indexOfChild(QAccessible::queryAccessibleInterface(d.DefaultButtonHolder())),
            -1);
        QCOMPARE(window->child(static_cast<int>(want.size())), nullptr);
        QCOMPARE(window->child(-1), nullptr);
        QCOMPARE(window->child(4)->text(QAccessible::Value), QString("00:00.000"));
        QCOMPARE(window->child(5)->text(QAccessible::Value), QString("0"));
        QCOMPARE(window->child(3)->child(0)->text(QAccessible::Name), QString("Vandrel v1.0"));
    }

    // The window's show-menu action opens the system menu, whose items a screen reader presses
    // through their own actions: About opens the box.
    void theSystemMenuWorksThroughAccessibleActions() {
        CTestHarnessDialog d(resources_);
        QVERIFY(d.Create());
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&d);
        QAccessibleActionInterface* actions = window->actionInterface();
        QVERIFY(actions != nullptr);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));

        bool about_opened = false;
        WhenShown about(
            [] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (w->isVisible() && w->windowTitle() == "About Vandrel") {
                        return w;
                    }
                }
                return static_cast<QWidget*>(nullptr);
            },
            [&](QWidget* box) {
                about_opened = true;
                box->close();
            });
        bool pressed = false;
        WhenShown menu([] { return QApplication::activePopupWidget(); },
                       [&](QWidget* popup) {
                           QAccessibleInterface* iface =
                               QAccessible::queryAccessibleInterface(popup);
                           for (int i = 0; i < iface->childCount(); ++i) {
                               if (iface->child(i)->text(QAccessible::Name) == "About Vandrel...") {
                                   iface->child(i)->actionInterface()->doAction(
                                       QAccessibleActionInterface::pressAction());
                                   pressed = true;
                               }
                           }
                       });
        // Queued: the caller has its answer before the menu opens and waits.
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        QVERIFY(!menu.acted());
        QTRY_VERIFY(about.acted());
        QVERIFY(pressed);
        QVERIFY(about_opened);
    }

    // A run is announced on the log: its start, every line with a text, its end with the
    // number of failures.
    void runsAreAnnounced() {
        CTestHarnessDialog d(resources_);
        QVERIFY(d.Create());
        testing::AccessibleEvents recorded;
        QTest::mouseClick(d.GetDlgItem(kRunTestOnceId), Qt::LeftButton);
        QStringList want = {"Running 1 test pass"};
        for (const Line& line : PassLines()) {
            if (!line.text.empty()) {
                want.append(QString::fromLatin1(line.text.c_str()));
            }
        }
        want.append("Test run finished: 1 pass, no failures");
        QCOMPARE(recorded.Announced(&d.LogBox), want);
        QCOMPARE(recorded.Of(&d.TimeDisplay, QAccessible::TextUpdated).size(), std::size_t{1});
        QCOMPARE(recorded.Of(&d.CountDisplay, QAccessible::TextUpdated).back().new_text,
                 QString("1"));

        // A second run that fails: its two red lines are counted.
        QVERIFY(QFile::remove("_KestruneTmp2a.txt"));
        QVERIFY(QFile::link(scratch_->filePath("elsewhere.txt"), "_KestruneTmp2a.txt"));
        recorded.events.clear();
        QTest::mouseClick(d.GetDlgItem(kRunTestOnceId), Qt::LeftButton);
        QCOMPARE(recorded.Announced(&d.LogBox).back(),
                 QString("Test run finished: 1 pass, 2 failures"));
    }

    void runTextsSayHowManyAndHowItWent() {
        struct Case {
            int passes;
            int limit;
            int failures;
            const char* start;
            const char* end;
        };
        const Case cases[] = {
            {1, 0, 0, "Running 1 test pass", "Test run finished: 1 pass, no failures"},
            {100, 0, 1, "Running 100 test passes", "Test run finished: 100 passes, 1 failure"},
            {100, 200, 7, "Running 100 test passes, limited to 200 lines",
             "Test run finished: 100 passes, 7 failures"},
        };
        for (const Case& c : cases) {
            QCOMPARE(CTestHarnessDialog::RunStartText(c.passes, c.limit), QString(c.start));
            QCOMPARE(CTestHarnessDialog::RunEndText(c.passes, c.failures), QString(c.end));
        }
    }

    // A step that fails shows in the log as the harness reports it: here a symbolic link at the
    // first reversal's output, refused, with its red line and a red verdict for that file.
    void failedStepShowsItsRedLine() {
        QVERIFY(QFile::link(scratch_->filePath("elsewhere.txt"), "_KestruneTmp2a.txt"));
        CTestHarnessDialog d(resources_);
        QVERIFY(d.Create());
        QTest::mouseClick(d.GetDlgItem(1003), Qt::LeftButton);

        // The first file's verdict (after its header, the ninth line of a pass) turns red,
        // after the line that says why.
        std::vector<Line> pass = PassLines();
        pass[8] = {Red, White, "    Re-reversed file does not match original file"};
        pass.insert(
            pass.begin() + 8,
            {Red, White, "    ERROR: cannot create '_KestruneTmp2a.txt': it is a symbolic link"});
        std::vector<Line> want = {{Blue, White, "Vandrel v1.0"}};
        want.insert(want.end(), pass.begin(), pass.end());
        QCOMPARE(LogLines(d.LogBox), want);
        QVERIFY(!QFile::exists(scratch_->filePath("elsewhere.txt")));
    }

    // One hundred passes without verdicts: ten lines each and the count 100.
    void runLimited() {
        CTestHarnessDialog d(resources_);
        QVERIFY(d.Create());
        QTest::mouseClick(d.GetDlgItem(1005), Qt::LeftButton);

        std::vector<Line> pass;
        for (const Line& line : PassLines()) {
            if (line.text.find("Re-reversed") == std::string::npos) {
                pass.push_back(line);
            }
        }
        QCOMPARE(pass.size(), std::size_t{10});
        const std::vector<Line> lines = LogLines(d.LogBox);
        QCOMPARE(lines.size(), std::size_t{1 + 100 * 10});
        for (std::size_t i = 1; i < lines.size(); ++i) {
            QCOMPARE(lines[i], pass[(i - 1) % pass.size()]);
        }
        QCOMPARE(d.CountDisplay.GetText(), std::string("100"));
        // The limited first reversal: the last 200 lines, newest first, then the notice.
        const QByteArray reversed = ReadFile("_KestruneTmp2a.txt");
        QVERIFY(reversed.startsWith("BEGINNING OF LINE 1000 "));
        QVERIFY(reversed.endsWith("\r\n[lines skipped - output limited to 200 lines]\r\n"));
    }

    // During a run nothing is dispatched: an event posted before the press is delivered only
    // after the run, and the only paints are those of the two displays, one each per progress
    // update (one per pass, and one more at the end of a run of several passes).
    void displaysRepaintOncePerPassAndNothingElseRuns() {
        CTestHarnessDialog d(resources_);
        QVERIFY(d.Create());
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        vandrel::testing::ProcessEventsUntilIdle();  // the first paints of the shown dialog

        EventWatch watch;
        QCoreApplication::postEvent(&d, new QEvent(EventWatch::kMarker));
        QTimer fired;
        bool timer_ran = false;
        fired.setSingleShot(true);
        QObject::connect(&fired, &QTimer::timeout, [&] { timer_ran = true; });
        fired.start(0);

        d.RunPasses(3, 1, 0);

        QVERIFY(!watch.marker_delivered);
        QVERIFY(!timer_ran);
        std::map<QObject*, int> want = {{&d.TimeDisplay, 4}, {&d.CountDisplay, 4}};
        QCOMPARE(watch.paints, want);
        QCOMPARE(d.CountDisplay.GetText(), std::string("3"));

        QCoreApplication::processEvents();
        QVERIFY(watch.marker_delivered);
        QVERIFY(timer_ran);
    }

    // The log's right-click menu is menu 129: its "C&lear" empties the log.
    void logContextMenu() {
        CTestHarnessDialog d(resources_);
        QVERIFY(d.Create());
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QStringList shown;
        WhenShown choose_clear(QApplication::activePopupWidget, [&](QWidget* popup) {
            for (QAction* action : popup->actions()) {
                shown << action->text();
            }
            QTest::keyClick(popup, Qt::Key_L);
        });
        QWidget* viewport = d.LogBox.viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                viewport->mapToGlobal(QPoint(10, 10)));
        QCoreApplication::sendEvent(viewport, &event);
        QCOMPARE(shown, QStringList({"&Select All", "&Copy", "C&lear"}));
        QCOMPARE(d.LogBox.GetCount(), 0);
    }

    // The About command is recognised with its low four bits masked off; other commands get
    // the standard handling.
    void systemCommands() {
        struct Case {
            unsigned id;
            bool opens_about;
        };
        for (const Case& c : {Case{0x10, true}, Case{0x1F, true}, Case{0x20, false},
                              Case{0x00, false}, Case{0xF010, false}}) {  // 0xF010: move
            CTestHarnessDialog d(resources_);
            QVERIFY(d.Create());
            QString opened;
            WhenShown close_it(QApplication::activeModalWidget, [&](QWidget* modal) {
                opened = modal->windowTitle();
                modal->close();
            });
            d.OnSysCommand(c.id);
            QCOMPARE(opened, c.opens_about ? QString("About Vandrel") : QString());
            QVERIFY(d.isVisible());
        }

        CTestHarnessDialog d(resources_);
        QVERIFY(d.Create());
        d.OnSysCommand(kSysCommandClose);
        QVERIFY(!d.isVisible());
    }

    // Opening the About box leaves the focused first button the dialog's default one, so it
    // still looks like the button that Enter or Space presses.
    void aboutBoxKeepsTheDefaultButton() {
        CTestHarnessDialog d(resources_);
        QVERIFY(d.Create());
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QWidget* first = d.GetDlgItem(kRunTestOnceId);
        QTRY_COMPARE(QApplication::focusWidget(), first);
        auto is_default = [&](int id) {
            return qobject_cast<QPushButton*>(d.GetDlgItem(id))->isDefault();
        };
        QList<bool> during;
        WhenShown close_it(QApplication::activeModalWidget, [&](QWidget* modal) {
            during = {is_default(kRunTestOnceId), is_default(kRunTest100TimesId),
                      is_default(kRunTest100TimesLimitedId)};
            modal->close();
        });
        d.OnSysCommand(0x10);
        QCOMPARE(during, QList<bool>({true, false, false}));
        QCOMPARE(d.focusWidget(), first);
        QVERIFY(is_default(kRunTestOnceId));
        QVERIFY(!is_default(kRunTest100TimesId));
    }

    // The displays sit on plain statics: mouse input over them goes to the dialog (a right
    // click there is one on the dialog's background, which opens the system menu), so their
    // values stay 0 and their texts change only through the run commands.
    void displaysTakeNoMouseInput() {
        CTestHarnessDialog d(resources_);
        QVERIFY(d.Create());
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        for (CSegmentDisplay* display : {&d.TimeDisplay, &d.CountDisplay}) {
            const std::string before = display->GetText();
            const QPoint over = display->geometry().center();
            QCOMPARE(d.childAt(over), nullptr);
            QString menu_first;
            WhenShown dismiss(QApplication::activePopupWidget, [&](QWidget* menu) {
                menu_first = menu->actions().value(0)->text();
                QTest::keyClick(menu, Qt::Key_Escape);
            });
            QTest::mouseClick(d.windowHandle(), Qt::RightButton, Qt::NoModifier, over);
            QTRY_COMPARE(menu_first, QString("Mi&nimize"));
            QTest::mousePress(d.windowHandle(), Qt::LeftButton, Qt::NoModifier, over);
            QTest::mouseMove(d.windowHandle(), over + QPoint(20, 0));
            QTest::mouseRelease(d.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                over + QPoint(20, 0));
            QCOMPARE(display->GetText(), before);
            QCOMPARE(display->GetValue(), 0.0f);
        }
    }

    void minimizedIconPosition() {
        struct Case {
            Size client;
            Point at;
        };
        for (const Case& c :
             {Case{{36, 36}, {2, 2}}, Case{{37, 37}, {3, 3}}, Case{{32, 40}, {0, 4}},
              Case{{31, 31}, {0, 0}}, Case{{28, 29}, {-1, -1}}}) {
            QCOMPARE(CTestHarnessDialog::IconPosition(c.client, Size{32, 32}), c.at);
        }
    }

    // A minimized window paints the icon centred on the button face; a normal one leaves the
    // painting to the default handling.
    void paintWhileMinimized() {
        CTestHarnessDialog d(resources_);
        QVERIFY(d.Create());
        const Rect client{0, 0, d.width(), d.height()};
        QImage canvas(client.Width(), client.Height(), QImage::Format_RGB32);
        canvas.fill(Qt::magenta);
        {
            DeviceContext dc(&canvas);
            QVERIFY(!d.OnPaint(dc));
        }
        QCOMPARE(canvas.pixel(0, 0), QColor(Qt::magenta).rgb());

        d.showMinimized();
        if (!d.isMinimized()) {
            QSKIP("this platform does not minimize windows");
        }
        {
            DeviceContext dc(&canvas);
            QVERIFY(d.OnPaint(dc));
        }
        const Point at =
            CTestHarnessDialog::IconPosition(Size{client.Width(), client.Height()}, Size{32, 32});
        const COLORREF face = GetSysColor(SysColor::kButtonFace);
        const QRgb face_rgb =
            qRgb(static_cast<int>(GetRValue(face)), static_cast<int>(GetGValue(face)),
                 static_cast<int>(GetBValue(face)));
        QCOMPARE(canvas.pixel(0, 0), face_rgb);
        const QImage icon = AppIconImage();
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QRgb p = icon.pixel(x, y);
                QCOMPARE(canvas.pixel(at.x + x, at.y + y), qAlpha(p) == 0 ? face_rgb : p);
            }
        }
    }

  private:
    const AppResources resources_;
    std::unique_ptr<QTemporaryDir> scratch_;
    QString previous_;
};

QTEST_MAIN(TestHarnessDialogTest)
#include "test_harness_dialog_test.moc"
