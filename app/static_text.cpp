/*
 * Breaks a static's text into lines and paints them, or paints its icon. Each repaint goes the
 * whole way: border, smaller area, then either the icon or the text with its prefixes resolved,
 * laid out and aligned line by line. No layout is kept between paints, so the setters just store
 * the value and ask for a repaint. The two text functions know neither widget nor font; widths
 * reach them through the measure callback.
 */
#include "app/static_text.h"

#include <algorithm>

#include <QAccessible>
#include <QPainter>
#include <QPalette>

#include "app/accessible_dialogs.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/device_context.h"

namespace vandrel {

namespace {

// Wraps one paragraph (no line feeds) into `lines`: greedy, word by word.
void WrapParagraph(std::string_view paragraph, int width,
                   const std::function<int(std::string_view)>& measure,
                   std::vector<std::string>& lines) {
    // Words as [begin, end) ranges; spaces before the first word stay with it.
    std::vector<std::pair<std::size_t, std::size_t>> words;
    std::size_t pos = 0;
    while (pos < paragraph.size()) {
        // Later words start after the gap, and a gap at the end of the paragraph belongs to no
        // word: "  ab cd " gives [0, 4) and [5, 7).
        const std::size_t begin = words.empty() ? 0 : paragraph.find_first_not_of(' ', pos);
        if (begin == std::string_view::npos) {
            break;
        }
        // Differs from begin only for a first word with leading spaces. A paragraph of nothing but
        // spaces has no such position and becomes one word as a whole.
        const std::size_t first = paragraph.find_first_not_of(' ', begin);
        std::size_t end =
            first == std::string_view::npos ? paragraph.size() : paragraph.find(' ', first);
        end = end == std::string_view::npos ? paragraph.size() : end;
        words.emplace_back(begin, end);
        pos = end;
    }
    // Happens only for an empty paragraph, which still gets a line so that a blank line in the
    // text keeps its height.
    if (words.empty()) {
        lines.emplace_back(paragraph);
        return;
    }
    std::size_t i = 0;
    while (i < words.size()) {
        const std::size_t begin = words[i].first;
        std::size_t j = i;
        // Word i is taken without being measured, so every turn uses up at least one word, even at
        // width 0. At 10 pixels a character and width 60, "aaa bb cccc" gives "aaa bb" (60 fits)
        // and "cccc".
        while (j + 1 < words.size() &&
               measure(paragraph.substr(begin, words[j + 1].second - begin)) <= width) {
            ++j;
        }
        lines.emplace_back(paragraph.substr(begin, words[j].second - begin));
        i = j + 1;
    }
}

}  // namespace

// Pairs are resolved from the left: "Q&&A" gives "Q&A", "&OK" gives "OK" and "&&&x" gives "&x". A
// single '&' at the very end is dropped.
std::string StripStaticPrefix(std::string_view text, unsigned style) {
    if ((style & kStaticNoPrefix) != 0) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out.push_back('&');
                ++i;
            }
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

std::vector<std::string> LayoutStaticText(std::string_view text, unsigned style, int width,
                                          const std::function<int(std::string_view)>& measure) {
    std::vector<std::string> lines;
    // No space replaces a line break here, so "a\r\nb" becomes "ab". The result is exactly one
    // line, whatever its width, and paintEvent's vertical centring relies on that.
    if ((style & kStaticCenterImage) != 0) {
        std::string line;
        for (char c : text) {
            if (c != '\r' && c != '\n') {
                line.push_back(c);
            }
        }
        lines.push_back(std::move(line));
        return lines;
    }
    std::size_t start = 0;
    // One paragraph a turn. A line feed at the end leaves an empty last paragraph: "a\r\nb\n"
    // gives "a", "b" and "". start may then equal the text's size, which find and substr accept.
    while (true) {
        const std::size_t feed = text.find('\n', start);
        std::string_view paragraph = text.substr(
            start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
        if (!paragraph.empty() && paragraph.back() == '\r') {
            paragraph.remove_suffix(1);
        }
        WrapParagraph(paragraph, width, measure, lines);
        if (feed == std::string_view::npos) {
            return lines;
        }
        start = feed + 1;
    }
}

// These are the defaults. For a control handed to BuildItems the dialog sets both again, from
// kStyleTabStop and kStaticNotify.
StaticText::StaticText(QWidget* parent, unsigned style, const QString& text)
    : QWidget(parent), style_(style), text_(text) {
    InstallDialogAccessibility();
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

StaticText::~StaticText() = default;

// The text is stored before the event goes out, since a listener may ask for the name at once.
// BuildItems also gets here, through the "text" property.
void StaticText::setText(const QString& text) {
    text_ = text;
    update();
    QAccessibleEvent named(this, QAccessible::NameChanged);
    NotifyAccessibility(named);
}

void StaticText::setIcon(const QIcon& icon) {
    icon_ = icon;
    update();
}

void StaticText::paintEvent(QPaintEvent* /*event*/) {
    const unsigned style = style_;
    DeviceContext dc(this);
    if (!dc.IsValid()) {
        return;
    }
    Rect area{0, 0, width(), height()};
    const COLORREF frame_color = FromQColor(palette().color(QPalette::WindowText));
    dc.SetTextColor(frame_color);
    dc.SetBkMode(BkMode::kTransparent);
    dc.SetFont(font());
    if ((style & kStyleBorder) != 0) {
        dc.Draw3dRect(area, frame_color, frame_color);
        // Keeps text and icon off the one-pixel frame.
        area = Rect{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
    }
    // The type is a number within the masked bits, not a flag, so it is compared after masking.
    if ((style & kStaticTypeMask) == kStaticIcon) {
        if (icon_.isNull() || area.IsEmpty()) {
            return;
        }
        // The picture keeps its own size (the icon's smallest), pixel for pixel: never scaled,
        // smoothed or squeezed into the area, only clipped by the border. On a scaled screen
        // the icon's image drawn for that many device pixels is shown, when it has one.
        const QList<QSize> sizes = icon_.availableSizes();
        // The loop looks for the smallest area: of 48, 16 and 32 pixel squares it keeps 16. An
        // icon that lists no sizes is asked what it would give for 32 x 32.
        QSize size = sizes.isEmpty() ? icon_.actualSize(QSize(32, 32)) : sizes.front();
        for (const QSize& available : sizes) {
            if (available.width() * available.height() < size.width() * size.height()) {
                size = available;
            }
        }
        int x = area.left;
        int y = area.top;
        if ((style & kStaticCenterImage) != 0) {
            // Negative for a picture larger than the area: 16 pixels in 12 start at -2, and the
            // clip below cuts both sides equally.
            x += (area.Width() - size.width()) / 2;
            y += (area.Height() - size.height()) / 2;
        }
        QPainter* painter = dc.painter();
        painter->save();
        painter->setClipRect(QRect(area.left, area.top, area.Width(), area.Height()));
        painter->drawPixmap(x, y, icon_.pixmap(size, devicePixelRatioF()));
        painter->restore();
        return;
    }
    // In Latin-1 one byte is one character, so the layout can cut the text at any byte.
    const std::string text = StripStaticPrefix(text_.toLatin1().toStdString(), style);
    // Measures with the font set on dc above, the same one that draws, so that wrapping and
    // alignment match the result.
    const auto measure = [&dc](std::string_view piece) { return dc.GetTextExtent(piece).cx; };
    const std::vector<std::string> lines = LayoutStaticText(text, style, area.Width(), measure);
    const int line_height = dc.GetTextHeight();
    int y = area.top;
    if ((style & kStaticCenterImage) != 0) {
        y += (area.Height() - line_height) / 2;
    }
    const unsigned type = style & kStaticTypeMask;
    for (const std::string& line : lines) {
        // y only grows, so the remaining lines lie below the area too. A line that merely crosses
        // the bottom edge is still drawn, clipped.
        if (y >= area.bottom) {
            break;
        }
        const int line_width = measure(line);
        int x = area.left;
        if (type == kStaticCenter) {
            x += (area.Width() - line_width) / 2;
        } else if (type == kStaticRight) {
            // A line of 30 pixels in an area from 0 to 82 starts at 52. One wider than the area
            // starts left of it and loses its beginning to the clip.
            x = area.right - line_width;
        }
        // The line's cell, within the area: an opaque background fills just that.
        const Rect cell{std::max(x, area.left), std::max(y, area.top),
                        std::min(x + line_width, area.right),
                        std::min(y + line_height, area.bottom)};
        const unsigned opaque = dc.GetBkMode() == BkMode::kOpaque ? kTextOutOpaque : 0u;
        dc.ExtTextOut(x, y, opaque | kTextOutClipped, &cell, line);
        y += line_height;
    }
}

}  // namespace vandrel
