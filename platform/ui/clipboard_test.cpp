/*
 * Sends text through the clipboard and checks it from both sides, through Qt's own clipboard
 * object and through the functions under test.
 */
#include "platform/ui/clipboard.h"

#include <string>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

using namespace vandrel;

class ClipboardTest : public QObject {
    Q_OBJECT

  private slots:
    void textGoesOutAsPlainTextAndComesBack() {
        // Byte E9 is one Latin-1 character but not valid UTF-8 on its own, so a UTF-8 conversion
        // would fail here.
        const std::string text = std::string("a\nb c\n") + "caf\xE9\n";
        QVERIFY(SetClipboardText(text));
        // Other programs see the same characters, as plain text.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8("a\nb c\ncaf\u00e9\n"));
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data != nullptr && data->hasFormat("text/plain"));
        QCOMPARE(GetClipboardText(), std::optional<std::string>(text));
    }

    void replacesWhatWasThere() {
        QGuiApplication::clipboard()->setText("old");
        QVERIFY(SetClipboardText("new"));
        QCOMPARE(GetClipboardText(), std::optional<std::string>("new"));
        QGuiApplication::clipboard()->clear();
        // A cleared clipboard has to read as no value, not as an empty string.
        QCOMPARE(GetClipboardText(), std::nullopt);
    }
};

// Creates the application object that the clipboard functions need.
QTEST_MAIN(ClipboardTest)
#include "clipboard_test.moc"
