// Tests of the application object: the main dialog runs inside InitInstance(), and
// closing it by any means ends InitInstance() with false, so no event loop follows.
#include "app/test_harness_app.h"

#include <QDialog>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <vector>

#include "app/test_harness_dialog.h"
#include "platform/instance_slot.h"
#include "platform/ui/ui_test_support.h"

using vandrel::CTestHarnessApp;
using vandrel::CTestHarnessDialog;

using vandrel::testing::WhenShown;

class TestHarnessAppTest : public QObject {
    Q_OBJECT

  private slots:
    void closingTheDialogEndsTheProgram() {
        struct Case {
            const char* how;
            std::function<void(CTestHarnessDialog&)> close;
        };
        const Case cases[] = {
            {"close box", [](CTestHarnessDialog& main) { main.close(); }},
            {"Escape", [](CTestHarnessDialog& main) { QTest::keyClick(&main, Qt::Key_Escape); }},
            {"Enter on the log",
             [](CTestHarnessDialog& main) {
                 QWidget* log = main.GetDlgItem(1000);
                 log->setFocus();
                 QTest::keyClick(log, Qt::Key_Return);
             }},
            {"system menu Close",
             [](CTestHarnessDialog& main) {
                 // The menu runs its own loop inside the key press; choose Close from there,
                 // whenever the menu turns up.
                 WhenShown choose_close(QApplication::activePopupWidget,
                                        [](QWidget* menu) { QTest::keyClick(menu, Qt::Key_C); });
                 QTest::keyClick(&main, Qt::Key_Space, Qt::AltModifier);
             }},
        };
        for (const Case& c : cases) {
            CTestHarnessApp app;
            QCOMPARE(vandrel::Application::Instance(), &app);
            bool saw_dialog = false;
            WhenShown closer(
                [&]() -> QWidget* {
                    auto* main = dynamic_cast<CTestHarnessDialog*>(app.MainWnd);
                    return main != nullptr && main->isVisible() ? main : nullptr;
                },
                [&](QWidget* shown) {
                    auto* d = static_cast<QDialog*>(shown);
                    // An ordinary window for the window manager: neither modal nor a dialog.
                    saw_dialog = !d->isModal() && d->windowModality() == Qt::NonModal &&
                                 d->windowType() == Qt::Window && QTest::qWaitForWindowActive(d);
                    c.close(*dynamic_cast<CTestHarnessDialog*>(app.MainWnd));
                    if (d->isVisible()) {
                        d->reject();  // the case failed; end the dialog anyway
                        saw_dialog = false;
                    }
                });
            QVERIFY2(!app.InitInstance(), c.how);
            QVERIFY2(saw_dialog, c.how);
            QCOMPARE(app.MainWnd, nullptr);
        }
    }

    // A copy started while another holds the first window slot opens cascaded off it; the
    // first copy keeps the template's place, (0, 0).
    void aSecondCopyIsPlacedWhereBothCanBeSeen() {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        QList<QPoint> placed;
        for (int held = 0; held <= 2; ++held) {
            std::vector<std::unique_ptr<vandrel::InstanceSlot>> others;
            others.reserve(static_cast<std::size_t>(held));
            for (int i = 0; i < held; ++i) {
                others.push_back(std::make_unique<vandrel::InstanceSlot>(
                    runtime.path().toStdString(), "vandrel-window", 64));
            }
            CTestHarnessApp app;
            WhenShown closer([&]() -> QWidget* { return app.MainWnd; },
                             [&](QWidget* main) {
                                 placed << main->pos();
                                 main->close();
                             });
            QVERIFY(!app.InitInstance());
        }
        qputenv("XDG_RUNTIME_DIR", previous);
        const int step = CTestHarnessApp::kCascadeStep;
        QCOMPARE(placed,
                 (QList<QPoint>{QPoint(0, 0), QPoint(step, step), QPoint(2 * step, 2 * step)}));
    }

    // Run() with a Qt application already there: InitInstance's false ends it at once with 0.
    void runReturnsWhenInitInstanceDeclines() {
        CTestHarnessApp app;
        WhenShown closer([&]() -> QWidget* { return app.MainWnd; },
                         [](QWidget* main) { main->close(); });
        char name[] = "vandrel";
        char* argv[] = {name, nullptr};
        QCOMPARE(app.Run(1, argv), 0);
    }
};

QTEST_MAIN(TestHarnessAppTest)
#include "test_harness_app_test.moc"
