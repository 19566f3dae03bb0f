// OpenUrl goes to the desktop; a handler registered for a scheme stands in for it here.
#include "platform/ui/shell.h"

#include <QDesktopServices>
#include <QObject>
#include <QTest>
#include <QUrl>

#include "platform/ui/ui_test_support.h"

using vandrel::OpenUrl;
using vandrel::testing::UrlCatcher;

class ShellTest : public QObject {
    Q_OBJECT

  private slots:
    void handsTheUrlToTheSchemeHandlerAndReportsSuccessAbove32() {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("mailto", &catcher, "open");
        const auto result = OpenUrl("mailto:someone@example.org", vandrel::kShowCommandShow);
        QDesktopServices::unsetUrlHandler("mailto");
        QVERIFY(result > 32);
        QCOMPARE(catcher.seen.size(), 1);
        QCOMPARE(catcher.seen[0], QUrl("mailto:someone@example.org"));
    }

    void reportsFailureAsAtMost32WithoutOpeningAnything() {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("mailto", &catcher, "open");
        for (const char* url : {static_cast<const char*>(nullptr), "", "   "}) {
            QVERIFY(OpenUrl(url, vandrel::kShowCommandShow) <= 32);
        }
        QDesktopServices::unsetUrlHandler("mailto");
        QVERIFY(catcher.seen.isEmpty());

        // A desktop that cannot deliver the request (here: a handler without the method).
        QDesktopServices::setUrlHandler("mailto", &catcher, "noSuchMethod");
        QVERIFY(OpenUrl("mailto:someone@example.org", vandrel::kShowCommandShow) <= 32);
        QDesktopServices::unsetUrlHandler("mailto");
        QVERIFY(catcher.seen.isEmpty());
    }
};

QTEST_MAIN(ShellTest)
#include "shell_test.moc"
