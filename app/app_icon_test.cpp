#include "app/app_icon.h"

#include <QtTest>
#include <set>

using namespace vandrel;

class AppIconTest : public QObject {
    Q_OBJECT

  private slots:
    // Every row is exactly 32 known letters, and the image shows them: palette colours opaque,
    // dots transparent. A mistyped row would shift or drop pixels of the picture.
    void imageMatchesTheGrid() {
        const QImage image = AppIconImage();
        QCOMPARE(image.size(), QSize(kAppIconSize, kAppIconSize));
        std::set<char> used;
        for (int y = 0; y < kAppIconSize; ++y) {
            const QByteArray row(kAppIconRows[y]);
            QCOMPARE(row.size(), kAppIconSize);
            for (int x = 0; x < kAppIconSize; ++x) {
                const char c = row[x];
                const QRgb pixel = image.pixel(x, y);
                if (c == '.') {
                    QCOMPARE(qAlpha(pixel), 0);
                    continue;
                }
                const qsizetype index = QByteArray("0123456789ABCDEF").indexOf(c);
                QVERIFY2(index >= 0, qPrintable(QString("bad letter at %1,%2").arg(x).arg(y)));
                const COLORREF want = kAppIconPalette[index];
                QCOMPARE(pixel, qRgb(GetRValue(want), GetGValue(want), GetBValue(want)));
                used.insert(c);
            }
        }
        // A picture, not a blank square: several colours and a transparent surround.
        QVERIFY(used.size() >= 5);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
};

QTEST_MAIN(AppIconTest)
#include "app_icon_test.moc"
