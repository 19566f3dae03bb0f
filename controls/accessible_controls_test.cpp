// What Qt's accessibility interfaces report for the segment display and the hyperlink label,
// and the events they send, read through QAccessible as a platform bridge reads them.
#include "controls/accessible_controls.h"

#include <string>

#include <QAccessible>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QTest>
#include <QWidget>

#include "controls/hyperlink_label.h"
#include "controls/segment_display.h"
#include "platform/ui/ui_test_support.h"

using vandrel::CHyperlinkLabel;
using vandrel::CSegmentDisplay;

namespace {

using vandrel::testing::AccessibleEvents;
using vandrel::testing::UrlCatcher;

// Reads the full range through the text interface. The marker text makes a missing interface fail
// even in the row that expects an empty value.
QString ReadText(QAccessibleInterface* iface) {
    QAccessibleTextInterface* text = iface->textInterface();
    return text != nullptr ? text->text(0, text->characterCount()) : QStringLiteral("<none>");
}

}  // namespace

class AccessibleControlsTest : public QObject {
    Q_OBJECT

  private slots:
    void segmentDisplayReportsItsNameAndTheShownText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("padWidth");
        QTest::addColumn<QString>("value");
        QTest::newRow("elapsed time with its line feed") << "01:02.345\n" << 0 << "01:02.345";
        // The padding must not reach the reader: the value stays one character long although the
        // width is four.
        QTest::newRow("padded count") << "7" << 4 << "7";
        // A width smaller than the text must not cut it.
        QTest::newRow("count wider than the padding") << "12345" << 4 << "12345";
        QTest::newRow("empty") << "" << 0 << "";
        QTest::newRow("characters without a digit form") << "a-b" << 0 << "a-b";
    }
    void segmentDisplayReportsItsNameAndTheShownText() {
        QFETCH(QString, text);
        QFETCH(int, padWidth);
        QFETCH(QString, value);
        QWidget parent;
        auto* display = new CSegmentDisplay(&parent);
        display->setAccessibleName("Elapsed time");
        display->PadWidth = padWidth;
        display->SetText(text.toStdString());

        // The test never installs the factory itself, so this query also shows that constructing
        // the control was enough.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(display);
        QVERIFY(iface != nullptr);
        QCOMPARE(iface->role(), QAccessible::StaticText);
        QCOMPARE(iface->text(QAccessible::Name), QString("Elapsed time"));
        QCOMPARE(iface->text(QAccessible::Value), value);
        QCOMPARE(ReadText(iface), value);
        QCOMPARE(iface->textInterface()->characterCount(), value.size());
        // Characters 1 and 2 in each row: "1:" from "01:02.345" and "23" from "12345". For "7" the
        // range starts at the end and for the empty text beyond it, and both must give an empty
        // string.
        QCOMPARE(iface->textInterface()->text(1, 3), value.mid(1, 2));
    }

    void segmentDisplaySendsEachChangeOfItsText() {
        QWidget parent;
        auto* display = new CSegmentDisplay(&parent);
        // Set before the recorder exists, so this first change is not among the counted updates.
        display->SetText("0");
        {
            // The recorder lives only to the end of this block; the check after it, that nobody is
            // listening, relies on its destruction.
            AccessibleEvents recorded;
            display->SetText("00:00.010\n");
            display->SetText("00:00.010");  // the same value: nothing to report
            display->SetValue(42);
            const auto updates = recorded.Of(display, QAccessible::TextUpdated);
            // Three changes give two updates, because the second text differs from the first only
            // by the line feed, which the reported value leaves out.
            QCOMPARE(updates.size(), std::size_t{2});
            QCOMPARE(updates[0].new_text, QString("00:00.010"));
            QCOMPARE(updates[1].new_text, QString("042"));
        }
        // With nobody listening the text changes and nothing is worked out or sent.
        QVERIFY(!vandrel::AccessibilityActive());
        display->SetText("1");
        QCOMPARE(display->GetText(), std::string("1"));
    }

    void hyperlinkLabelIsALinkThatOpensThroughItsAction() {
        UrlCatcher catcher;
        // Routes mailto links to the catcher, so that no mail program starts. The registration
        // holds for the whole process and is therefore undone at the end of the test.
        QDesktopServices::setUrlHandler("mailto", &catcher, "open");
        QWidget parent;
        auto* label = new CHyperlinkLabel(&parent);
        label->setText("Send email to Merrowby");
        label->PreSubclassWindow();
        label->SetLinkUrl("mailto:someone@example.org");
        parent.show();

        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
        QVERIFY(iface != nullptr);
        QCOMPARE(iface->role(), QAccessible::Link);
        QCOMPARE(iface->text(QAccessible::Name), QString("Send email to Merrowby"));
        QCOMPARE(iface->text(QAccessible::Value), QString("mailto:someone@example.org"));
        // No accessible description was set on the label, so the URL stands in for it.
        QCOMPARE(iface->text(QAccessible::Description), QString("mailto:someone@example.org"));
        QVERIFY(iface->state().linked);
        QVERIFY(iface->state().focusable);
        QVERIFY(!iface->state().traversed);

        QAccessibleActionInterface* actions = iface->actionInterface();
        QVERIFY(actions != nullptr);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Starts recording before the press, so that the state change caused by opening the link
        // is caught.
        AccessibleEvents recorded;
        actions->doAction(QAccessibleActionInterface::pressAction());
        // Queued: the caller has its answer before the desktop is asked.
        QVERIFY(catcher.seen.isEmpty());
        // Runs the event loop until the queued call has arrived or the wait times out; a plain
        // comparison here would still see an empty list.
        QTRY_COMPARE(catcher.seen.size(), 1);
        QCOMPARE(catcher.seen.front(), QUrl("mailto:someone@example.org"));
        QVERIFY(label->IsVisited());
        // The interface fetched before the press must show the new state, which holds because it
        // asks the label each time.
        QVERIFY(iface->state().traversed);
        // Becoming visited must be announced exactly once.
        QCOMPARE(recorded.Of(label, QAccessible::StateChanged).size(), std::size_t{1});
        QDesktopServices::unsetUrlHandler("mailto");
    }

    // Covers the time between the request and its delivery: the press is queued, the label is
    // deleted, and only then are events delivered.
    void hyperlinkLabelActionOnALabelGoneMeanwhileDoesNothing() {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("mailto", &catcher, "open");
        // Has no parent, since the test deletes it by hand while the call is pending.
        auto* label = new CHyperlinkLabel;
        label->SetLinkUrl("mailto:someone@example.org");
        label->PreSubclassWindow();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        delete label;
        // Delivers whatever is still queued. Without this step the check below would pass even if
        // the call had outlived the label, merely because it had not run yet.
        QCoreApplication::sendPostedEvents();
        QVERIFY(catcher.seen.isEmpty());
        QDesktopServices::unsetUrlHandler("mailto");
    }
};

// Generates the main function that creates the application object and runs the private slots as
// tests. The moc output is included after it because the Q_OBJECT class is defined in this source
// and not in a header.
QTEST_MAIN(AccessibleControlsTest)
#include "accessible_controls_test.moc"
