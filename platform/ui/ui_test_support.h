// Helpers shared by the Qt tests: reading pixels of rendered pictures and widgets, and catching
// the URLs the code under test hands to the desktop. Only Qt Test programs include this header
// (the Qt test helper adds it to each of them, so that its QObject class gets its meta-object).
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QWidget>
#include <QtGlobal>

#include "platform/colors.h"

namespace vandrel::testing {

// The colour of the pixel at (x, y) of `image`.
inline COLORREF PixelAt(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return RGB(c.red(), c.green(), c.blue());
}

// Whether two pictures are equal pixel by pixel; names the first difference when they are not.
inline bool SamePicture(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size()) {
        qWarning("size %dx%d, expected %dx%d", actual.width(), actual.height(), expected.width(),
                 expected.height());
        return false;
    }
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (PixelAt(actual, x, y) != PixelAt(expected, x, y)) {
                qWarning("pixel (%d,%d): %06x, expected %06x", x, y, PixelAt(actual, x, y),
                         PixelAt(expected, x, y));
                return false;
            }
        }
    }
    return true;
}

// Whether the rendered widget shows any pixel of exactly `color`.
inline bool Shows(QWidget* w, COLORREF color) {
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb wanted = qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == wanted) {
                return true;
            }
        }
    }
    return false;
}

// Stands in for the desktop as a URL handler (QDesktopServices::setUrlHandler with "open"):
// records every URL it is asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT

  public:
    QList<QUrl> seen;

  public slots:
    void open(const QUrl& url) { seen.append(url); }
};

}  // namespace vandrel::testing
