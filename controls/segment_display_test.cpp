#include "controls/segment_display.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <QtTest>

#include "controls/memory_dc.h"
#include "controls/segment_painter.h"
#include "platform/ui/device_context.h"
#include "platform/ui/ui_test_support.h"

using vandrel::CMemoryDC;
using vandrel::COLORREF;
using vandrel::CSegmentDisplay;
using vandrel::RGB;
using vandrel::SegmentMetrics;

namespace {

constexpr COLORREF kLit = RGB(100, 255, 100);
constexpr COLORREF kGhost = RGB(33, 85, 33);

using vandrel::testing::PixelAt;
using vandrel::testing::SamePicture;

// The picture the display must show: `text` drawn by the segment painter with `metrics`.
QImage Reference(int width, int height, std::string_view text, SegmentMetrics metrics, bool strip) {
    // The colours stay at the painter's defaults, so a match also shows that the display's own
    // colours give the same picture as those defaults.
    vandrel::OffscreenDC dc(nullptr, width, height);
    vandrel::SegmentDisplayLook look;
    look.ShowBevelStrip = strip;
    vandrel::PaintSegmentDisplay(dc, vandrel::Rect{0, 0, width, height}, text, metrics, look);
    // The copy owns its pixels, so it outlives `dc`, which goes on return.
    return dc.image().copy();
}

// How often each stroke thickness occurs among the drawn pixels of `image` (every pixel that
// is not `background`): a pixel's stroke is as thick as the shorter of the two runs of drawn
// pixels through it, the one across and the one along. Strokes that stay apart keep every
// pixel's count to its own stroke.
std::map<int, int> StrokeThicknesses(const QImage& image, COLORREF background) {
    const int w = image.width();
    const int h = image.height();
    std::vector<int> across(static_cast<std::size_t>(w) * h, 0);
    std::vector<int> along(across.size(), 0);
    auto drawn = [&](int x, int y) { return PixelAt(image, x, y) != background; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w;) {
            int end = x;
            while (end < w && drawn(end, y)) {
                ++end;
            }
            for (int i = x; i < end; ++i) {
                along[static_cast<std::size_t>(y) * w + i] = end - x;
            }
            x = end == x ? x + 1 : end;
        }
    }
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h;) {
            int end = y;
            while (end < h && drawn(x, end)) {
                ++end;
            }
            for (int i = y; i < end; ++i) {
                across[static_cast<std::size_t>(i) * w + x] = end - y;
            }
            y = end == y ? y + 1 : end;
        }
    }
    std::map<int, int> counts;
    for (std::size_t i = 0; i < across.size(); ++i) {
        if (across[i] > 0) {
            ++counts[std::min(across[i], along[i])];
        }
    }
    return counts;
}

// The rows of `image` that hold a pixel of `color` in columns x0..x1 (device pixels).
std::vector<int> RowsWith(const QImage& image, int x0, int x1, COLORREF color) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (PixelAt(image, x, y) == color) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

// The digit sizes expected at height 30: length 10 without the strip, and 7 with it, since the
// strip takes height from the digits.
constexpr SegmentMetrics kT1L10{1, 10, 1};
constexpr SegmentMetrics kT1L7{1, 7, 1};

// A display as a window of its own, shown so that it paints.
struct Fixture {
    // The strip setting is made before the first paint, which fixes the digit size.
    Fixture(int width, int height, bool strip) {
        display = std::make_unique<CSegmentDisplay>();
        widget = display.get();
        widget->resize(width, height);
        display->ShowBevelStrip = strip;
        widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(widget));
    }
    // Grabbing renders the widget there and then, so a shot shows the current state even when an
    // update is still pending.
    QImage Shot() const { return widget->grab().toImage(); }

    // Follows Qt's rule for the held buttons: a press event already includes its own button, and a
    // release event no longer does. The event is delivered directly and handled before the call
    // returns, so a test can check the value straight away.
    void Mouse(QEvent::Type type, Qt::MouseButton button, int x, int y) {
        if (type == QEvent::MouseButtonPress) {
            held |= button;
        } else if (type == QEvent::MouseButtonRelease) {
            held &= ~Qt::MouseButtons(button);
        }
        const QPointF local(x, y);
        QMouseEvent event(type, local, widget->mapToGlobal(local), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
    void Press(Qt::MouseButton b, int x, int y = 5) { Mouse(QEvent::MouseButtonPress, b, x, y); }
    void Release(Qt::MouseButton b, int x, int y = 5) {
        Mouse(QEvent::MouseButtonRelease, b, x, y);
    }
    void Move(int x, int y = 5) { Mouse(QEvent::MouseMove, Qt::NoButton, x, y); }

    std::unique_ptr<CSegmentDisplay> display;
    QWidget* widget = nullptr;
    Qt::MouseButtons held;
};

// Mouse input as a compact script: "L+x" press left at x, "L-x" release left at x, "R+x",
// "R-x" likewise for the right button, "Mx" move to x, "Mx,y" move to (x, y).
void Play(Fixture& f, const QStringList& script) {
    for (const QString& step : script) {
        if (step.startsWith('M')) {
            const QStringList xy = step.mid(1).split(',');
            f.Move(xy[0].toInt(), xy.size() > 1 ? xy[1].toInt() : 5);
            continue;
        }
        const Qt::MouseButton button = step[0] == 'L' ? Qt::LeftButton : Qt::RightButton;
        // The character after the letter marks press or release and is not a sign: "L-150" is a
        // left release at x = 150.
        const int x = step.mid(2).toInt();
        if (step[1] == '+') {
            f.Press(button, x);
        } else {
            f.Release(button, x);
        }
    }
}

}  // namespace

class SegmentDisplayTest : public QObject {
    Q_OBJECT

  private slots:
    void startsWithZeroAndTheStrip() {
        Fixture f(40, 30, true);
        QCOMPARE(f.display->GetText(), std::string("0"));
        // Height 30 with the strip: t = 1, L = 7, the strip on rows 20 to 29.
        QVERIFY(SamePicture(f.Shot(), Reference(40, 30, "0", kT1L7, true)));
        const COLORREF face = vandrel::GetSysColor(vandrel::SysColor::kButtonFace);
        QCOMPARE(PixelAt(f.Shot(), 20, 25), face);
        QVERIFY(PixelAt(f.Shot(), 20, 19) != face);
    }

    void showsTheElapsedTimeText() {
        Fixture f(130, 30, false);
        f.display->SetText("00:00.000");
        const QImage shot = f.Shot();
        QVERIFY(SamePicture(shot, Reference(130, 30, "00:00.000", kT1L10, false)));
        // The lit point stroke over its ghost 8, and the first cell's top stroke.
        for (int x = 66; x <= 69; ++x) {
            QCOMPARE(PixelAt(shot, x, 24), kLit);
        }
        QCOMPARE(PixelAt(shot, 70, 24), kGhost);
        QCOMPARE(PixelAt(shot, 2, 1), kLit);
        QCOMPARE(PixelAt(shot, 10, 1), kLit);
        QCOMPARE(PixelAt(shot, 11, 12), kLit);
        QCOMPARE(PixelAt(shot, 1, 23), kLit);
    }

    void trailingLineFeedAddsAGhostCell() {
        Fixture f(140, 30, false);
        // The text has 9 characters and the line feed makes a tenth cell; the window is wider than
        // in the previous test to leave room for it.
        f.display->SetText("00:00.000\n");
        const QImage shot = f.Shot();
        QVERIFY(SamePicture(shot, Reference(140, 30, "00:00.000\n", kT1L10, false)));
        QCOMPARE(PixelAt(shot, 122, 1), kGhost);
        QCOMPARE(PixelAt(shot, 122, 13), kGhost);
    }

    void padWidthPutsGhostCellsInFront() {
        Fixture f(80, 30, false);
        f.display->PadWidth = 4;
        f.display->SetText("7");
        // Four cells less one character gives three spaces in front.
        QVERIFY(SamePicture(f.Shot(), Reference(80, 30, "   7", kT1L10, false)));
        f.display->SetText("12345");
        // Five characters already exceed the width of 4, so nothing is added and nothing is cut
        // off.
        QVERIFY(SamePicture(f.Shot(), Reference(80, 30, "12345", kT1L10, false)));
        // A width of 50 would need 49 spaces for one character, but the padding stops at 40.
        f.display->PadWidth = 50;
        f.display->SetText("1");
        QVERIFY(
            SamePicture(f.Shot(), Reference(80, 30, std::string(40, ' ') + "1", kT1L10, false)));
    }

    void metricsStayAfterResizeAndStripChange() {
        Fixture f(130, 30, false);
        f.display->SetText("8");
        QVERIFY(SamePicture(f.Shot(), Reference(130, 30, "8", kT1L10, false)));
        f.widget->resize(130, 100);
        f.display->ShowBevelStrip = true;
        // A first paint at this size would take t = 5, L = 30; the digits keep t = 1, L = 10.
        QVERIFY(SamePicture(f.Shot(), Reference(130, 100, "8", kT1L10, true)));
    }

    void setValueReplacesTheText() {
        Fixture f(60, 30, false);
        f.display->SetText("00:00.000");
        f.display->SetValue(7);
        QCOMPARE(f.display->GetText(), std::string("007"));
        QVERIFY(SamePicture(f.Shot(), Reference(60, 30, "007", kT1L10, false)));
        f.display->SetValue(1234);
        QCOMPARE(f.display->GetText(), std::string("1234"));
        f.display->SetValue(-5);
        // The precision counts digits without the sign, so -5 becomes four characters.
        QCOMPARE(f.display->GetText(), std::string("-005"));
        // SetValue changes the text alone, so the number the mouse adjusts is still at its start.
        QCOMPARE(f.display->GetValue(), 0.0f);
    }

    // Each row gives a script, the Value it must leave and the text shown, which is Value
    // truncated to a whole number. Each row starts from a new display with Value 0.
    void mouseAdjustsTheValue_data() {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("right click from 0") << QStringList{"R+10", "R-10"} << 1.0f << "001";
        // The step to -1 is clamped back to 0, yet the text still changes from "0" to "000".
        QTest::newRow("left click keeps 0") << QStringList{"L+10", "L-10"} << 0.0f << "000";
        // The drag of 150 stops at 100. Its release does not step, because the last move was not
        // 0, and the right click's 101 is clamped to 100 again.
        QTest::newRow("right click at 100")
            << QStringList{"L+0", "M150", "L-150", "R+3", "R-3"} << 100.0f << "100";
        // 150 pixels at a hundredth each make 1.5, shown as "001".
        QTest::newRow("right drag of 150") << QStringList{"R+0", "M150", "R-150"} << 1.5f << "001";
        QTest::newRow("right drag of 250") << QStringList{"R+0", "M250", "R-250"} << 2.5f << "002";
        // The first drag sets 40; the second moves from 50 to 45 and takes off 5.
        QTest::newRow("left drag 5 left from 40")
            << QStringList{"L+0", "M40", "L-40", "L+50", "M45", "L-45"} << 35.0f << "035";
        // The second move changes only y, so the horizontal delta is 0 and the release lowers 40
        // to 39.
        QTest::newRow("vertical last move steps")
            << QStringList{"L+10", "M50", "M50,20", "L-50"} << 39.0f << "039";
        // A move of 0 pixels leaves the value alone but still rewrites the text. The script ends
        // with the button held, so no step follows.
        QTest::newRow("still drag shows without stepping")
            << QStringList{"R+10", "M10"} << 0.0f << "000";
        // The release handler does not ask whether a press came first; with a delta of 0 it steps.
        QTest::newRow("release pressed elsewhere steps") << QStringList{"R-5"} << 1.0f << "001";
        QTest::newRow("both buttons follow the left rule")
            << QStringList{"R+0", "L+0", "M10"} << 10.0f << "010";
        // The value is clamped at 0, but the delta is still -50, so the release does not step.
        QTest::newRow("drag below the minimum clamps")
            << QStringList{"L+50", "M0", "L-0"} << 0.0f << "000";
        // With both button flags cleared, the move to 90 is ignored.
        QTest::newRow("moves after the release change nothing")
            << QStringList{"L+0", "M20", "L-20", "M90"} << 20.0f << "020";
    }
    void mouseAdjustsTheValue() {
        QFETCH(QStringList, script);
        QFETCH(float, value);
        QFETCH(QString, shown);
        Fixture f(60, 30, false);
        Play(f, script);
        // The right button's hundredths are rounded to single precision, so the value is compared
        // with a tolerance.
        QVERIFY(std::fabs(f.display->GetValue() - value) < 1e-4f);
        QCOMPARE(QString::fromStdString(f.display->GetText()), shown);
        QVERIFY(SamePicture(f.Shot(), Reference(60, 30, shown.toStdString(), kT1L10, false)));
    }

    void manySmallRightMovesAddUp() {
        Fixture f(60, 30, false);
        f.Press(Qt::RightButton, 0);
        // One pixel at a time, the value is rounded to single precision 250 times, hence the wider
        // tolerance below. The last delta is 1, so the release adds no step.
        for (int x = 1; x <= 250; ++x) {
            f.Move(x);
        }
        f.Release(Qt::RightButton, 250);
        QVERIFY(std::fabs(f.display->GetValue() - 2.5f) < 0.01f);
        QCOMPARE(f.display->GetText(), std::string("002"));
        QVERIFY(SamePicture(f.Shot(), Reference(60, 30, "002", kT1L10, false)));
    }

    // Mouse input as a person makes it, through the window: a drag that leaves the display
    // keeps reaching it until the release (the press grabs the mouse for the display), and
    // a host that makes the display transparent for the mouse gives it none.
    // On a scaled surface every stroke has one thickness in device pixels, whatever the
    // ratio and wherever the cell lies: t logical pixels become floor(t * ratio) device pixels,
    // and the colon's two dots are equal.
    void strokesAreEvenAtEveryScale_data() {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("thickness");  // t
        for (double ratio : {1.0, 1.25, 1.5, 2.0, 3.0}) {
            for (int t : {1, 2, 3}) {
                QTest::addRow("ratio %g, t %d", ratio, t) << ratio << t;
            }
        }
    }
    void strokesAreEvenAtEveryScale() {
        QFETCH(double, ratio);
        QFETCH(int, thickness);
        const SegmentMetrics metrics{thickness, 6 * thickness + 4, thickness};
        const std::string text = "18:05.-9";
        const int width = SegmentCellPositions(text, metrics).back() + 6 * thickness + 20;
        const int height = 2 * metrics.SegmentLength + 6 * thickness;
        QImage target(static_cast<int>(std::ceil(width * ratio)),
                      static_cast<int>(std::ceil(height * ratio)), QImage::Format_RGB32);
        target.setDevicePixelRatio(ratio);
        target.fill(Qt::white);
        {
            vandrel::DeviceContext dc(&target);
            // At a fractional ratio most cells start between device pixels.
            CMemoryDC memory(&dc, vandrel::Rect{0, 0, width, height});
            vandrel::SegmentDisplayLook look;
            look.ShowBevelStrip = false;
            vandrel::PaintSegmentDisplay(memory, vandrel::Rect{0, 0, width, height}, text, metrics,
                                         look);
        }
        const int expected = std::max(1, static_cast<int>(std::floor(thickness * ratio + 1e-9)));
        const std::map<int, int> counts = StrokeThicknesses(target, RGB(0, 0, 0));
        QVERIFY2(counts.size() == 1 && counts.begin()->first == expected,
                 qPrintable(QString("thicknesses %1 (expected only %2)")
                                .arg([&] {
                                    QStringList list;
                                    for (const auto& [t, n] : counts) {
                                        list << QString("%1 px x%2").arg(t).arg(n);
                                    }
                                    return list.join(", ");
                                }())
                                .arg(expected)));
        // The colon's cell: both dots the same rows high, the lit colour on black.
        const int colon = SegmentCellPositions(text, metrics)[2];
        const int x0 = static_cast<int>(std::ceil((colon + 4 * thickness) * ratio));
        // The dots end where the painter ends them, in whole logical pixels.
        const int dot_end = colon + metrics.SegmentLength / 2 + 2 * thickness;
        const int x1 = static_cast<int>(dot_end * ratio);
        const std::vector<int> rows = RowsWith(target, x0, x1, kLit);
        QCOMPARE(static_cast<int>(rows.size()), 2 * expected);
        QCOMPARE(rows[expected] - rows[0] >= expected, true);
    }

    // The display as a widget on the screen it is shown on, at that screen's scale (the CTest
    // runs this once more with QT_SCALE_FACTOR 1.5 and 2): strokes even in the grabbed pixels.
    void strokesAreEvenOnTheScreen() {
        Fixture f(130, 30, false);
        f.display->SetText("00:00.000");
        const QImage shot = f.Shot();
        const qreal ratio = shot.devicePixelRatio();
        QCOMPARE(shot.width(), static_cast<int>(std::ceil(130 * ratio)));
        const int expected = std::max(1, static_cast<int>(std::floor(ratio + 1e-9)));  // t = 1
        const std::map<int, int> counts = StrokeThicknesses(shot, RGB(0, 0, 0));
        QCOMPARE(static_cast<int>(counts.size()), 1);
        QCOMPARE(counts.begin()->first, expected);
    }

    // Mouse input as a person makes it, through the window: a drag that leaves the display
    // keeps reaching it until the release (the press grabs the mouse for the display), and
    // a host that makes the display transparent for the mouse gives it none.
    void aDragKeepsTheDisplayUntilRelease() {
        // Declared before its child, so the display is destroyed first and leaves the window's
        // child list before the window deletes what remains there.
        QWidget window;
        window.resize(300, 50);
        CSegmentDisplay display(&window);
        display.setGeometry(100, 10, 60, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // In window coordinates; the display starts at (100, 10), so this is its own point (5,
        // 15).
        const QPoint over(105, 25);
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, over);
        // This is x = 90 in a display 60 wide. The events go to the window, so only the grab made
        // by the press brings this move to the display, which counts all 85 pixels.
        QTest::mouseMove(window.windowHandle(), over + QPoint(85, 0));  // past the right edge
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                            over + QPoint(85, 0));
        QCOMPARE(display.GetText(), std::string("085"));

        display.setAttribute(Qt::WA_TransparentForMouseEvents);
        // The transparent display is passed over, so this click must not step the value.
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, Qt::NoModifier, over);
        QCOMPARE(display.GetText(), std::string("085"));
        display.setAttribute(Qt::WA_TransparentForMouseEvents, false);
        QTest::mouseClick(window.windowHandle(), Qt::RightButton, Qt::NoModifier, over);
        // The same click steps 85 to 86 once the display takes mouse input again, which shows that
        // the attribute alone held back the earlier one.
        QCOMPARE(display.GetText(), std::string("086"));
    }
};

QTEST_MAIN(SegmentDisplayTest)
#include "segment_display_test.moc"
