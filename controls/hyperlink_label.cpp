#include "controls/hyperlink_label.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "controls/accessible_controls.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/contrast.h"
#include "platform/ui/shell.h"

namespace vandrel {

namespace {

// The label's text as it is drawn and measured: without antialiasing.
QFont DrawingFont(const QFont& font) {
    QFont drawn = font;
    // OR-ing the flag in keeps whatever other strategy bits the font already carries.
    drawn.setStyleStrategy(
        static_cast<QFont::StyleStrategy>(drawn.styleStrategy() | QFont::NoAntialias));
    return drawn;
}

}  // namespace

CHyperlinkLabel::CHyperlinkLabel(QWidget* parent) : QWidget(parent) {
    InstallControlAccessibility();
    // A child of the label, so that whoever watches the label's ticks (a test) finds the timer.
    hover_timer_.setParent(this);
    hover_timer_.setInterval(kHoverPeriodMs);
    QObject::connect(&hover_timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

CHyperlinkLabel::~CHyperlinkLabel() {
    OnDestroy();
}

void CHyperlinkLabel::setText(const QString& text) {
    Text = text;
    update();
    QAccessibleEvent named(this, QAccessible::NameChanged);
    NotifyAccessibility(named);
}

std::string CHyperlinkLabel::GetWindowText() const {
    return Text.toLatin1().toStdString();
}

void CHyperlinkLabel::SetWindowText(const std::string& text) {
    setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

void CHyperlinkLabel::SetLinkUrl(const std::string& url) {
    LinkUrl = url;
    if (set_up_) {
        FitToText();
        setToolTip(QString::fromLatin1(LinkUrl.c_str()));
    }
}

void CHyperlinkLabel::MarkVisited(bool visited) {
    const bool changed = Visited != visited;
    Visited = visited;
    update();
    if (changed) {
        QAccessible::State traversed;
        traversed.traversed = true;
        QAccessibleStateChangeEvent event(this, traversed);
        NotifyAccessibility(event);
    }
}

void CHyperlinkLabel::SetHoverCursor(const QCursor* cursor) {
    // Emptied first because LoadDefaultHoverCursor leaves a held cursor alone; without this,
    // passing null would keep the old one.
    HoverCursor.reset();
    if (cursor != nullptr) {
        HoverCursor = *cursor;
    } else {
        LoadDefaultHoverCursor();
    }
    OnSetCursor();
}

std::intptr_t CHyperlinkLabel::OpenLink(const char* url, int show_command) {
    return OpenUrl(url, show_command);
}

Brush CHyperlinkLabel::CtlColor(DeviceContext& dc) {
    // The label paints no background: its text stands on its parent's.
    const QWidget* ground = parentWidget() != nullptr ? parentWidget() : this;
    const COLORREF background = FromQColor(ground->palette().color(ground->backgroundRole()));
    const auto themed = [this](QPalette::ColorRole role) {
        return FromQColor(palette().color(role));
    };
    const COLORREF text = themed(QPalette::WindowText);
    if (Hovering) {
        dc.SetTextColor(
            LegibleColor({HoverColor, themed(QPalette::Link), text}, background, kStateContrast));
    } else if (Visited) {
        dc.SetTextColor(LegibleColor({VisitedColor, themed(QPalette::LinkVisited), text},
                                     background, kTextContrast));
    } else {
        dc.SetTextColor(
            LegibleColor({LinkColor, themed(QPalette::Link), text}, background, kTextContrast));
    }
    dc.SetBkMode(BkMode::kTransparent);
    return Brush{RGB(0, 0, 0), true};
}

void CHyperlinkLabel::PreSubclassWindow() {
    // Without the notify style a static control reports no clicks; with it the mouse reaches
    // the label (presses, moves and the hover cursor), not the dialog beneath it.
    style_ |= kStaticNotify;
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // A link is reached from the keyboard; a click opens it without taking the focus away
    // from where it was.
    setFocusPolicy(Qt::TabFocus);

    const std::string text = GetWindowText();
    if (LinkUrl.empty()) {
        LinkUrl = text;
    }
    if (text.empty()) {
        SetWindowText(LinkUrl);
    }

    LinkFont = font();
    LinkFont.setUnderline(Underline);
    setFont(LinkFont);

    set_up_ = true;
    FitToText();
    LoadDefaultHoverCursor();
    OnSetCursor();

    setToolTip(QString::fromLatin1(LinkUrl.c_str()));
    hover_timer_.start();
}

void CHyperlinkLabel::FitToText() {
    if (!AutoSize) {
        return;
    }
    QRect rect = geometry();
    // Measured the way the text is drawn: with the link font, one line, the whole text.
    const QFontMetrics metrics(DrawingFont(LinkFont), this);
    const int cx = metrics.horizontalAdvance(Text);
    const int cy = metrics.height();

    int left = rect.left();
    int top = rect.top();
    int right = left + rect.width();
    int bottom = top + rect.height();
    // Integer division truncates toward zero: a label smaller than its text grows outward by
    // the same rule.
    if ((style_ & kStaticCenterImage) != 0) {
        const int d = (bottom - top - cy) / 2;
        top += d;
        bottom -= d;
    } else {
        bottom = top + cy;
    }
    if ((style_ & kStaticCenter) != 0) {
        const int d = (right - left - cx) / 2;
        left += d;
        right -= d;
    } else if ((style_ & kStaticRight) != 0) {
        left = right - cx;
    } else {
        right = left + cx;
    }
    setGeometry(left, top, right - left, bottom - top);
}

void CHyperlinkLabel::LoadDefaultHoverCursor() {
    if (!HoverCursor) {
        HoverCursor = QCursor(Qt::PointingHandCursor);
    }
}

bool CHyperlinkLabel::OnSetCursor() {
    if (!HoverCursor) {
        unsetCursor();
        return false;
    }
    setCursor(*HoverCursor);
    return true;
}

void CHyperlinkLabel::OnLinkClicked() {
    MarkVisited(true);
    OpenLink(LinkUrl.c_str(), kShowCommandShow);
}

void CHyperlinkLabel::OnTimer() {
    // contains() leaves out the far edges: a label 50 wide at x = 10 covers 10 to 59.
    const QRect window(mapToGlobal(QPoint(0, 0)), size());
    Hovering = window.contains(QCursor::pos());
    repaint();
}

void CHyperlinkLabel::OnDestroy() {
    hover_timer_.stop();
}

void CHyperlinkLabel::paintEvent(QPaintEvent* /*event*/) {
    DeviceContext dc(this);
    if (!dc.IsValid()) {
        return;
    }
    dc.SetFont(font());
    const Brush brush = CtlColor(dc);
    const Rect area{0, 0, width(), height()};
    dc.FillRect(area, brush);
    const std::string line = GetWindowText();
    const int line_width = dc.GetTextExtent(line).cx;
    int x = 0;
    if ((style_ & kStaticCenter) != 0) {
        x = (area.Width() - line_width) / 2;
    } else if ((style_ & kStaticRight) != 0) {
        x = area.right - line_width;
    }
    int y = 0;
    if ((style_ & kStaticCenterImage) != 0) {
        y = (area.Height() - dc.GetTextHeight()) / 2;
    }
    const unsigned opaque = dc.GetBkMode() == BkMode::kOpaque ? kTextOutOpaque : 0u;
    dc.ExtTextOut(x, y, opaque | kTextOutClipped, &area, line);
    if (hasFocus()) {
        dc.DrawFocusRect(area);
    }
}

void CHyperlinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || (style_ & kStaticNotify) == 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    OnLinkClicked();
}

void CHyperlinkLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || (style_ & kStaticNotify) == 0) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
}

void CHyperlinkLabel::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (held != Qt::NoModifier ||
        (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat()) {
        OnLinkClicked();
    }
}

}  // namespace vandrel
