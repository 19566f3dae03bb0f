// Announce() and the observer that tests use in place of a platform bridge.
#include "platform/ui/accessibility.h"

#include <QAccessible>
#include <QTest>
#include <QWidget>

#include "platform/ui/ui_test_support.h"

class AccessibilityTest : public QObject {
    Q_OBJECT

  private slots:
    void announcementsAreHeardOnceEachAndInOrder() {
        QWidget source;
        vandrel::Announce(source, "nobody listens");
        QCOMPARE(source.accessibleDescription(), QString());
        QVERIFY(!vandrel::AccessibilityActive());

        vandrel::testing::AccessibleEvents recorded;
        QVERIFY(vandrel::AccessibilityActive());
        for (const char* text : {"first", "second", "second", "", "third"}) {
            vandrel::Announce(source, text);
        }
        QCOMPARE(recorded.Announced(&source), (QStringList{"first", "second", "second", "third"}));
        QCOMPARE(recorded.events.size(), std::size_t{4});
        QCOMPARE(source.accessibleDescription(), QString("third"));
    }

    void theObserverSeesEveryEventSentAndIsReplaced() {
        QWidget source;
        int outer = 0;
        auto previous = vandrel::SetAccessibilityObserver([&](QAccessibleEvent&) { ++outer; });
        QVERIFY(!previous);
        {
            vandrel::testing::AccessibleEvents inner;
            QAccessibleEvent named(&source, QAccessible::NameChanged);
            vandrel::NotifyAccessibility(named);
            QCOMPARE(inner.Of(&source, QAccessible::NameChanged).size(), std::size_t{1});
            QCOMPARE(outer, 0);
        }
        QAccessibleEvent named(&source, QAccessible::NameChanged);
        vandrel::NotifyAccessibility(named);
        QCOMPARE(outer, 1);
        vandrel::SetAccessibilityObserver(nullptr);
        QVERIFY(!vandrel::AccessibilityActive());
    }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
