// Tests of the application object: the main dialog runs modally inside InitInstance(), and
// closing it by any means ends InitInstance() with false, so no event loop follows.
#include "app/test_harness_app.h"

#include <QDialog>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "app/test_harness_dialog.h"
#include "app/test_support.h"

class TestHarnessAppTest : public QObject {
    Q_OBJECT

  private slots:
    void closingTheDialogEndsTheProgram() {
        struct Case {
            const char* how;
            std::function<void(QDialog*)> close;
        };
        const Case cases[] = {
            {"close box", [](QDialog* d) { d->close(); }},
            {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
            {"system menu Close",
             [](QDialog* d) {
                 // The menu runs its own loop inside the key press; choose Close from there,
                 // whenever the menu turns up.
                 WhenShown chooseClose(QApplication::activePopupWidget,
                                       [](QWidget* menu) { QTest::keyClick(menu, Qt::Key_C); });
                 QTest::keyClick(d, Qt::Key_Space, Qt::AltModifier);
             }},
        };
        for (const Case& c : cases) {
            CTestHarnessApp app;
            QCOMPARE(vandrel::Application::Instance(), &app);
            bool sawDialog = false;
            QTimer::singleShot(0, [&] {
                auto* main = dynamic_cast<CTestHarnessDialog*>(app.MainWnd);
                QDialog* d = main != nullptr ? main->dialog() : nullptr;
                if (d == nullptr) {
                    return;  // InitInstance would not block: nothing to close
                }
                sawDialog = d->isVisible() && d->isModal() && QTest::qWaitForWindowActive(d);
                c.close(d);
                if (d->isVisible()) {
                    d->reject();  // the case failed; end the dialog anyway
                    sawDialog = false;
                }
            });
            QVERIFY2(!app.InitInstance(), c.how);
            QVERIFY2(sawDialog, c.how);
            QCOMPARE(app.MainWnd, nullptr);
        }
    }

    // Run() with a Qt application already there: InitInstance's false ends it at once with 0.
    void runReturnsWhenInitInstanceDeclines() {
        CTestHarnessApp app;
        QTimer::singleShot(0, [&] {
            if (app.MainWnd != nullptr) {
                app.MainWnd->widget()->close();
            }
        });
        char name[] = "vandrel";
        char* argv[] = {name, nullptr};
        QCOMPARE(app.Run(1, argv), 0);
    }
};

QTEST_MAIN(TestHarnessAppTest)
#include "test_harness_app_test.moc"
