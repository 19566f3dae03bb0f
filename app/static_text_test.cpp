// Tests of the dialog static item: text layout, alignment, icons and borders.
#include "app/static_text.h"

#include <memory>
#include <optional>

#include <QFontMetrics>
#include <QPixmap>
#include <QTest>

using namespace vandrel;

namespace {

// The ink of an image: the bounding box of pixels different from `background`.
QRect Ink(const QImage& image, QColor background) {
    // Starts as a null rectangle, which a union ignores. An image without ink returns it
    // unchanged, and isEmpty() tells.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != background) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// Counts exact matches only; blended pixels at smoothed glyph edges are left out.
int CountColor(const QImage& image, QColor color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += image.pixelColor(x, y) == color ? 1 : 0;
        }
    }
    return n;
}

// A parent with a plain background and one static on it, shown.
struct Scene {
    QWidget parent;
    // Owned by `parent` through Qt's parent link, so it lives as long as the scene and is not
    // deleted here.
    StaticText* item;

    Scene(unsigned style, const QString& text, QSize size = QSize(100, 20)) {
        QPalette pal = parent.palette();
        // The static inherits this palette: green stands for background in the ink searches, black
        // is the text and border colour.
        pal.setColor(QPalette::Window, QColor(0, 128, 0));
        pal.setColor(QPalette::WindowText, QColor(0, 0, 0));
        parent.setPalette(pal);
        parent.setAutoFillBackground(true);
        // Leaves a 10-pixel margin on every side of the static, which sits at (10, 10).
        parent.resize(size.width() + 20, size.height() + 20);
        item = new StaticText(&parent, style, text);
        item->setGeometry(10, 10, size.width(), size.height());
        // Comes after the static is created: showing a parent shows its existing children, while a
        // child added later would stay hidden.
        parent.show();
    }
    // RGB32 has no alpha, so pixels compare equal to the opaque colours used in the tests.
    QImage Shot() { return item->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

}  // namespace

class StaticTextTest : public QObject {
    Q_OBJECT

  private slots:
    void prefixes() {
        struct Case {
            const char* text;
            unsigned style;
            const char* shown;
        };
        // Pairs resolve from the left: in "a&&&b&" the first two give one '&', the third is a
        // prefix and goes, and so does the last, which has no character after it.
        const Case cases[] = {
            {"&About", 0, "About"},
            {"a&&b", 0, "a&b"},
            {"a&&&b&", 0, "a&b"},
            {"&&&&", 0, "&&"},
            {"a&b", kStaticNoPrefix, "a&b"},
            {"", 0, ""},
        };
        for (const Case& c : cases) {
            QCOMPARE(StripStaticPrefix(c.text, c.style), std::string(c.shown));
        }
    }

    // Widths in characters: every character measures one pixel.
    void layout() {
        const auto measure = [](std::string_view s) { return static_cast<int>(s.size()); };
        struct Case {
            const char* text;
            unsigned style;
            int width;
            std::vector<std::string> lines;
        };
        // Widths sit on the edge of fitting: "one two" measures 7, so it stays whole at 7 and
        // splits at 6. The empty text still gives one empty line, and the centred case ignores its
        // width of 3.
        const Case cases[] = {
            {"one two three", 0, 20, {"one two three"}},
            {"one two three", 0, 7, {"one two", "three"}},
            {"one two three", 0, 6, {"one", "two", "three"}},
            {"one  two", 0, 4, {"one", "two"}},  // wrapping spaces are dropped
            {"extraordinary word", 0, 5, {"extraordinary", "word"}},
            {"a\r\nb\nc d", 0, 50, {"a", "b", "c d"}},
            {"a\n\nb", 0, 50, {"a", "", "b"}},
            {"", 0, 10, {""}},
            {"one two\r\nthree", kStaticCenterImage, 3, {"one twothree"}},
            {"  lead", 0, 10, {"  lead"}},
        };
        for (const Case& c : cases) {
            QCOMPARE(LayoutStaticText(c.text, c.style, c.width, measure), c.lines);
        }
    }

    // The same ink moves by exactly the alignment offset the font's advance gives.
    void alignment() {
        const QString text = "Hi there";
        Scene left(kStaticLeft, text);
        Scene center(kStaticCenter, text);
        Scene right(kStaticRight, text);
        QVERIFY(QTest::qWaitForWindowExposed(&right.parent));
        const int advance = QFontMetrics(left.item->font()).horizontalAdvance(text);
        const QColor green(0, 128, 0);
        const QRect l = Ink(left.Shot(), green);
        const QRect c = Ink(center.Shot(), green);
        const QRect r = Ink(right.Shot(), green);
        // A blank shot would give a null box, whose edges say nothing about offsets.
        QVERIFY(!l.isEmpty());
        // Ink starts a little off the text origin, by the first glyph's bearing. Subtracting the
        // left-aligned ink cancels that and leaves the pure offset: an advance of 47 would give 26
        // here and 53 for the right-aligned text.
        QCOMPARE(c.left() - l.left(), (100 - advance) / 2);
        QCOMPARE(r.left() - l.left(), 100 - advance);
        // Equal size shows that no alignment cuts the glyphs.
        QCOMPARE(c.size(), l.size());
        QCOMPARE(l.top(), r.top());
        // Text colour: the palette's window text (black here).
        QVERIFY(CountColor(left.Shot(), QColor(0, 0, 0)) > 0);
    }

    void centerImageCentresOneLineVertically() {
        Scene top(kStaticLeft, "Mg", QSize(100, 40));
        Scene mid(kStaticLeft | kStaticCenterImage, "Mg", QSize(100, 40));
        QVERIFY(QTest::qWaitForWindowExposed(&mid.parent));
        const int height = QFontMetrics(top.item->font()).height();
        const QColor green(0, 128, 0);
        // Both scenes draw the same text, so the gap above the glyphs cancels out. A font height
        // of 16 would move the ink down by 12. This relies on the paint code's line height being
        // the height QFontMetrics reports.
        QCOMPARE(Ink(mid.Shot(), green).top() - Ink(top.Shot(), green).top(), (40 - height) / 2);
    }

    void iconAndBorder() {
        QPixmap red(10, 10);
        red.fill(QColor(255, 0, 0));
        Scene corner(kStaticIcon, "", QSize(30, 30));
        Scene centred(kStaticIcon | kStaticCenterImage | kStyleBorder, "", QSize(30, 30));
        corner.item->setIcon(QIcon(red));
        centred.item->setIcon(QIcon(red));
        QVERIFY(QTest::qWaitForWindowExposed(&centred.parent));
        const QColor green(0, 128, 0);
        // Without the centring style the picture sits at the top left corner in its own size.
        QCOMPARE(Ink(corner.Shot(), green), QRect(0, 0, 10, 10));
        const QImage shot = centred.Shot();
        // The border leaves 28 by 28 pixels from (1, 1), so the picture starts at 1 + (28 - 10) /
        // 2 = 10 and covers 10 to 19 both ways.
        QCOMPARE(shot.pixelColor(15, 15), QColor(255, 0, 0));
        QCOMPARE(shot.pixelColor(0, 0), QColor(0, 0, 0));  // the border
        QCOMPARE(shot.pixelColor(29, 29), QColor(0, 0, 0));
        // Background just inside the frame: the border is one pixel thick and the picture does not
        // stretch to it.
        QCOMPARE(shot.pixelColor(2, 2), green);
        // All 10 * 10 pixels are pure red, so the picture was neither scaled, smoothed nor
        // clipped.
        QCOMPARE(CountColor(shot, QColor(255, 0, 0)), 100);
    }

    // A static takes no mouse input: presses go to the widget beneath.
    void mouseGoesToTheDialog() {
        Scene scene(kStaticLeft, "x");
        QVERIFY(QTest::qWaitForWindowExposed(&scene.parent));
        // The point lies within the static, which begins at (10, 10). childAt() passes over
        // widgets that are transparent for mouse events, so null means the parent itself gets the
        // press.
        QCOMPARE(scene.parent.childAt(15, 15), nullptr);
    }
};

// Widgets need a running QApplication, which the generated main() creates before the tests run.
QTEST_MAIN(StaticTextTest)
#include "static_text_test.moc"
