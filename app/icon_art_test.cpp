// The icon at the theme's sizes: the 32-pixel picture itself, and larger drawings that agree
// with it cell by cell and are sharp rather than blurred or blocky.
#include "app/icon_art.h"

#include <QtTest>
#include <set>

#include "app/app_icon.h"
#include "platform/ui/device_context.h"

class IconArtTest : public QObject {
    Q_OBJECT

  private slots:
    void thirtyTwoIsTheGridItself() {
        const QImage art = vandrel::AppIconArt(32);
        QCOMPARE(art.size(), QSize(32, 32));
        QCOMPARE(art, vandrel::AppIconImage());
    }

    void largerSizes_data() {
        QTest::addColumn<int>("size");
        for (const int size : vandrel::kAppIconThemeSizes) {
            if (size > vandrel::kAppIconSize) {
                QTest::newRow(qPrintable(QString::number(size))) << size;
            }
        }
    }

    // Sampled at the centre of each grid cell, the drawing shows the grid's colour there. Only
    // the cells where the grid draws slants and dots as steps may differ: the folded corner,
    // the arrow heads and the dotted fold.
    void largerSizes() {
        QFETCH(int, size);
        const QImage art = vandrel::AppIconArt(size);
        QCOMPARE(art.size(), QSize(size, size));
        const QImage grid = vandrel::AppIconImage();
        const double scale = static_cast<double>(size) / vandrel::kAppIconSize;

        const QRect stepped[] = {
            QRect(QPoint(11, 2), QPoint(16, 7)),    // the folded corner
            QRect(QPoint(18, 21), QPoint(24, 24)),  // the navy arrow's head
            QRect(QPoint(25, 7), QPoint(31, 10)),   // the green arrow's head
            QRect(QPoint(2, 15), QPoint(14, 15)),   // the dots
        };
        int checked = 0;
        for (int y = 0; y < vandrel::kAppIconSize; ++y) {
            for (int x = 0; x < vandrel::kAppIconSize; ++x) {
                bool soft = false;
                for (const QRect& r : stepped) {
                    soft = soft || r.contains(x, y);
                }
                if (soft) {
                    continue;
                }
                const QPoint centre(static_cast<int>((x + 0.5) * scale),
                                    static_cast<int>((y + 0.5) * scale));
                QVERIFY2(art.pixel(centre) == grid.pixel(x, y),
                         qPrintable(QString("cell %1,%2").arg(x).arg(y)));
                ++checked;
            }
        }
        QVERIFY(checked > 900);

        // Sharp: every pixel is one of the palette's colours, fully opaque, or fully
        // transparent, except along the slanted and round edges, some forty grid units in all:
        // at most twice the size in pixels. A smoothed enlargement would blend every edge.
        std::set<QRgb> palette;
        for (const auto color : vandrel::kAppIconPalette) {
            palette.insert(vandrel::ToQColor(color).rgb());
        }
        int blended = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb p = art.pixel(x, y);
                if (qAlpha(p) != 0 && !(qAlpha(p) == 255 && palette.count(p) == 1)) {
                    ++blended;
                }
            }
        }
        QVERIFY2(blended <= 2 * size,
                 qPrintable(QString("%1 of %2 pixels blended").arg(blended).arg(size * size)));

        // Not an enlargement of the grid: the arrow heads' slanted sides are drawn as lines, so
        // along the navy head's left side some pixels are blended.
        int blended_on_head = 0;
        for (int y = static_cast<int>(21 * scale); y < static_cast<int>(25 * scale); ++y) {
            for (int x = static_cast<int>(18 * scale); x < static_cast<int>(25 * scale); ++x) {
                const int alpha = qAlpha(art.pixel(x, y));
                blended_on_head += alpha != 0 && alpha != 255 ? 1 : 0;
            }
        }
        QVERIFY(blended_on_head > 0);
    }
};

QTEST_APPLESS_MAIN(IconArtTest)
#include "icon_art_test.moc"
