#include "app/icon_art.h"

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <cmath>
#include <initializer_list>

#include "app/app_icon.h"
#include "platform/colors.h"
#include "platform/ui/device_context.h"

namespace vandrel {

namespace {

// The design, in the units of the 32-pixel grid: a shape at x = 3 covers grid column 3.
struct Box {
    double left, top, right, bottom;
    ColorIndex color;
};

// Paints the design scaled by `scale` (pixels per grid unit).
class ArtPainter {
  public:
    ArtPainter(QImage* image, double scale) : painter_(image), scale_(scale) {
        painter_.setRenderHint(QPainter::Antialiasing);
        painter_.setPen(Qt::NoPen);
    }

    // A rectangle with each edge moved to the nearest whole pixel, so that it stays sharp and
    // shapes that touch in the design touch in the picture.
    void Fill(const Box& box) {
        const int left = Snap(box.left);
        const int top = Snap(box.top);
        painter_.fillRect(QRect(left, top, Snap(box.right) - left, Snap(box.bottom) - top),
                          Color(box.color));
    }

    // A polygon; only its slanted sides are smoothed.
    void Fill(std::initializer_list<QPointF> corners, ColorIndex color) {
        QPolygonF polygon;
        for (const QPointF& p : corners) {
            // Corners on whole pixels keep the level and upright sides sharp.
            polygon << QPointF(Snap(p.x()), Snap(p.y()));
        }
        painter_.setBrush(Color(color));
        painter_.drawPolygon(polygon);
    }

    // A round dot; at small scales a snapped square, since a circle of two or three pixels
    // would only be a blur.
    void Dot(QPointF centre, double radius, ColorIndex color) {
        if (scale_ < 3) {
            Fill({centre.x() - radius, centre.y() - radius, centre.x() + radius,
                  centre.y() + radius, color});
            return;
        }
        painter_.setBrush(Color(color));
        painter_.drawEllipse(centre * scale_, radius * scale_, radius * scale_);
    }

  private:
    int Snap(double units) const { return static_cast<int>(std::lround(units * scale_)); }
    static QColor Color(ColorIndex index) { return ToQColor(kAppIconPalette[index]); }

    QPainter painter_;
    double scale_;
};

void DrawDesign(ArtPainter& art) {
    // The page: a black sheet with its top right corner cut off, white inside, and the folded
    // corner in silver.
    art.Fill({{1, 2}, {12, 2}, {17, 7}, {17, 30}, {1, 30}}, Black);
    art.Fill({2, 7, 16, 29, White});
    art.Fill({2, 3, 11, 7, White});
    art.Fill({{12, 3.4}, {12, 6}, {14.6, 6}}, Silver);

    // Lines growing towards the fold, the row of dots, and the same lines mirrored below it.
    for (int i = 0; i < 4; ++i) {
        const double length = 5 + 2 * i;
        art.Fill({3, 6.0 + 2 * i, 3 + length, 7.0 + 2 * i, Blue});
        art.Fill({3, 24.0 - 2 * i, 3 + length, 25.0 - 2 * i, Red});
    }
    for (int i = 0; i < 6; ++i) {
        art.Dot({3.5 + 2 * i, 15.5}, 0.5, Gray);
    }

    // The two arrows: navy pointing down, green pointing up.
    art.Fill({20, 3, 23, 21, Navy});
    art.Fill({{18, 21}, {25, 21}, {21.5, 25}}, Navy);
    art.Fill({27, 11, 30, 29, Green});
    art.Fill({{25, 11}, {32, 11}, {28.5, 7}}, Green);
}

}  // namespace

QImage AppIconArt(int size) {
    if (size <= kAppIconSize) {
        return AppIconImage();
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        ArtPainter art(&image, static_cast<double>(size) / kAppIconSize);
        DrawDesign(art);
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace vandrel
