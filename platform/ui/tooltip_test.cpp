// Tooltips are driven the way the platform asks for them: a QHelpEvent sent to the window.
#include "platform/ui/tooltip.h"

#include <memory>

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <QWidget>

using vandrel::Rect;
using vandrel::ToolTip;

namespace {

// Asks `w` for its tooltip at `p` (client coordinates); returns whether a tip was given (a
// window without one ignores the request).
bool RequestTip(QWidget* w, QPoint p) {
    QHelpEvent help(QEvent::ToolTip, p, w->mapToGlobal(p));
    QApplication::sendEvent(w, &help);
    return help.isAccepted();
}

}  // namespace

class ToolTipTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { QToolTip::hideText(); }

    void showsTheToolTextOnlyInsideTheToolRectangle() {
        QWidget w;
        w.resize(100, 40);
        w.show();
        ToolTip tip;
        QVERIFY(tip.Create(&w));
        QVERIFY(tip.AddTool(&w, "first", Rect{0, 0, 50, 20}, 1));

        QVERIFY(RequestTip(&w, QPoint(49, 19)));
        QCOMPARE(QToolTip::text(), QString("first"));

        // Outside the half-open rectangle the window's own handling runs; with no tooltip of
        // its own the window declines the request.
        QVERIFY(!RequestTip(&w, QPoint(50, 5)));
        QVERIFY(!RequestTip(&w, QPoint(5, 20)));
    }

    void updateChangesTheTextAndAddReplacesTheSameId() {
        QWidget w;
        w.resize(100, 40);
        w.show();
        ToolTip tip;
        QVERIFY(tip.Create(&w));
        QVERIFY(tip.AddTool(&w, "old", Rect{0, 0, 100, 40}, 1));
        tip.UpdateTipText("mailto:someone@example.org", &w, 1);
        QCOMPARE(tip.GetText(&w, 1), std::string("mailto:someone@example.org"));
        QVERIFY(RequestTip(&w, QPoint(10, 10)));
        QCOMPARE(QToolTip::text(), QString("mailto:someone@example.org"));

        QVERIFY(tip.AddTool(&w, "again", Rect{0, 0, 10, 10}, 1));
        QCOMPARE(tip.GetToolCount(), 1);
        QCOMPARE(tip.GetText(&w, 1), std::string("again"));

        // Unknown tools are left alone.
        tip.UpdateTipText("x", &w, 2);
        QCOMPARE(tip.GetText(&w, 2), std::string());
        QCOMPARE(tip.GetToolCount(), 1);
    }

    void endsWithTheObjectTheCallOrTheParent() {
        QWidget w;
        w.resize(100, 40);
        w.show();
        {
            ToolTip tip;
            QVERIFY(!tip.Create(nullptr));
            QVERIFY(!tip.AddTool(&w, "x", Rect{0, 0, 10, 10}, 1));  // not live yet
            QVERIFY(tip.Create(&w));
            QVERIFY(!tip.Create(&w));
            QVERIFY(tip.AddTool(&w, "gone", Rect{0, 0, 100, 40}, 1));
            tip.DestroyWindow();
            QVERIFY(!tip.IsWindow());
            QCOMPARE(tip.GetText(&w, 1), std::string());
            QVERIFY(!RequestTip(&w, QPoint(5, 5)));
            QVERIFY(tip.Create(&w));  // can live again
            QVERIFY(tip.AddTool(&w, "scoped", Rect{0, 0, 100, 40}, 1));
        }
        // The object is gone: the window no longer shows its tip.
        QVERIFY(!RequestTip(&w, QPoint(5, 5)));

        // The parent going first leaves a safe, ended tooltip behind.
        ToolTip tip;
        auto parent = std::make_unique<QWidget>();
        QVERIFY(tip.Create(parent.get()));
        QVERIFY(tip.AddTool(parent.get(), "p", Rect{0, 0, 10, 10}, 1));
        parent.reset();
        QVERIFY(!tip.IsWindow());
        QCOMPARE(tip.GetToolCount(), 0);
        tip.UpdateTipText("y", nullptr, 1);
    }
};

QTEST_MAIN(ToolTipTest)
#include "tooltip_test.moc"
