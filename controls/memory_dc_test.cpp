/*
 * Checks the buffered drawing context against small off-screen targets by comparing pixels. Most
 * tests paint the target, draw through a CMemoryDC in an inner block, and inspect the target after
 * the block, because the closing brace runs the destructor that does the copy. Checks on the
 * buffer itself therefore sit inside the block.
 */
#include "controls/memory_dc.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include "platform/ui/ui_test_support.h"

using vandrel::CMemoryDC;
using vandrel::COLORREF;
using vandrel::OffscreenDC;
using vandrel::Rect;
using vandrel::RGB;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

using vandrel::testing::PixelAt;

// Checks that every pixel of `image` inside `inside` has `in` and every other pixel `out`.
bool Partitioned(const QImage& image, const Rect& inside, COLORREF in, COLORREF out) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const COLORREF expected = inside.Contains({x, y}) ? in : out;
            // Stops at the first mismatch, so a failure logs one pixel rather than hundreds.
            if (PixelAt(image, x, y) != expected) {
                qWarning("pixel (%d,%d) differs", x, y);
                return false;
            }
        }
    }
    return true;
}

}  // namespace

class MemoryDCTest : public QObject {
    Q_OBJECT

  private slots:
    void drawingReachesTheTargetOnlyThroughTheFinalCopy() {
        OffscreenDC target(nullptr, 16, 12);
        target.FillSolidRect(Rect{0, 0, 16, 12}, kBlue);
        {
            CMemoryDC memory(&target, Rect{2, 3, 10, 9});
            QCOMPARE(memory.GetArea(), (Rect{2, 3, 10, 9}));
            // Right and bottom are exclusive: 10 - 2 gives 8 columns and 9 - 3 gives 6 rows.
            QCOMPARE(memory.image().size(), QSize(8, 6));
            memory.FillSolidRect(Rect{2, 3, 6, 9}, kRed);  // the left half of the area
            // Blue is expected on both sides, so the entire target must be untouched although the
            // buffer already holds red.
            QVERIFY(Partitioned(target.image(), Rect{}, kBlue, kBlue));
        }
        // The whole area is copied, the undrawn right half included (the image starts black).
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 16; ++x) {
                COLORREF expected = kBlue;
                // The two halves meet at x = 6: columns 2 to 5 are red and columns 6 to 9 are
                // black.
                if (Rect{2, 3, 6, 9}.Contains({x, y})) {
                    expected = kRed;
                } else if (Rect{6, 3, 10, 9}.Contains({x, y})) {
                    expected = kBlack;
                }
                QCOMPARE(PixelAt(target.image(), x, y), expected);
            }
        }
    }

    void onlyTheGivenRectangleIsBuffered() {
        OffscreenDC target(nullptr, 20, 20);
        target.FillSolidRect(Rect{0, 0, 20, 20}, kBlue);
        {
            CMemoryDC memory(&target, Rect{4, 5, 12, 13});
            // Drawing outside the area falls outside the image and is lost.
            memory.FillSolidRect(Rect{0, 0, 20, 20}, kRed);
            QCOMPARE(memory.GetClipBox(), (Rect{4, 5, 12, 13}));
        }
        QVERIFY(Partitioned(target.image(), Rect{4, 5, 12, 13}, kRed, kBlue));
    }

    void emptyRectangleBuffersTheTargetClipBox() {
        OffscreenDC target(nullptr, 20, 20);
        target.FillSolidRect(Rect{0, 0, 20, 20}, kBlue);
        // QRect takes a width and height while Rect takes right and bottom, so (3, 2, 6, 5) here
        // is Rect (3, 2, 9, 7) below.
        target.painter()->setClipRect(QRect(3, 2, 6, 5));
        {
            CMemoryDC memory(&target, Rect{0, 0, 0, 0});
            QCOMPARE(memory.GetArea(), (Rect{3, 2, 9, 7}));
            QCOMPARE(memory.image().size(), QSize(6, 5));
            memory.FillSolidRect(Rect{0, 0, 20, 20}, kRed);
        }
        QVERIFY(Partitioned(target.image(), Rect{3, 2, 9, 7}, kRed, kBlue));

        // Only (0, 0, 0, 0) means "the clip box"; another empty rectangle buffers nothing.
        {
            CMemoryDC memory(&target, Rect{5, 5, 5, 9});
            QCOMPARE(memory.GetArea(), (Rect{5, 5, 5, 9}));
            QVERIFY(!memory.IsValid());
            // Black appears nowhere on the target at this point, so any pixel that got through
            // would fail the next check.
            memory.FillSolidRect(Rect{0, 0, 20, 20}, kBlack);
        }
        QVERIFY(Partitioned(target.image(), Rect{3, 2, 9, 7}, kRed, kBlue));
    }

    void followsTheTargetsCoordinates() {
        OffscreenDC target(nullptr, 10, 10);
        target.SetWindowOrg(10, 20);  // logical (10,20) is pixel (0,0)
        {
            // Subtracting the origin (10, 20) gives the pixels checked below: 12 - 10 = 2, 23 - 20
            // = 3, 15 - 10 = 5 and 25 - 20 = 5.
            CMemoryDC memory(&target, Rect{12, 23, 15, 25});
            memory.FillSolidRect(Rect{12, 23, 15, 25}, kRed);
        }
        // The target was not filled first, so its surroundings are the black of a new image.
        QVERIFY(Partitioned(target.image(), Rect{2, 3, 5, 5}, kRed, kBlack));
        {
            CMemoryDC memory(&target, Rect{});
            // The clip box comes back in logical coordinates, so the 10 by 10 surface starts at
            // (10, 20) and not at (0, 0).
            QCOMPARE(memory.GetArea(), (Rect{10, 20, 20, 30}));
        }
    }

    void invalidTargetCopiesNothing() {
        OffscreenDC target(nullptr, 0, 0);
        // Declared after the target, so it is destroyed first and its destructor still has a live
        // target.
        CMemoryDC memory(&target, Rect{0, 0, 5, 5});
        QVERIFY(!memory.IsValid());
        memory.FillSolidRect(Rect{0, 0, 5, 5}, kRed);
    }
};

QTEST_MAIN(MemoryDCTest)
#include "memory_dc_test.moc"
