/*
 * Checks DeviceContext and OffscreenDC by drawing on small surfaces and reading single pixels back
 * through PixelAt. The test slots build their own surfaces and do not rely on each other's order;
 * the application palette is the one piece of shared state, changed in a single slot. SolidArea
 * answers where a colour ended up and CountColor how much of it there is, and used together they
 * also show that nothing was drawn elsewhere. PaintedWidget and ImageDC supply the two surfaces an
 * OffscreenDC cannot stand for: a widget in its paint event and an image of a chosen format.
 */
#include "platform/ui/device_context.h"

#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <QtTest>

#include "platform/ui/ui_test_support.h"

using vandrel::BkMode;
using vandrel::Brush;
using vandrel::COLORREF;
using vandrel::DeviceContext;
using vandrel::OffscreenDC;
using vandrel::Pen;
using vandrel::Point;
using vandrel::Rect;
using vandrel::RGB;
using vandrel::SysColor;

namespace {

using vandrel::testing::PixelAt;

// The pixels of `image` that have `color`, as one rectangle when they form exactly one; an
// empty rectangle when there are none, and (-1,-1,-1,-1) when they are not a full rectangle.
Rect SolidArea(const QImage& image, COLORREF color) {
    // The box starts inverted (left and top at the image size, right and bottom at -1), so the
    // first match sets all four edges. Right and bottom are kept one past the last match, which
    // makes the result half-open like the rectangles passed to the fill calls.
    int left = image.width(), top = image.height(), right = -1, bottom = -1, count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (PixelAt(image, x, y) == color) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
                ++count;
            }
        }
    }
    if (count == 0) {
        return Rect{};
    }
    const Rect box{left, top, right, bottom};
    // Matches are counted only inside their own bounding box, so the count equals the area exactly
    // when no pixel in the box has another colour. Two matches at (0, 0) and (1, 1) give a 2 x 2
    // box of area 4 but a count of 2, hence the -1 rectangle.
    if (count != box.Width() * box.Height()) {
        return Rect{-1, -1, -1, -1};
    }
    return box;
}

int CountColor(const QImage& image, COLORREF color, const Rect& within) {
    int count = 0;
    // The area is cut to the image first, so a caller may pass a rectangle that reaches past the
    // edges, such as a text cell whose size depends on the font.
    for (int y = std::max(0, within.top); y < std::min(image.height(), within.bottom); ++y) {
        for (int x = std::max(0, within.left); x < std::min(image.width(), within.right); ++x) {
            count += PixelAt(image, x, y) == color ? 1 : 0;
        }
    }
    return count;
}

// A new OffscreenDC starts black, so in most tests kBlack means "not touched" and the other
// colours mark what was drawn.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Paints through a DeviceContext over the widget during its paint event.
class PaintedWidget : public QWidget {
  public:
    // The local context begins and ends its painter within the paint event, as a widget requires.
    // The blue fill comes before the origin moves and so covers the whole widget; the red one
    // comes after, so its logical (0, 0) lands on pixel (3, 2). The clip box is stored because it
    // can only be read while the context is valid.
    void paintEvent(QPaintEvent*) override {
        DeviceContext dc(this);
        dc.FillSolidRect(Rect{0, 0, width(), height()}, kBlue);
        dc.SetWindowOrg(-3, -2);
        dc.FillSolidRect(Rect{0, 0, 4, 4}, kRed);
        clip_box = dc.GetClipBox();
    }
    Rect clip_box;
};

// A context drawing on an image of a chosen format, as a source of compatibility.
class ImageDC : public DeviceContext {
  public:
    // The image is a member and does not exist yet while the base class is constructed, so
    // painting begins in the body. Begin() may fail for a format that cannot be painted on;
    // BackingImage() still returns the image then, which the format test relies on.
    explicit ImageDC(QImage::Format format) : image_(4, 4, format) { Begin(&image_); }
    // Members are destroyed before the base class, so the painter has to be ended here, while the
    // image it draws on is still alive.
    ~ImageDC() override { End(); }
    const QImage* BackingImage() const override { return &image_; }

  private:
    QImage image_;
};

}  // namespace

namespace vandrel {
// Readable failure messages for the geometry types.
char* toString(const Rect& r) {
    // QCOMPARE finds these overloads by argument-dependent lookup, so they must stay in the
    // namespace of the geometry types. QTest::toString returns a newly allocated string, which the
    // test framework frees after printing it.
    return QTest::toString(
        QString("Rect(%1,%2,%3,%4)").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom));
}
char* toString(const Point& p) {
    return QTest::toString(QString("(%1,%2)").arg(p.x).arg(p.y));
}
char* toString(const Size& s) {
    return QTest::toString(QString("Size(%1,%2)").arg(s.cx).arg(s.cy));
}
}  // namespace vandrel

// Needed so that the data table can hold these types: addColumn and QFETCH pass values through
// Qt's meta-type system. The macro has to stand at global scope.
Q_DECLARE_METATYPE(Point)
Q_DECLARE_METATYPE(Rect)

class DeviceContextTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this slot before the one of the same name without _data, then runs that one
    // once for each row.
    void lineCoversWholePixels_data() {
        QTest::addColumn<Point>("from");
        QTest::addColumn<Point>("to");
        QTest::addColumn<int>("width");
        QTest::addColumn<Rect>("covered");
        // Both end points are covered: columns 2 to 10 make the half-open right edge 11.
        QTest::newRow("horizontal w1") << Point{2, 5} << Point{10, 5} << 1 << Rect{2, 5, 11, 6};
        QTest::newRow("horizontal backwards")
            << Point{10, 5} << Point{2, 5} << 1 << Rect{2, 5, 11, 6};
        QTest::newRow("vertical w1") << Point{7, 1} << Point{7, 12} << 1 << Rect{7, 1, 8, 13};
        // An even width puts its extra pixel below or to the right. For width 2 at y = 5 the rows
        // run from 5 - 1 / 2 = 5 to 5 + 2 / 2 = 6, so the bottom edge is 7.
        QTest::newRow("horizontal w2") << Point{2, 5} << Point{10, 5} << 2 << Rect{2, 5, 11, 7};
        QTest::newRow("horizontal w3") << Point{2, 5} << Point{10, 5} << 3 << Rect{2, 4, 11, 7};
        // Columns run from 7 - 3 / 2 = 6 to 7 + 4 / 2 = 9, so the right edge is 10. The width
        // never lengthens the line: its rows stay 1 to 12.
        QTest::newRow("vertical w4") << Point{7, 1} << Point{7, 12} << 4 << Rect{6, 1, 10, 13};
        QTest::newRow("single point w1") << Point{4, 4} << Point{4, 4} << 1 << Rect{4, 4, 5, 5};
        // With no direction to go by, the width spreads both ways: 4 - 1 = 3 to 4 + 1 = 5 in x and
        // in y.
        QTest::newRow("single point w3") << Point{4, 4} << Point{4, 4} << 3 << Rect{3, 3, 6, 6};
        QTest::newRow("width 0 acts as 1") << Point{2, 3} << Point{5, 3} << 0 << Rect{2, 3, 6, 4};
    }
    void lineCoversWholePixels() {
        QFETCH(Point, from);
        QFETCH(Point, to);
        QFETCH(int, width);
        QFETCH(Rect, covered);
        OffscreenDC dc(nullptr, 20, 20);
        dc.SelectPen(Pen{kWhite, width});
        dc.MoveTo(from.x, from.y);
        dc.LineTo(to.x, to.y);
        QCOMPARE(SolidArea(dc.image(), kWhite), covered);
        // The end point is the current position now.
        QCOMPARE(dc.MoveTo(0, 0), to);
    }

    void diagonalLineUsesPenColourAndStaysNearItsPath() {
        OffscreenDC dc(nullptr, 20, 20);
        dc.SelectPen(Pen{kRed, 1});
        dc.MoveTo(2, 2);
        dc.LineTo(12, 12);
        const int lit = CountColor(dc.image(), kRed, Rect{0, 0, 20, 20});
        // The path passes 11 pixel positions, from 2 to 12. The bound of 9 leaves room for the
        // painter to treat the two ends differently, since diagonal lines are not promised pixel
        // by pixel.
        QVERIFY(lit >= 9);
        // Every lit pixel lies within one pixel of the diagonal, and nothing else is touched.
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                const COLORREF c = PixelAt(dc.image(), x, y);
                // A blended shade of red would fail here, so this also proves that antialiasing is
                // off.
                QVERIFY(c == kRed || c == kBlack);
                if (c == kRed) {
                    QVERIFY(std::abs(x - y) <= 1);
                }
            }
        }
    }

    void penSelectionReturnsPrevious() {
        OffscreenDC dc(nullptr, 4, 4);
        // The extra parentheses are needed because QCOMPARE is a macro: braces do not protect the
        // comma from being read as an argument separator.
        QCOMPARE(dc.GetPen(), (Pen{kBlack, 1}));
        const Pen old = dc.SelectPen(Pen{kRed, 3});
        QCOMPARE(old, (Pen{kBlack, 1}));
        QCOMPARE(dc.SelectPen(old), (Pen{kRed, 3}));
        QCOMPARE(dc.MoveTo(1, 2), (Point{0, 0}));
        QCOMPARE(dc.MoveTo(3, 3), (Point{1, 2}));
    }

    void fillsHonourBrushAndHalfOpenRects() {
        OffscreenDC dc(nullptr, 12, 12);
        dc.FillRect(Rect{1, 2, 4, 6}, Brush{kRed, false});
        QCOMPARE(SolidArea(dc.image(), kRed), (Rect{1, 2, 4, 6}));
        dc.FillRect(Rect{6, 6, 10, 10}, Brush{kBlue, true});  // null brush: nothing
        // Left and right are both 5, so the rectangle has a height but no width.
        dc.FillRect(Rect{5, 5, 5, 9}, Brush{kBlue, false});   // empty: nothing
        QCOMPARE(SolidArea(dc.image(), kBlue), Rect{});
        QCOMPARE(SolidArea(dc.image(), kRed), (Rect{1, 2, 4, 6}));
        dc.FillRect(Rect{6, 6, 10, 10}, Brush{kBlue, false});
        QCOMPARE(SolidArea(dc.image(), kBlue), (Rect{6, 6, 10, 10}));
        dc.FillSolidRect(Rect{0, 0, 12, 1}, kWhite);
        QCOMPARE(SolidArea(dc.image(), kWhite), (Rect{0, 0, 12, 1}));
    }

    void draw3dRectFramesWithCornersToBottomRight() {
        OffscreenDC dc(nullptr, 10, 10);
        dc.Draw3dRect(Rect{1, 1, 8, 7}, kRed, kBlue);
        const QImage& img = dc.image();
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 10; ++x) {
                COLORREF expected = kBlack;
                const bool inside = x >= 1 && x < 8 && y >= 1 && y < 7;
                // The bottom and right edges are tested first because they own the shared corners:
                // (7, 1) and (1, 6) also satisfy the top or left condition but must be blue.
                if (inside && (x == 7 || y == 6)) {
                    expected = kBlue;
                } else if (inside && (x == 1 || y == 1)) {
                    expected = kRed;
                }
                QCOMPARE(PixelAt(img, x, y), expected);
            }
        }
    }

    void focusRectInvertsAlternatePixelsAndUndoesItself() {
        OffscreenDC dc(nullptr, 12, 12);
        dc.FillSolidRect(Rect{0, 0, 12, 12}, RGB(10, 20, 30));
        // A deep copy is taken because the context goes on drawing on its own image.
        const QImage before = dc.image().copy();
        dc.DrawFocusRect(Rect{2, 2, 9, 8});
        const QImage& img = dc.image();
        int inverted = 0;
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x) {
                const bool frame =
                    x >= 2 && x < 9 && y >= 2 && y < 8 && (x == 2 || x == 8 || y == 2 || y == 7);
                const COLORREF c = PixelAt(img, x, y);
                // The inverse of the fill: 255 - 10, 255 - 20 and 255 - 30. No component is near
                // its own inverse, so an inverted pixel cannot be mistaken for an untouched one.
                if (c == RGB(245, 235, 225)) {
                    QVERIFY(frame);
                    ++inverted;
                } else {
                    QCOMPARE(c, RGB(10, 20, 30));
                }
            }
        }
        // These two pixels fix which half of the pattern is inverted; the count below would be the
        // same for the other half.
        QCOMPARE(PixelAt(img, 2, 2), RGB(245, 235, 225));
        QCOMPARE(PixelAt(img, 3, 2), RGB(10, 20, 30));
        // Perimeter of 7 x 6 has 22 pixels; every other one along the checkerboard.
        QCOMPARE(inverted, 11);
        dc.DrawFocusRect(Rect{2, 2, 9, 8});
        QCOMPARE(dc.image(), before);
    }

    void windowOriginShiftsDrawingAndClipBox() {
        OffscreenDC dc(nullptr, 10, 8);
        QCOMPARE(dc.GetClipBox(), (Rect{0, 0, 10, 8}));
        QCOMPARE(dc.SetWindowOrg(5, 3), (Point{0, 0}));
        // The box keeps its 10 x 8 size and moves with the origin: 5 + 10 = 15 and 3 + 8 = 11.
        QCOMPARE(dc.GetClipBox(), (Rect{5, 3, 15, 11}));
        dc.FillSolidRect(Rect{5, 3, 7, 4}, kRed);
        dc.SelectPen(Pen{kWhite, 1});
        // Logical (14, 10) is the last pixel of the surface, (14 - 5, 10 - 3) = (9, 7), so an
        // origin applied wrongly by even one pixel would lose the point.
        dc.MoveTo(14, 10);
        dc.LineTo(14, 10);
        QCOMPARE(SolidArea(dc.image(), kRed), (Rect{0, 0, 2, 1}));
        QCOMPARE(SolidArea(dc.image(), kWhite), (Rect{9, 7, 10, 8}));
    }

    void clipRectNarrowsDrawingAndClipBox() {
        OffscreenDC dc(nullptr, 10, 10);
        dc.painter()->setClipRect(QRect(2, 2, 6, 6));
        // QRect takes a position and a size, unlike Rect with its four edges. The clips span 2 to
        // 8 in both directions and 4 to 10 by 0 to 6, which leaves 4 to 8 by 2 to 6.
        dc.painter()->setClipRect(QRect(4, 0, 6, 6), Qt::IntersectClip);
        QCOMPARE(dc.GetClipBox(), (Rect{4, 2, 8, 6}));
        dc.FillSolidRect(Rect{0, 0, 10, 10}, kRed);
        QCOMPARE(SolidArea(dc.image(), kRed), (Rect{4, 2, 8, 6}));
        // The clip stays where it is on the device when the origin moves afterwards.
        dc.SetWindowOrg(1, 1);
        QCOMPARE(dc.GetClipBox(), (Rect{5, 3, 9, 7}));
    }

    void bitBltCopiesTheBlockAndDropsWhatLiesOutside() {
        OffscreenDC source(nullptr, 6, 6);
        source.FillSolidRect(Rect{0, 0, 6, 6}, kRed);
        source.FillSolidRect(Rect{2, 2, 4, 4}, kWhite);
        // Set after the fills, which therefore used plain pixel coordinates. The white square at
        // pixels 2 to 4 is at logical 12 to 14 from here on.
        source.SetWindowOrg(10, 10);  // logical (10,10) is pixel (0,0)

        OffscreenDC target(&source, 20, 20);
        target.FillSolidRect(Rect{0, 0, 20, 20}, kBlue);
        // A block of 10 x 10 from logical (12,12): only 4 x 4 pixels of the source exist.
        target.BitBlt(3, 4, 10, 10, source, 12, 12);
        // Logical (12, 12) is source pixel (2, 2), the corner of the white square, so white starts
        // exactly at the target point (3, 4). The other 16 - 4 = 12 copied pixels are red; equal
        // counts over the whole image and over the 4 x 4 block show that none landed outside it.
        QCOMPARE(SolidArea(target.image(), kWhite), (Rect{3, 4, 5, 6}));
        QCOMPARE(CountColor(target.image(), kRed, Rect{0, 0, 20, 20}), 12);
        QCOMPARE(CountColor(target.image(), kRed, Rect{3, 4, 7, 8}), 12);
        QCOMPARE(CountColor(target.image(), kBlue, Rect{0, 0, 20, 20}), 400 - 16);

        // Block starting left of and above the source image: the copied part keeps its place.
        OffscreenDC second(nullptr, 20, 20);
        // Logical (8, 8) is source pixel (-2, -2). The first existing pixel therefore goes to (2,
        // 2) in the target and the white square to 2 + 2 = 4; moving the cut block back to (0, 0)
        // would be wrong.
        second.BitBlt(0, 0, 6, 6, source, 8, 8);
        QCOMPARE(SolidArea(second.image(), kWhite), (Rect{4, 4, 6, 6}));
        QCOMPARE(CountColor(second.image(), kRed, Rect{0, 0, 20, 20}), 12);
    }

    void bitBltHonoursTargetClipAndReplacesPixels() {
        OffscreenDC source(nullptr, 4, 4);
        source.FillSolidRect(Rect{0, 0, 4, 4}, kWhite);
        OffscreenDC target(nullptr, 8, 8);
        target.FillSolidRect(Rect{0, 0, 8, 8}, kRed);
        target.painter()->setClipRect(QRect(0, 0, 2, 8));
        target.BitBlt(0, 0, 4, 4, source, 0, 0);
        QCOMPARE(SolidArea(target.image(), kWhite), (Rect{0, 0, 2, 4}));
        // A source without an image (a widget, an invalid context) copies nothing.
        OffscreenDC invalid(nullptr, 0, 4);
        target.BitBlt(0, 4, 4, 4, invalid, 0, 0);
        QCOMPARE(SolidArea(target.image(), kWhite), (Rect{0, 0, 2, 4}));
    }

    // A surface with a device pixel ratio: its clip box is logical, an off-screen surface
    // made compatible with it has its ratio (as many device pixels as it covers), a line lands
    // on whole device pixels and the block transfer back copies pixel for pixel.
    void scaledSurfaceDrawsOnWholeDevicePixels() {
        // 30 x 15 device pixels at a ratio of 1.5 are 20 x 10 logical ones. The white fill lets
        // the last loop tell copied black pixels from pixels the transfer missed.
        QImage target(30, 15, QImage::Format_RGB32);
        target.setDevicePixelRatio(1.5);
        target.fill(Qt::white);
        const COLORREF red = RGB(255, 0, 0);
        {
            // The inner block ends both contexts before the target is read, the off-screen one
            // first.
            DeviceContext dc(&target);
            QCOMPARE(dc.GetClipBox(), (Rect{0, 0, 20, 10}));
            OffscreenDC offscreen(&dc, 20, 10);
            QCOMPARE(offscreen.image().size(), QSize(30, 15));
            QCOMPARE(offscreen.image().devicePixelRatio(), 1.5);
            QCOMPARE(offscreen.GetClipBox(), (Rect{0, 0, 20, 10}));
            offscreen.SelectPen(Pen{red, 1});
            // Logical column 3, rows 1 to 8: device column 5 (4.5 rounded), rows 2 to 13
            // (1.5 rounded, 8 rows of 1.5 pixels cut to 12).
            offscreen.MoveTo(3, 1);
            offscreen.LineTo(3, 8);
            dc.BitBlt(0, 0, 20, 10, offscreen, 0, 0);
        }
        for (int y = 0; y < target.height(); ++y) {
            for (int x = 0; x < target.width(); ++x) {
                const bool line = x == 5 && y >= 2 && y <= 13;
                QVERIFY2(PixelAt(target, x, y) == (line ? red : RGB(0, 0, 0)),
                         qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
            }
        }
    }

    void offscreenFormatFollowsCompatibleImageAndStartsBlack() {
        OffscreenDC plain(nullptr, 3, 2);
        QCOMPARE(plain.image().format(), QImage::Format_RGB32);
        QCOMPARE(SolidArea(plain.image(), kBlack), (Rect{0, 0, 3, 2}));
        QVERIFY(plain.BackingImage() == &plain.image());

        QImage argb(5, 5, QImage::Format_ARGB32_Premultiplied);
        argb.fill(Qt::transparent);
        {
            QPainter painter(&argb);
            DeviceContext on_image(&painter);
            // The context was made from a painter, so its BackingImage() is null and the ARGB
            // format of the image beneath it is not seen.
            OffscreenDC compatible(&on_image, 2, 2);
            // A context over an outside painter has no image of its own to be compatible with.
            QCOMPARE(compatible.image().format(), QImage::Format_RGB32);
            OffscreenDC from_offscreen(&compatible, 2, 2);
            QCOMPARE(from_offscreen.image().format(), QImage::Format_RGB32);
        }
        ImageDC argb_source(QImage::Format_ARGB32_Premultiplied);
        OffscreenDC follows(&argb_source, 2, 2);
        QCOMPARE(follows.image().format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(PixelAt(follows.image(), 1, 1), kBlack);
        // A colour value carries no alpha, so the comparison above cannot tell opaque black from
        // transparent black.
        QCOMPARE(follows.image().pixelColor(1, 1).alpha(), 255);
        // A format nothing can paint on is not copied.
        QTest::ignoreMessage(QtWarningMsg,
                             "QPainter::begin: Cannot paint on an image with the "
                             "QImage::Format_Indexed8 format");
        // Begin() fails here, yet BackingImage() still offers the Indexed8 image. The next surface
        // must therefore look at whether the format can be painted on, not just copy it.
        ImageDC indexed(QImage::Format_Indexed8);
        OffscreenDC fallback(&indexed, 2, 2);
        QCOMPARE(fallback.image().format(), QImage::Format_RGB32);
    }

    void invalidContextDoesNothing() {
        OffscreenDC dc(nullptr, 0, 10);
        QVERIFY(!dc.IsValid());
        QVERIFY(dc.painter() == nullptr);
        QVERIFY(dc.image().isNull());
        dc.FillSolidRect(Rect{0, 0, 5, 5}, kRed);
        dc.MoveTo(1, 1);
        dc.LineTo(4, 1);
        dc.Draw3dRect(Rect{0, 0, 5, 5}, kRed, kRed);
        dc.DrawFocusRect(Rect{0, 0, 5, 5});
        // kTextOutOpaque normally requires a rectangle. The null one shows that validity has to be
        // checked before the rectangle is used.
        dc.ExtTextOut(0, 0, vandrel::kTextOutOpaque, nullptr, "abc");
        QCOMPARE(dc.GetTextExtent("abc"), (vandrel::Size{0, 0}));
        QCOMPARE(dc.GetClipBox(), Rect{});
        // The casts choose the constructor; a bare nullptr would be ambiguous between the painter
        // and the device.
        DeviceContext none(static_cast<QPainter*>(nullptr));
        QVERIFY(!none.IsValid());
        DeviceContext no_device(static_cast<QPaintDevice*>(nullptr));
        QVERIFY(!no_device.IsValid());
    }

    void outsidePainterStateIsRestoredAndOriginStacksOnItsTransform() {
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        // A transform, pen and render hint that differ from a fresh painter's, so that a missing
        // restore shows up after the inner block.
        painter.translate(4, 4);
        painter.setPen(QPen(Qt::green, 5));
        painter.setRenderHint(QPainter::Antialiasing, true);
        {
            DeviceContext dc(&painter);
            QVERIFY(dc.IsValid());
            dc.SetWindowOrg(2, 2);
            dc.FillSolidRect(Rect{2, 2, 4, 4}, kRed);  // lands at pixel (4,4)
            dc.painter()->setClipRect(QRect(0, 0, 100, 100), Qt::IntersectClip);
            // Logical 0 is device pixel 4 - 2 = 2, so the 20 pixel image ends at logical 18. The
            // clip just set starts at logical (0, 0) and cuts off the two pixels before it.
            QCOMPARE(dc.GetClipBox(), (Rect{0, 0, 18, 18}));
        }
        QCOMPARE(painter.transform(), QTransform::fromTranslate(4, 4));
        QCOMPARE(painter.pen().width(), 5);
        QVERIFY(painter.testRenderHint(QPainter::Antialiasing));
        QVERIFY(!painter.hasClipping());
        painter.end();
        QCOMPARE(SolidArea(image, kRed), (Rect{4, 4, 6, 6}));
    }

    void opaqueTextFillsRectAndCellsTransparentDoesNot() {
        OffscreenDC dc(nullptr, 120, 40);
        dc.FillSolidRect(Rect{0, 0, 120, 40}, kBlue);
        dc.SetTextColor(kBlack);
        dc.SetBkColor(kWhite);
        const vandrel::Size extent = dc.GetTextExtent("Hi");
        QVERIFY(extent.cx > 0 && extent.cy > 0);
        QCOMPARE(extent.cy, dc.GetTextHeight());
        QCOMPARE(dc.GetTextExtent("H\ti").cx, dc.GetTextExtent("H i").cx);
        QCOMPARE(dc.GetTextExtent("Hi").cx, dc.GetCharWidth('H') + dc.GetCharWidth('i'));

        // Opaque mode: the text cell is filled; the glyphs are drawn in the exact text colour.
        dc.ExtTextOut(10, 5, 0, nullptr, "Hi");
        const Rect cell{10, 5, 10 + extent.cx, 5 + extent.cy};
        // No blue left means that the background was filled over the entire cell, up to the full
        // advance and height reported by GetTextExtent.
        QCOMPARE(CountColor(dc.image(), kBlue, cell), 0);
        QVERIFY(CountColor(dc.image(), kBlack, cell) > 0);
        // Everything else is still blue, so a sum equal to the cell's area shows that nothing
        // spilled outside and that glyph edges have no in-between shades.
        QCOMPARE(CountColor(dc.image(), kWhite, Rect{0, 0, 120, 40}) +
                     CountColor(dc.image(), kBlack, Rect{0, 0, 120, 40}),
                 extent.cx * extent.cy);

        // Transparent mode: the background stays; only glyph pixels change.
        dc.SetBkMode(BkMode::kTransparent);
        dc.ExtTextOut(60, 5, 0, nullptr, "Hi");
        const Rect cell2{60, 5, 60 + extent.cx, 5 + extent.cy};
        QCOMPARE(CountColor(dc.image(), kWhite, cell2), 0);
        QVERIFY(CountColor(dc.image(), kBlack, cell2) > 0);
    }

    void extTextOutOpaqueRectAndClipping() {
        OffscreenDC dc(nullptr, 100, 30);
        dc.FillSolidRect(Rect{0, 0, 100, 30}, kBlue);
        dc.SetBkColor(kWhite);
        dc.SetTextColor(kRed);
        dc.SetBkMode(BkMode::kTransparent);
        const Rect row{0, 0, 100, 20};
        // The mode is transparent at this point, so the white row can come only from the option,
        // not from the background mode.
        dc.ExtTextOut(0, 0, vandrel::kTextOutOpaque, &row, "");
        QCOMPARE(SolidArea(dc.image(), kWhite), row);

        const Rect narrow{0, 20, 6, 30};
        // Eight wide letters need far more than 6 pixels, so without clipping red would appear to
        // the right of x = 6.
        dc.ExtTextOut(0, 20, vandrel::kTextOutClipped, &narrow, "WWWWWWWW");
        QVERIFY(CountColor(dc.image(), kRed, narrow) > 0);
        QCOMPARE(CountColor(dc.image(), kRed, Rect{6, 20, 100, 30}), 0);
        // The clipping lasts for that call only.
        QCOMPARE(dc.GetClipBox(), (Rect{0, 0, 100, 30}));
    }

    void tabbedTextMovesToStops() {
        OffscreenDC dc(nullptr, 300, 30);
        dc.SetBkMode(BkMode::kTransparent);
        dc.SetTextColor(kWhite);
        const int a = dc.GetCharWidth('a');
        const int b = dc.GetCharWidth('b');
        const int space = dc.GetCharWidth(' ');
        const int height = dc.GetTextHeight();
        const int one[] = {40};
        const int several[] = {30, 70};
        // The tab starts at the width of "a", below 40, and moves to 40. The expected values here
        // assume that one letter is narrower than the distance to the next stop.
        QCOMPARE(dc.TabbedTextOut(0, 0, "a\tb", one, 0), (vandrel::Size{40 + b, height}));
        // Stops repeat every 40 pixels from the tab origin.
        QCOMPARE(dc.TabbedTextOut(0, 0, "a\t\tb", one, 0), (vandrel::Size{80 + b, height}));
        // Stops lie at 5 + 40 = 45, 85 and so on. The extent counts from x = 10, which gives 45 -
        // 10 = 35 before the "b".
        QCOMPARE(dc.TabbedTextOut(10, 0, "a\tb", one, 5), (vandrel::Size{35 + b, height}));
        // Text starting left of the tab origin still moves to the first stop after it.
        QCOMPARE(dc.TabbedTextOut(0, 0, "\tb", one, 20), (vandrel::Size{60 + b, height}));
        QCOMPARE(dc.TabbedTextOut(0, 0, "a\tb\ta", several, 0), (vandrel::Size{70 + a, height}));
        // Past the last of several stops a tab advances like a space.
        QCOMPARE(dc.TabbedTextOut(0, 0, "a\t\t\tb", several, 0),
                 (vandrel::Size{70 + space + b, height}));
        // There is no getter for the font, so it is read by swapping another in and is put back at
        // once.
        QFont measured = dc.SetFont(QFont());
        dc.SetFont(measured);
        // The context draws text without antialiasing, and that can change glyph widths. Measuring
        // with the same strategy, and on the same image for its resolution, makes the average
        // comparable.
        measured.setStyleStrategy(QFont::NoAntialias);
        const int average = QFontMetrics(measured, &dc.image()).averageCharWidth();
        QCOMPARE(dc.TabbedTextOut(0, 0, "a\tb", {}, 0), (vandrel::Size{8 * average + b, height}));
    }

    void tabbedTextDrawsPiecesAtStops() {
        OffscreenDC dc(nullptr, 200, 30);
        dc.SetTextColor(kWhite);
        dc.SetBkColor(kRed);
        const int stops[] = {50};
        dc.TabbedTextOut(0, 0, "\tX", stops, 0);
        // Opaque mode fills the drawn pieces only, not the gap of the tab.
        QCOMPARE(CountColor(dc.image(), kRed, Rect{0, 0, 50, 30}), 0);
        QCOMPARE(CountColor(dc.image(), kWhite, Rect{0, 0, 50, 30}), 0);
        QVERIFY(CountColor(dc.image(), kWhite, Rect{50, 0, 200, 30}) > 0);
        QVERIFY(CountColor(dc.image(), kRed, Rect{50, 0, 200, 30}) > 0);
    }

    void fontSelectionChangesMeasuring() {
        OffscreenDC dc(nullptr, 10, 10);
        QFont big = QApplication::font();
        big.setPixelSize(40);
        const QFont previous = dc.SetFont(big);
        // Selecting the same font again returns the one stored by the call before, which must
        // compare equal to the font given.
        QCOMPARE(dc.SetFont(big), big);
        QVERIFY(dc.GetTextHeight() >= 40);
        dc.SetFont(previous);
        QVERIFY(dc.GetTextHeight() < 40);
    }

    void sysColorsFollowThePalette() {
        // The palette belongs to the whole application, so the old one is kept to be set again at
        // the end. Each role gets a colour of its own below, so that two mixed-up roles cannot
        // pass.
        const QPalette saved = QGuiApplication::palette();
        QPalette palette = saved;
        palette.setColor(QPalette::Button, QColor(1, 2, 3));
        palette.setColor(QPalette::Dark, QColor(4, 5, 6));
        palette.setColor(QPalette::Light, QColor(7, 8, 9));
        palette.setColor(QPalette::Highlight, QColor(10, 11, 12));
        palette.setColor(QPalette::HighlightedText, QColor(13, 14, 15));
        palette.setColor(QPalette::Base, QColor(16, 17, 18));
        palette.setColor(QPalette::Text, QColor(19, 20, 21));
        QApplication::setPalette(palette);
        QCOMPARE(vandrel::GetSysColor(SysColor::kButtonFace), RGB(1, 2, 3));
        QCOMPARE(vandrel::GetSysColor(SysColor::kButtonShadow), RGB(4, 5, 6));
        QCOMPARE(vandrel::GetSysColor(SysColor::kButtonHighlight), RGB(7, 8, 9));
        QCOMPARE(vandrel::GetSysColor(SysColor::kHighlight), RGB(10, 11, 12));
        QCOMPARE(vandrel::GetSysColor(SysColor::kHighlightText), RGB(13, 14, 15));
        QCOMPARE(vandrel::GetSysColor(SysColor::kWindow), RGB(16, 17, 18));
        QCOMPARE(vandrel::GetSysColor(SysColor::kWindowText), RGB(19, 20, 21));
        QApplication::setPalette(saved);
    }

    void drawsOnAWidgetInItsPaintEvent() {
        PaintedWidget widget;
        widget.resize(12, 10);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // grab() renders the widget again through its paint event, so the picture does not depend
        // on what the screen shows.
        const QImage shot = widget.grab().toImage();
        QCOMPARE(SolidArea(shot, kRed), (Rect{3, 2, 7, 6}));
        QCOMPARE(CountColor(shot, kBlue, Rect{0, 0, 12, 10}), 120 - 16);
        // The 12 x 10 widget seen from origin (-3, -2): 12 - 3 = 9 and 10 - 2 = 8.
        QCOMPARE(widget.clip_box, (Rect{-3, -2, 9, 8}));
        // Outside a paint event a widget context cannot begin, and says so.
        QTest::ignoreMessage(QtWarningMsg, "QWidget::paintEngine: Should no longer be called");
        QTest::ignoreMessage(QtWarningMsg,
                             "QPainter::begin: Paint device returned engine == 0, type: 1");
        DeviceContext outside(&widget);
        QVERIFY(!outside.IsValid());
    }
};

// Creates the application object that fonts, palette and widgets need, then runs the slots. The
// generated moc file has to be included after it because the Q_OBJECT class is defined in this
// source file, not in a header.
QTEST_MAIN(DeviceContextTest)
#include "device_context_test.moc"
