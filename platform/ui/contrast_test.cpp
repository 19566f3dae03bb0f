// The contrast arithmetic against published figures, and the choice of a legible colour.
#include "platform/ui/contrast.h"

#include <QTest>

using vandrel::COLORREF;
using vandrel::RGB;

class ContrastTest : public QObject {
    Q_OBJECT

  private slots:
    // Figures WCAG contrast checkers give for these pairs, to two decimals.
    void ratiosOfKnownPairs_data() {
        QTest::addColumn<COLORREF>("a");
        QTest::addColumn<COLORREF>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << RGB(0, 0, 0) << RGB(255, 255, 255) << 21.0;
        QTest::newRow("equal colours") << RGB(45, 45, 48) << RGB(45, 45, 48) << 1.0;
        QTest::newRow("grey 777 on white") << RGB(0x77, 0x77, 0x77) << RGB(255, 255, 255) << 4.48;
        QTest::newRow("blue on white") << RGB(0, 0, 255) << RGB(255, 255, 255) << 8.59;
        QTest::newRow("red on white") << RGB(255, 0, 0) << RGB(255, 255, 255) << 4.00;
        // The link of the About box on a dark theme's window colour, as a contrast checker
        // reports it.
        QTest::newRow("blue on 2D2D30") << RGB(0, 0, 255) << RGB(0x2D, 0x2D, 0x30) << 1.60;
        QTest::newRow("white on 777, reversed")
            << RGB(255, 255, 255) << RGB(0x77, 0x77, 0x77) << 4.48;
    }
    void ratiosOfKnownPairs() {
        QFETCH(COLORREF, a);
        QFETCH(COLORREF, b);
        QFETCH(double, ratio);
        QCOMPARE(qRound(vandrel::ContrastRatio(a, b) * 100), qRound(ratio * 100));
        QCOMPARE(vandrel::ContrastRatio(a, b), vandrel::ContrastRatio(b, a));
    }

    void theFirstLegibleCandidateWins() {
        const COLORREF dark = RGB(0x2D, 0x2D, 0x30);
        const COLORREF blue = RGB(0, 0, 255);
        const COLORREF pale_blue = RGB(0x4E, 0xA1, 0xFF);
        const COLORREF white = RGB(255, 255, 255);
        using vandrel::LegibleColor;
        // Legible already: kept, also when a better one follows.
        QCOMPARE(LegibleColor({blue, white}, white, 4.5), blue);
        // Too dark on dark: the next one that reaches the bar, not the best one.
        QCOMPARE(LegibleColor({blue, pale_blue, white}, dark, 4.5), pale_blue);
        QVERIFY(vandrel::ContrastRatio(pale_blue, dark) >= 4.5);
        // None reaches it: the best of them.
        QCOMPARE(LegibleColor({blue, RGB(0x40, 0x40, 0x40), RGB(0x60, 0x60, 0x60)}, dark, 4.5),
                 RGB(0x60, 0x60, 0x60));
        QCOMPARE(LegibleColor({blue}, dark, 4.5), blue);
    }
};

QTEST_APPLESS_MAIN(ContrastTest)
#include "contrast_test.moc"
