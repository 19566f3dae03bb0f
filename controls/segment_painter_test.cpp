#include "controls/segment_painter.h"

#include <map>
#include <utility>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QtTest>

#include "platform/ui/ui_test_support.h"

using vandrel::COLORREF;
using vandrel::OffscreenDC;
using vandrel::Rect;
using vandrel::RGB;
using vandrel::SegmentDisplayLook;
using vandrel::SegmentMetrics;

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kLit = RGB(100, 255, 100);
// kLit with each component divided by 3 and truncated: 100 gives 33 and 255 gives 85.
constexpr COLORREF kGhost = RGB(33, 85, 33);

using vandrel::testing::PixelAt;
using vandrel::testing::SamePicture;

// Both end points belong to the stroke, so {2, 1, 10, 1} covers nine pixels, x = 2 to 10.
struct Stroke {
    int x1, y1, x2, y2;
};

// The strokes of a cell at x = 0 for t = 1 and L = 10, written out by hand.
const std::map<std::string, Stroke> kStrokesT1L10 = {
    {"top", {2, 1, 10, 1}},
    {"upper right", {11, 2, 11, 12}},
    {"lower right", {11, 14, 11, 23}},
    {"bottom", {2, 24, 10, 24}},
    {"lower left", {1, 14, 1, 23}},
    {"upper left", {1, 2, 1, 12}},
    {"middle", {2, 13, 10, 13}},
    {"point", {2, 24, 5, 24}},
    {"colon upper", {4, 10, 7, 10}},
    {"colon lower", {4, 21, 7, 21}},
};

// The same for t = 1 and L = 7.
const std::map<std::string, Stroke> kStrokesT1L7 = {
    {"top", {2, 1, 7, 1}},      {"upper right", {8, 2, 8, 9}},  {"lower right", {8, 11, 8, 17}},
    {"bottom", {2, 18, 7, 18}}, {"lower left", {1, 11, 1, 17}}, {"upper left", {1, 2, 1, 9}},
    {"middle", {2, 10, 7, 10}}, {"point", {2, 18, 5, 18}},
};

// The ghost's segments. The point and colon strokes are left out because they are drawn only when
// lit. Each name must be a key of both stroke tables, since Expected looks it up with at(), which
// throws on a missing key.
const std::vector<std::string> kSeven = {"top",        "upper right", "lower right", "bottom",
                                         "lower left", "upper left",  "middle"};

// Lit segments by character, as named in the character table.
std::vector<std::string> LitSegments(char c) {
    // Written as names rather than taken from SegmentCodeFor, so that an error in a bit code
    // cannot appear in the expected picture as well. A character without a case, such as a space,
    // 'A' or a line feed, lights nothing.
    switch (c) {
        case '0':
            return {"top", "upper right", "lower right", "bottom", "lower left", "upper left"};
        case '1':
            return {"upper right", "lower right"};
        case '2':
            return {"top", "upper right", "bottom", "lower left", "middle"};
        case '3':
            return {"top", "upper right", "lower right", "bottom", "middle"};
        case '4':
            return {"upper right", "lower right", "upper left", "middle"};
        case '5':
            return {"top", "lower right", "bottom", "upper left", "middle"};
        case '6':
            return {"top", "lower right", "bottom", "lower left", "upper left", "middle"};
        case '7':
            return {"top", "upper right", "lower right"};
        case '8':
            return kSeven;
        case '9':
            return {"top", "upper right", "lower right", "bottom", "upper left", "middle"};
        case '-':
            return {"middle"};
        case '.':
            return {"point"};
        case ':':
            return {"colon upper", "colon lower"};
        default:
            return {};
    }
}

void Plot(QImage& image, const Stroke& s, int x, COLORREF color) {
    for (int py = std::min(s.y1, s.y2); py <= std::max(s.y1, s.y2); ++py) {
        for (int px = std::min(s.x1, s.x2); px <= std::max(s.x1, s.x2); ++px) {
            if (image.rect().contains(px + x, py)) {
                image.setPixelColor(px + x, py,
                                    QColor(static_cast<int>(vandrel::GetRValue(color)),
                                           static_cast<int>(vandrel::GetGValue(color)),
                                           static_cast<int>(vandrel::GetBValue(color))));
            }
        }
    }
}

// The expected picture of one-pixel strokes: cells given as (x, character).
QImage Expected(int width, int height, const std::vector<std::pair<int, char>>& cells,
                const std::map<std::string, Stroke>& strokes) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (const auto& [x, c] : cells) {
        // The same layering as the painter: ghost strokes first, then lit ones over them, so a
        // pixel shared by both ends up lit. A colon has no ghost here either.
        if (c != ':') {
            for (const std::string& name : kSeven) {
                Plot(image, strokes.at(name), x, kGhost);
            }
        }
        for (const std::string& name : LitSegments(c)) {
            Plot(image, strokes.at(name), x, kLit);
        }
    }
    return image;
}

QImage Paint(int width, int height, std::string_view text, bool strip) {
    OffscreenDC dc(nullptr, width, height);
    // The default look has a black background and lit segments of RGB(100, 255, 100), which is
    // what kBlack, kLit and Expected rely on. Changing those defaults means changing the constants
    // too.
    SegmentDisplayLook look;
    look.ShowBevelStrip = strip;
    // The metrics come from the same height and strip setting as the picture, so the caller must
    // pick the matching stroke table: height 30 gives L = 10 without the strip and L = 7 with it.
    const SegmentMetrics m = vandrel::ComputeSegmentMetrics(height, strip, look.BevelStripHeight);
    vandrel::PaintSegmentDisplay(dc, Rect{0, 0, width, height}, text, m, look);
    // A deep copy, so the returned picture does not depend on dc, which is destroyed on return.
    return dc.image().copy();
}

}  // namespace

Q_DECLARE_METATYPE(SegmentMetrics)

class SegmentPainterTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this slot before metrics() and then calls metrics() once per row; the pairing
    // rests on the _data suffix, and the column names must match those in QFETCH.
    void metrics_data() {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("strip");
        QTest::addColumn<int>("thickness");
        QTest::addColumn<int>("length");
        QTest::newRow("30 without strip") << 30 << false << 1 << 10;
        // 30 + 2 - 10 = 22, so t = 1.32 and L = 7.7 are truncated to 1 and 7.
        QTest::newRow("30 with strip: h = 22") << 30 << true << 1 << 7;
        // 16 x 0.06 = 0.96 is raised to 1 by the minimum, whereas 17 in the next row gives 1.02
        // and reaches 1 by truncation.
        QTest::newRow("16: t at its minimum") << 16 << false << 1 << 5;
        QTest::newRow("17") << 17 << false << 1 << 5;
        // 2 x 0.35 = 0.7 is raised to 1; 3 gives 1.05 and is truncated to 1.
        QTest::newRow("2: L at its minimum") << 2 << false << 1 << 1;
        QTest::newRow("3") << 3 << false << 1 << 1;
        QTest::newRow("zero height") << 0 << false << 1 << 1;
        // The usable height is 5 + 2 - 10 = -3, so both products are negative and the minimum of 1
        // applies.
        QTest::newRow("strip taller than the client") << 5 << true << 1 << 1;
        QTest::newRow("50") << 50 << false << 3 << 17;
        QTest::newRow("100") << 100 << false << 6 << 35;
        // 180 x 0.35 is 62.99999999999999 in double precision.
        QTest::newRow("180, double rounding") << 180 << false << 10 << 62;
        // 340 x 0.35 would be 119 in exact arithmetic but falls just below it in double precision,
        // so truncation gives 118. Rounding to nearest or switching to integer arithmetic would
        // fail this row.
        QTest::newRow("340, double rounding") << 340 << false << 20 << 118;
    }
    void metrics() {
        QFETCH(int, height);
        QFETCH(bool, strip);
        QFETCH(int, thickness);
        QFETCH(int, length);
        const SegmentMetrics m = vandrel::ComputeSegmentMetrics(height, strip, 10);
        QCOMPARE(m.SegmentThickness, thickness);
        QCOMPARE(m.SegmentLength, length);
        QCOMPARE(m.PenWidth, thickness);
    }

    void ghostColourIsAThirdOfEachComponent() {
        QCOMPARE(vandrel::GhostColor(kLit), kGhost);
        // Truncation, not rounding: 200 / 3 is 66.67 and becomes 66, 50 / 3 is 16.67 and becomes
        // 16.
        QCOMPARE(vandrel::GhostColor(RGB(200, 100, 50)), RGB(66, 33, 16));
        QCOMPARE(vandrel::GhostColor(RGB(2, 5, 255)), RGB(0, 1, 85));
    }

    void padding_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QByteArray>("padded");
        QTest::newRow("count display") << QByteArray("7") << 4 << QByteArray("   7");
        QTest::newRow("never removes") << QByteArray("12345") << 4 << QByteArray("12345");
        QTest::newRow("exact") << QByteArray("1234") << 4 << QByteArray("1234");
        QTest::newRow("no width") << QByteArray("7") << 0 << QByteArray("7");
        QTest::newRow("negative width") << QByteArray("7") << -3 << QByteArray("7");
        QTest::newRow("empty text") << QByteArray("") << 2 << QByteArray("  ");
        // Exactly 40 characters are missing, so the cap is reached but cuts nothing off. In the
        // next row 49 are missing and only 40 are added, which gives the same 41 characters.
        QTest::newRow("41 cells") << QByteArray("1") << 41 << QByteArray(40, ' ') + "1";
        QTest::newRow("at most 40 spaces") << QByteArray("1") << 50 << QByteArray(40, ' ') + "1";
    }
    void padding() {
        QFETCH(QByteArray, text);
        QFETCH(int, width);
        QFETCH(QByteArray, padded);
        const std::string result =
            vandrel::PadSegmentText(std::string_view(text.constData(), text.size()), width);
        QCOMPARE(QByteArray::fromStdString(result), padded);
    }

    void elapsedTimeTextMatchesTheStrokeTable() {
        // The expected positions follow the advances for t = 1 and L = 10: 14 between ordinary
        // cells, 11 into the colon (14 to 25) and 11 out of it (25 to 36). The point takes a full
        // cell of its own, from 64 to 78.
        const QImage actual = Paint(130, 30, "00:00.000", false);
        const QImage expected = Expected(130, 30,
                                         {{0, '0'},
                                          {14, '0'},
                                          {25, ':'},
                                          {36, '0'},
                                          {50, '0'},
                                          {64, '.'},
                                          {78, '0'},
                                          {92, '0'},
                                          {106, '0'}},
                                         kStrokesT1L10);
        QVERIFY(SamePicture(actual, expected));
        // The spots named in the cell layout: the lit point stroke and its ghost 8.
        for (int x = 66; x <= 69; ++x) {
            QCOMPARE(PixelAt(actual, x, 24), kLit);
        }
        // The point ends at 64 + 5 = 69, while the ghost's bottom segment runs on to 74 in the
        // same row, so the next pixel is dim.
        QCOMPARE(PixelAt(actual, 70, 24), kGhost);
        QCOMPARE(PixelAt(actual, 66, 13), kGhost);
    }

    void everyCharacterLightsItsSegments() {
        // Cells advance by L + 4t = 14, the colon cell by t + L = 11, the one after it by L + 1.
        const QImage actual = Paint(200, 30, "0123456789-.:A", false);
        std::vector<std::pair<int, char>> cells;
        cells.reserve(14);
        const char* text = "0123456789-.";
        for (int i = 0; i < 12; ++i) {
            cells.push_back({14 * i, text[i]});
        }
        cells.push_back({165, ':'});
        cells.push_back({176, 'A'});
        QVERIFY(SamePicture(actual, Expected(200, 30, cells, kStrokesT1L10)));
    }

    void trailingLineFeedAddsAGhostCell() {
        // The line feed is treated as a character like any other: its cell starts at 106 + 14 =
        // 120 and its right strokes lie at x = 131, so the image is 140 wide to show all of it.
        const QImage actual = Paint(140, 30, "00:00.000\n", false);
        const QImage expected = Expected(140, 30,
                                         {{0, '0'},
                                          {14, '0'},
                                          {25, ':'},
                                          {36, '0'},
                                          {50, '0'},
                                          {64, '.'},
                                          {78, '0'},
                                          {92, '0'},
                                          {106, '0'},
                                          {120, '\n'}},
                                         kStrokesT1L10);
        QVERIFY(SamePicture(actual, expected));
    }

    void paddedCountShowsGhostCellsInFront() {
        const QImage actual = Paint(60, 30, vandrel::PadSegmentText("7", 4), false);
        QVERIFY(SamePicture(
            actual, Expected(60, 30, {{0, ' '}, {14, ' '}, {28, ' '}, {42, '7'}}, kStrokesT1L10)));
        // Fifty cells wanted, forty-one drawn: the lit 1 sits in cell 40.
        const QImage wide = Paint(600, 30, vandrel::PadSegmentText("1", 50), false);
        std::vector<std::pair<int, char>> cells;
        cells.reserve(41);
        for (int i = 0; i < 40; ++i) {
            cells.push_back({14 * i, ' '});
        }
        cells.push_back({560, '1'});
        QVERIFY(SamePicture(wide, Expected(600, 30, cells, kStrokesT1L10)));
    }

    void penWidthIsTheThickness() {
        // Height 100: t = 6, L = 35. The top stroke of an 8 runs from (12,6) to (35,6) with a
        // pen 6 pixels wide: rows 4 to 9.
        const QImage actual = Paint(60, 100, "8", false);
        for (int y = 0; y < 30; ++y) {
            QCOMPARE(PixelAt(actual, 20, y), (y >= 4 && y <= 9) ? kLit : kBlack);
        }
        for (int x = 0; x < 45; ++x) {
            const bool on_stroke = x >= 12 && x <= 35;
            // Row 6 away from the verticals (columns 4..9 and 39..44 below row 12).
            QCOMPARE(PixelAt(actual, x, 6), on_stroke ? kLit : kBlack);
        }
        // The upper right vertical at x = L + t = 41, columns 39..44, rows 12 to 47.
        for (int x = 36; x < 48; ++x) {
            QCOMPARE(PixelAt(actual, x, 30), (x >= 39 && x <= 44) ? kLit : kBlack);
        }
    }

    void bevelStripRunsAlongTheBottom() {
        const QPalette saved = QGuiApplication::palette();
        QPalette palette = saved;
        palette.setColor(QPalette::Button, QColor(150, 150, 150));
        palette.setColor(QPalette::Dark, QColor(80, 80, 80));
        palette.setColor(QPalette::Light, QColor(250, 250, 250));
        QApplication::setPalette(palette);
        const COLORREF face = RGB(150, 150, 150);
        const COLORREF shadow = RGB(80, 80, 80);
        const COLORREF light = RGB(250, 250, 250);

        const QImage actual = Paint(40, 30, "8", true);
        QImage expected = Expected(40, 30, {{0, '8'}}, kStrokesT1L7);
        for (int y = 20; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                COLORREF c = face;
                if (x == 39 || y == 29) {
                    c = light;
                } else if (x == 0 || y == 20) {
                    c = shadow;
                }
                expected.setPixelColor(x, y,
                                       QColor(static_cast<int>(vandrel::GetRValue(c)),
                                              static_cast<int>(vandrel::GetGValue(c)),
                                              static_cast<int>(vandrel::GetBValue(c))));
            }
        }
        QVERIFY(SamePicture(actual, expected));
        QApplication::setPalette(saved);
    }

    void emptyTextDrawsOnlyTheBackground() {
        const QImage actual = Paint(30, 30, "", false);
        QVERIFY(SamePicture(actual, Expected(30, 30, {}, kStrokesT1L10)));
        // A second picture with a background other than the default shows that the colour is taken
        // from the look. The metrics do not matter here, since an empty text has no cells.
        OffscreenDC dc(nullptr, 8, 8);
        SegmentDisplayLook look;
        look.BackgroundColor = RGB(1, 2, 3);
        look.ShowBevelStrip = false;
        vandrel::PaintSegmentDisplay(dc, Rect{0, 0, 8, 8}, "", SegmentMetrics{}, look);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                QCOMPARE(PixelAt(dc.image(), x, y), RGB(1, 2, 3));
            }
        }
    }

    void cellLeavesThePenSelection() {
        OffscreenDC dc(nullptr, 20, 30);
        // This pen differs from the cell's own in both colour and width, so a cell that left its
        // pen selected would be noticed.
        dc.SelectPen(vandrel::Pen{RGB(1, 1, 1), 3});
        vandrel::DrawSegmentCell(dc, 0xFE, 0, SegmentMetrics{1, 10, 1}, kLit);
        // The extra parentheses keep the commas inside the braces from being read as separators of
        // macro arguments.
        QCOMPARE(dc.GetPen(), (vandrel::Pen{RGB(1, 1, 1), 3}));
    }
};

// Supplies main() with the application object that the palette calls need. The .moc include has to
// follow the class, since it holds the meta-object code for a Q_OBJECT class defined in a source
// file.
QTEST_MAIN(SegmentPainterTest)
#include "segment_painter_test.moc"
