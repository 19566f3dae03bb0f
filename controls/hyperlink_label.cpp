#include "controls/hyperlink_label.h"

#include <QFontMetrics>
#include <QString>
#include <QWidget>

#include "platform/ui/shell.h"

using vandrel::Brush;
using vandrel::DeviceContext;
using vandrel::Point;
using vandrel::Rect;

CHyperlinkLabel::CHyperlinkLabel() = default;

CHyperlinkLabel::~CHyperlinkLabel() {
    if (HoverCursor != nullptr) {
        vandrel::DestroyCursor(HoverCursor);
        HoverCursor = nullptr;
    }
    ToolTip.DestroyWindow();
}

void CHyperlinkLabel::SetLinkUrl(const std::string& url) {
    LinkUrl = url;
    if (IsWindow()) {
        FitToText();
        ToolTip.UpdateTipText(LinkUrl, widget(), kToolId);
    }
}

void CHyperlinkLabel::MarkVisited(bool visited) {
    Visited = visited;
    if (IsWindow()) {
        Invalidate(true);
    }
}

void CHyperlinkLabel::SetHoverCursor(vandrel::HCURSOR cursor) {
    if (HoverCursor != nullptr && HoverCursor != cursor) {
        vandrel::DestroyCursor(HoverCursor);
    }
    HoverCursor = cursor;
    if (HoverCursor == nullptr) {
        LoadDefaultHoverCursor();
    }
}

std::intptr_t CHyperlinkLabel::OpenLink(const char* url, int showCommand) {
    return vandrel::OpenUrl(url, showCommand);
}

std::optional<Brush> CHyperlinkLabel::CtlColor(DeviceContext& dc) {
    if (Hovering) {
        dc.SetTextColor(HoverColor);
    } else if (Visited) {
        dc.SetTextColor(VisitedColor);
    } else {
        dc.SetTextColor(LinkColor);
    }
    dc.SetBkMode(vandrel::BkMode::Transparent);
    return Brush{vandrel::RGB(0, 0, 0), true};
}

void CHyperlinkLabel::PreSubclassWindow() {
    // Without the notify style a static control reports no clicks.
    ModifyStyle(0, vandrel::kStaticNotify);

    const std::string text = GetWindowText();
    if (LinkUrl.empty()) {
        LinkUrl = text;
    }
    if (text.empty()) {
        SetWindowText(LinkUrl.c_str());
    }

    LinkFont = GetFont();
    LinkFont.setUnderline(Underline);
    SetFont(LinkFont, true);

    FitToText();
    LoadDefaultHoverCursor();

    if (ToolTip.Create(widget(), 0)) {
        ToolTip.AddTool(widget(), LinkUrl, GetClientRect(), kToolId);
    }

    SetTimer(kHoverTimerId, kHoverPeriodMs);
}

void CHyperlinkLabel::FitToText() {
    if (!IsWindow() || !AutoSize) {
        return;
    }
    Rect rect = GetWindowRectInParent();

    // Measured the way the text is drawn: with the link font on the widget's device, without
    // antialiasing, one line, the whole text.
    QFont drawn = LinkFont;
    drawn.setStyleStrategy(
        static_cast<QFont::StyleStrategy>(drawn.styleStrategy() | QFont::NoAntialias));
    const QFontMetrics metrics(drawn, widget());
    const int cx = metrics.horizontalAdvance(QString::fromLatin1(GetWindowText().c_str()));
    const int cy = metrics.height();

    const unsigned style = GetStyle();
    // Integer division truncates toward zero: a label smaller than its text grows outward by
    // the same rule.
    if (style & vandrel::kStaticCenterImage) {
        const int d = (rect.Height() - cy) / 2;
        rect.top += d;
        rect.bottom -= d;
    } else {
        rect.bottom = rect.top + cy;
    }
    if (style & vandrel::kStaticCenter) {
        const int d = (rect.Width() - cx) / 2;
        rect.left += d;
        rect.right -= d;
    } else if (style & vandrel::kStaticRight) {
        rect.left = rect.right - cx;
    } else {
        rect.right = rect.left + cx;
    }
    MoveWindow(rect, true);
}

void CHyperlinkLabel::LoadDefaultHoverCursor() {
    if (HoverCursor != nullptr) {
        return;
    }
    HoverCursor = vandrel::LoadHandCursor();
}

bool CHyperlinkLabel::OnReflectedClick() {
    OnLinkClicked();
    return true;
}

bool CHyperlinkLabel::OnLButtonDblClk(unsigned /*flags*/, Point /*point*/) {
    return true;
}

void CHyperlinkLabel::OnLinkClicked() {
    MarkVisited(true);
    OpenLink(LinkUrl.c_str(), vandrel::kShowCommandShow);
}

void CHyperlinkLabel::OnTimer(int /*id*/) {
    const Point cursor = GetCursorPos();
    const Rect window = ClientToScreen(GetClientRect());
    Hovering = window.Contains(cursor);
    RedrawNow();
}

bool CHyperlinkLabel::OnSetCursor() {
    if (HoverCursor == nullptr) {
        return false;
    }
    vandrel::SetCursor(HoverCursor);
    return true;
}

void CHyperlinkLabel::OnDestroy() {
    KillTimer(kHoverTimerId);
}
