#include "platform/ui/device_context.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QTransform>

namespace vandrel {

QColor ToQColor(COLORREF color) {
    return QColor(static_cast<int>(GetRValue(color)), static_cast<int>(GetGValue(color)),
                  static_cast<int>(GetBValue(color)));
}

COLORREF FromQColor(const QColor& color) {
    return RGB(static_cast<unsigned>(color.red()), static_cast<unsigned>(color.green()),
               static_cast<unsigned>(color.blue()));
}

namespace {

QRect ToQRect(const Rect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

Rect FromQRect(const QRect& r) {
    if (r.isEmpty()) {
        // An empty QRect may have a negative width or a stray position; it becomes the default
        // Rect.
        return Rect{};
    }
    // QRect::right() is the last column inside, whereas Rect's right edge lies one past it, so the
    // edges come from the width and height: left 10 and width 5 give right 15, not 14.
    return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Each byte is one Latin-1 character.
QString ToQString(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Formats a painter can draw on; anything else falls back to 32-bit RGB.
bool IsPaintableFormat(QImage::Format format) {
    switch (format) {
        case QImage::Format_Invalid:
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
        case QImage::Format_Indexed8:
        case QImage::Format_Alpha8:
        case QImage::Format_Grayscale8:
        case QImage::Format_Grayscale16:
            return false;
        default:
            return true;
    }
}

}  // namespace

COLORREF GetSysColor(SysColor which) {
    if (QGuiApplication::instance() == nullptr) {
        switch (which) {
            case SysColor::kButtonFace:
                return RGB(192, 192, 192);
            case SysColor::kButtonShadow:
                return RGB(128, 128, 128);
            case SysColor::kButtonHighlight:
                return RGB(255, 255, 255);
            case SysColor::kHighlight:
                return RGB(0, 0, 128);
            // Each colour keeps its own case: several share the classic scheme's white.
            case SysColor::kHighlightText:  // NOLINT(bugprone-branch-clone): white like kWindow
                return RGB(255, 255, 255);
            case SysColor::kWindow:
                return RGB(255, 255, 255);
            case SysColor::kWindowText:
                return RGB(0, 0, 0);
        }
        return RGB(0, 0, 0);
    }
    const QPalette palette = QGuiApplication::palette();
    switch (which) {
        case SysColor::kButtonFace:
            return FromQColor(palette.color(QPalette::Button));
        case SysColor::kButtonShadow:
            return FromQColor(palette.color(QPalette::Dark));
        case SysColor::kButtonHighlight:
            return FromQColor(palette.color(QPalette::Light));
        case SysColor::kHighlight:
            return FromQColor(palette.color(QPalette::Highlight));
        case SysColor::kHighlightText:
            return FromQColor(palette.color(QPalette::HighlightedText));
        case SysColor::kWindow:
            return FromQColor(palette.color(QPalette::Base));
        case SysColor::kWindowText:
            return FromQColor(palette.color(QPalette::Text));
    }
    return RGB(0, 0, 0);
}

struct DeviceContext::State {
    QPainter* painter = nullptr;      // the painter drawn through; null when invalid
    std::unique_ptr<QPainter> owned;  // set when this context began the painter itself
    bool external = false;            // the painter is someone else's, its state saved
    QTransform base;                  // the painter's world transform on entry
    COLORREF text_color = RGB(0, 0, 0);
    COLORREF bk_color = RGB(255, 255, 255);
    BkMode bk_mode = BkMode::kOpaque;
    QFont font;
    Pen pen;
    Point position;
    Point origin;

    bool Active() const { return painter != nullptr && painter->isActive(); }

    // Device pixels per logical pixel of the surface drawn on (1 on a plain image).
    qreal Ratio() const { return painter->device()->devicePixelRatioF(); }

    // Where the logical point `p` lands, in device pixels.
    QPointF ToDevice(QPointF p) const { return painter->worldTransform().map(p) * Ratio(); }

    // `logical` pixels as whole device pixels: rounded down, so that a stroke never reaches
    // into what the next logical pixel covers, and at least one.
    int DevicePixels(int logical) const {
        return std::max(1, static_cast<int>(std::floor(logical * Ratio() + 1e-9)));
    }

    // Fills `rect`, given in device pixels.
    void FillDevice(const QRect& rect, COLORREF color) {
        if (rect.isEmpty()) {
            return;
        }
        // The painter scales logical coordinates by the ratio itself; this undoes it.
        const qreal ratio = Ratio();
        painter->save();
        painter->setWorldTransform(QTransform::fromScale(1.0 / ratio, 1.0 / ratio));
        painter->fillRect(QRectF(rect), ToQColor(color));
        painter->restore();
    }

    // Fills the logical rectangle `rect` as a stroke: its corner is rounded to the nearest
    // device pixel and its width and height, each on its own, made whole device pixels
    // (DevicePixels), so that strokes of one logical size come out of one device size wherever
    // they lie, and strokes apart in logical pixels stay apart. At a ratio of 1 this is the
    // plain fill.
    void FillStroke(const QRect& rect, COLORREF color) {
        if (Ratio() == 1.0) {
            Fill(rect, color);
            return;
        }
        if (rect.isEmpty()) {
            return;
        }
        const QPoint corner = ToDevice(QPointF(rect.topLeft())).toPoint();
        FillDevice(QRect(corner, QSize(DevicePixels(rect.width()), DevicePixels(rect.height()))),
                   color);
    }

    // Puts the painter in the exact-pixel mode every operation relies on.
    void Prepare() {
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setRenderHint(QPainter::TextAntialiasing, false);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        // The painter's own font becomes the selected one, so a font is to be selected after the
        // painter is attached.
        font = painter->font();
        ApplyOrigin();
    }

    void ApplyOrigin() {
        // Qt applies the left factor first: a point is shifted by the origin, then mapped by the
        // transform found on entry. With origin (10, 0), logical x 15 becomes 5 before base.
        // Building on base each time keeps repeated origin changes from adding up.
        painter->setWorldTransform(QTransform::fromTranslate(-origin.x, -origin.y) * base);
    }

    // The selected font as it is drawn and measured: without antialiasing, so that glyph pixels
    // have exactly the text colour.
    QFont DrawingFont() const {
        QFont drawn = font;
        drawn.setStyleStrategy(
            static_cast<QFont::StyleStrategy>(drawn.styleStrategy() | QFont::NoAntialias));
        return drawn;
    }

    // Passing the device makes the measurements follow its resolution rather than the screen's.
    QFontMetrics Metrics() const { return QFontMetrics(DrawingFont(), painter->device()); }

    // The rectangle of the whole device in logical coordinates. An image or pixmap reports
    // its size in device pixels, a widget in logical ones.
    QRect DeviceRectLogical() const {
        const QPaintDevice* device = painter->device();
        QRectF device_rect(0, 0, device->width(), device->height());
        const int type = device->devType();
        if (type == QInternal::Image || type == QInternal::Pixmap) {
            device_rect.setSize(device_rect.size() / Ratio());
        }
        return painter->worldTransform().inverted().mapRect(device_rect).toAlignedRect();
    }

    void Fill(const QRect& rect, COLORREF color) {
        if (!rect.isEmpty()) {
            painter->fillRect(rect, ToQColor(color));
        }
    }

    // Draws one run of text without tabs with its top left at (x, y); in opaque mode its cell
    // is filled with the background colour first. Returns the advance.
    int DrawRun(int x, int y, const QString& run) {
        const QFontMetrics metrics = Metrics();
        const int advance = metrics.horizontalAdvance(run);
        if (bk_mode == BkMode::kOpaque) {
            Fill(QRect(x, y, advance, metrics.height()), bk_color);
        }
        if (!run.isEmpty()) {
            painter->setFont(DrawingFont());
            painter->setPen(QPen(ToQColor(text_color)));
            painter->drawText(QPoint(x, y + metrics.ascent()), run);
        }
        return advance;
    }
};

// The other constructors delegate here, so state_ exists before they use it.
DeviceContext::DeviceContext() : state_(std::make_unique<State>()) {}

// A failed Begin is not reported from here; IsValid tells the caller.
DeviceContext::DeviceContext(QPaintDevice* device) : DeviceContext() {
    Begin(device);
}

DeviceContext::DeviceContext(QPainter* painter) : DeviceContext() {
    if (painter == nullptr || !painter->isActive()) {
        return;
    }
    // The save has to precede Prepare, which changes hints, composition mode and transform; the
    // destructor's restore undoes those changes for the painter's owner.
    painter->save();
    state_->painter = painter;
    state_->external = true;
    state_->base = painter->worldTransform();
    state_->Prepare();
}

// A borrowed painter is restored but left active, and End then finds nothing to do; an owned
// painter is ended by End alone. A borrowed painter must therefore outlive the context.
DeviceContext::~DeviceContext() {
    if (state_->external && state_->painter != nullptr) {
        state_->painter->restore();
    }
    End();
}

bool DeviceContext::Begin(QPaintDevice* device) {
    if (device == nullptr || state_->painter != nullptr) {
        return false;
    }
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(device)) {
        return false;
    }
    // The painter is stored only once it has begun, so a failed attempt leaves the context
    // unattached and Begin can be tried again.
    state_->owned = std::move(painter);
    state_->painter = state_->owned.get();
    state_->base = QTransform();
    state_->Prepare();
    return true;
}

void DeviceContext::End() {
    if (state_->owned) {
        if (state_->owned->isActive()) {
            state_->owned->end();
        }
        state_->owned.reset();
        state_->painter = nullptr;
    }
}

// Asks the painter itself each time, because the owner of a borrowed one may have ended it in the
// meantime.
bool DeviceContext::IsValid() const {
    return state_->Active();
}

QPainter* DeviceContext::painter() const {
    return IsValid() ? state_->painter : nullptr;
}

// A plain context has no image to offer, and BitBlt copies nothing when it gets null from its
// source.
const QImage* DeviceContext::BackingImage() const {
    return nullptr;
}

COLORREF DeviceContext::SetTextColor(COLORREF color) {
    return std::exchange(state_->text_color, color);
}
COLORREF DeviceContext::GetTextColor() const {
    return state_->text_color;
}

COLORREF DeviceContext::SetBkColor(COLORREF color) {
    return std::exchange(state_->bk_color, color);
}
BkMode DeviceContext::SetBkMode(BkMode mode) {
    return std::exchange(state_->bk_mode, mode);
}
BkMode DeviceContext::GetBkMode() const {
    return state_->bk_mode;
}

QFont DeviceContext::SetFont(const QFont& font) {
    return std::exchange(state_->font, font);
}
void DeviceContext::ExtTextOut(int x, int y, unsigned options, const Rect* rect,
                               std::string_view text) {
    if (!IsValid()) {
        return;
    }
    QString str = ToQString(text);
    str.replace(QLatin1Char('\t'), QLatin1Char(' '));
    if ((options & kTextOutOpaque) != 0 && rect != nullptr) {
        state_->Fill(ToQRect(*rect), state_->bk_color);
    }
    const bool clipped = (options & kTextOutClipped) != 0 && rect != nullptr;
    if (clipped) {
        state_->painter->save();
        state_->painter->setClipRect(
            ToQRect(*rect), state_->painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    state_->DrawRun(x, y, str);
    if (clipped) {
        state_->painter->restore();
    }
}

Size DeviceContext::TabbedTextOut(int x, int y, std::string_view text,
                                  std::span<const int> tab_stops, int tab_origin) {
    if (!IsValid()) {
        return Size{};
    }
    const QFontMetrics metrics = state_->Metrics();
    int position = x;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t tab = text.find('\t', start);
        const std::size_t end = tab == std::string_view::npos ? text.size() : tab;
        if (end > start) {
            position += state_->DrawRun(position, y, ToQString(text.substr(start, end - start)));
        }
        if (tab == std::string_view::npos) {
            break;
        }
        // Move to the next tab stop, measured from tab_origin.
        const int offset = position - tab_origin;
        int next = -1;
        if (tab_stops.size() <= 1) {
            int interval = tab_stops.empty() ? 8 * metrics.averageCharWidth() : tab_stops[0];
            if (interval <= 0) {
                interval = std::max(1, 8 * metrics.averageCharWidth());
            }
            // Stops at interval, 2 * interval, ... from the origin.
            next = offset < 0 ? interval : (offset / interval + 1) * interval;
        } else {
            for (int stop : tab_stops) {
                if (stop > offset) {
                    next = stop;
                    break;
                }
            }
        }
        if (next < 0) {
            position += metrics.horizontalAdvance(QLatin1Char(' '));
        } else {
            position = tab_origin + next;
        }
        start = tab + 1;
    }
    return Size{position - x, metrics.height()};
}

Size DeviceContext::GetTextExtent(std::string_view text) const {
    if (!IsValid()) {
        return Size{};
    }
    QString str = ToQString(text);
    str.replace(QLatin1Char('\t'), QLatin1Char(' '));
    const QFontMetrics metrics = state_->Metrics();
    return Size{metrics.horizontalAdvance(str), metrics.height()};
}

int DeviceContext::GetCharWidth(char c) const {
    if (!IsValid()) {
        return 0;
    }
    return state_->Metrics().horizontalAdvance(QChar::fromLatin1(c));
}

int DeviceContext::GetTextHeight() const {
    if (!IsValid()) {
        return 0;
    }
    return state_->Metrics().height();
}

Pen DeviceContext::SelectPen(const Pen& pen) {
    Pen chosen = pen;
    // A width of 0 or less is stored as 1, because LineTo's split around the centre needs at least
    // one pixel.
    chosen.width = std::max(1, chosen.width);
    return std::exchange(state_->pen, chosen);
}
Pen DeviceContext::GetPen() const {
    return state_->pen;
}

Point DeviceContext::MoveTo(int x, int y) {
    return std::exchange(state_->position, Point{x, y});
}
void DeviceContext::LineTo(int x, int y) {
    const Point from = std::exchange(state_->position, Point{x, y});
    if (!IsValid()) {
        return;
    }
    const int w = state_->pen.width;
    const int before = (w - 1) / 2;  // pixels across on the top/left of the line's centre
    const int after = w / 2;         // ... and on the bottom/right
    if (from.y == y || from.x == x) {
        // Axis-aligned (a single point counts as both): whole-pixel rectangles, both ends set.
        int left = std::min(from.x, x);
        int right = std::max(from.x, x);
        int top = std::min(from.y, y);
        int bottom = std::max(from.y, y);
        if (from.y == y) {
            top -= before;
            bottom += after;
        }
        if (from.x == x) {
            left -= before;
            right += after;
        }
        state_->FillStroke(QRect(QPoint(left, top), QPoint(right, bottom)), state_->pen.color);
        return;
    }
    QPen pen(ToQColor(state_->pen.color));
    pen.setWidth(w);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    state_->painter->setPen(pen);
    state_->painter->drawLine(from.x, from.y, x, y);
}

void DeviceContext::FillRect(const Rect& rect, const Brush& brush) {
    // A null brush stands for no painting at all, whatever its colour field holds.
    if (!IsValid() || brush.null) {
        return;
    }
    state_->Fill(ToQRect(rect), brush.color);
}

void DeviceContext::FillSolidRect(const Rect& rect, COLORREF color) {
    if (!IsValid()) {
        return;
    }
    state_->Fill(ToQRect(rect), color);
}

void DeviceContext::Draw3dRect(const Rect& rect, COLORREF top_left, COLORREF bottom_right) {
    if (!IsValid() || rect.IsEmpty()) {
        return;
    }
    if (state_->Ratio() != 1.0) {
        // Edges on whole device pixels and one line width all round, inside the rectangle.
        const QPoint corner = state_->ToDevice(QPointF(rect.left, rect.top)).toPoint();
        const QPoint end = state_->ToDevice(QPointF(rect.right, rect.bottom)).toPoint();
        const QRect outer(corner, QPoint(end.x() - 1, end.y() - 1));
        const int k = std::min({state_->DevicePixels(1), outer.width(), outer.height()});
        state_->FillDevice(QRect(outer.left(), outer.top(), outer.width() - k, k), top_left);
        state_->FillDevice(QRect(outer.left(), outer.top(), k, outer.height() - k), top_left);
        state_->FillDevice(QRect(outer.right() - k + 1, outer.top(), k, outer.height()),
                           bottom_right);
        state_->FillDevice(QRect(outer.left(), outer.bottom() - k + 1, outer.width(), k),
                           bottom_right);
        return;
    }
    const int w = rect.Width();
    const int h = rect.Height();
    state_->Fill(QRect(rect.left, rect.top, w - 1, 1), top_left);
    state_->Fill(QRect(rect.left, rect.top, 1, h - 1), top_left);
    state_->Fill(QRect(rect.right - 1, rect.top, 1, h), bottom_right);
    state_->Fill(QRect(rect.left, rect.bottom - 1, w, 1), bottom_right);
}

void DeviceContext::DrawFocusRect(const Rect& rect) {
    if (!IsValid() || rect.IsEmpty()) {
        return;
    }
    QPainter* painter = state_->painter;
    painter->save();
    // XOR with white flips the colour bits, so drawing the same rectangle a second time over
    // unchanged pixels removes it.
    painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QColor white(255, 255, 255);
    // Every frame pixel is visited once (so none is inverted twice); the checkerboard is
    // anchored at the rectangle's top left corner.
    auto invert = [&](int x, int y) {
        if (((x - rect.left) + (y - rect.top)) % 2 == 0) {
            painter->fillRect(QRect(x, y, 1, 1), white);
        }
    };
    for (int x = rect.left; x < rect.right; ++x) {
        invert(x, rect.top);
        // In a rectangle one pixel high the top and bottom rows are the same; a second inversion
        // would erase the first.
        if (rect.bottom - 1 > rect.top) {
            invert(x, rect.bottom - 1);
        }
    }
    // Starts below the top row and stops above the bottom row, since the corners were handled by
    // the loop above.
    for (int y = rect.top + 1; y < rect.bottom - 1; ++y) {
        invert(rect.left, y);
        if (rect.right - 1 > rect.left) {
            invert(rect.right - 1, y);
        }
    }
    painter->restore();
}

void DeviceContext::BitBlt(int x, int y, int width, int height, const DeviceContext& source,
                           int x_src, int y_src) {
    if (!IsValid() || !source.IsValid() || width <= 0 || height <= 0) {
        return;
    }
    const QImage* image = source.BackingImage();
    if (image == nullptr || image->isNull()) {
        return;
    }
    // The source block in the source image's pixels: logical sizes times the image's ratio.
    const qreal ratio = image->devicePixelRatio();
    const QPointF source_at = source.state_->painter->worldTransform().map(QPointF(x_src, y_src));
    const QRect wanted((source_at * ratio).toPoint(),
                       QSize(static_cast<int>(std::lround(width * ratio)),
                             static_cast<int>(std::lround(height * ratio))));
    const QRect available = wanted.intersected(image->rect());
    if (available.isEmpty()) {
        return;
    }
    // The block lands at its logical size: pixel for pixel on a target of the same ratio.
    const QPointF target(x + (available.left() - wanted.left()) / ratio,
                         y + (available.top() - wanted.top()) / ratio);
    QPainter* painter = state_->painter;
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(target, *image, QRectF(available));
    painter->restore();
}

Point DeviceContext::SetWindowOrg(int x, int y) {
    // The origin is recorded even without a painter; Prepare applies it when one is attached.
    const Point previous = std::exchange(state_->origin, Point{x, y});
    if (IsValid()) {
        state_->ApplyOrigin();
    }
    return previous;
}
Rect DeviceContext::GetClipBox() const {
    if (!IsValid()) {
        return Rect{};
    }
    QRect box = state_->DeviceRectLogical();
    if (state_->painter->hasClipping()) {
        // Both rectangles are in logical coordinates here. toAlignedRect rounds outwards, so a
        // partly covered pixel counts as inside the clip.
        box = box.intersected(state_->painter->clipBoundingRect().toAlignedRect());
    }
    return FromQRect(box);
}

OffscreenDC::OffscreenDC(const DeviceContext* compatible, int width, int height) {
    if (width <= 0 || height <= 0) {
        image_ = std::make_unique<QImage>();
        return;
    }
    QImage::Format format = QImage::Format_RGB32;
    qreal ratio = 1.0;
    if (compatible != nullptr) {
        const QImage* other = compatible->BackingImage();
        if (other != nullptr && IsPaintableFormat(other->format())) {
            format = other->format();
        }
        if (const QPainter* painter = compatible->painter()) {
            ratio = painter->device()->devicePixelRatioF();
        }
    }
    // As many device pixels as the logical size covers on the compatible surface.
    image_ = std::make_unique<QImage>(static_cast<int>(std::ceil(width * ratio)),
                                      static_cast<int>(std::ceil(height * ratio)), format);
    image_->setDevicePixelRatio(ratio);
    image_->fill(Qt::black);
    Begin(image_.get());
}

OffscreenDC::~OffscreenDC() {
    // The painter must end while its image still exists: image_ is destroyed before the base class
    // destructor would call End.
    End();
}

const QImage* OffscreenDC::BackingImage() const {
    return image_.get();
}

const QImage& OffscreenDC::image() const {
    // Both paths through the constructor set image_, so the pointer is not null here.
    return *image_;
}

}  // namespace vandrel
