#include "controls/color_log_box.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>

#include <QStyle>
#include <QWidget>

#include "platform/ui/clipboard.h"
#include "platform/ui/device_context.h"
#include "platform/ui/menu.h"
#include "platform/ui/string_table.h"

using vandrel::COLORREF;
using vandrel::DeviceContext;
using vandrel::DrawItemStruct;
using vandrel::kListBoxErr;
using vandrel::kListBoxErrSpace;
using vandrel::Point;

namespace {

// Lines dropped at most when the box is full.
constexpr int kTrimLines = 20;

// The string table as the log text formatter looks it up.
std::string LoadStringResource(unsigned id) {
    return vandrel::LoadString(static_cast<int>(id));
}

// The colour of a stored colour byte (ColorIndex + 1), or `fallback` for a byte outside 1..16.
COLORREF StoredColor(unsigned char stored, COLORREF fallback) {
    const int index = static_cast<int>(stored) - 1;
    return index >= 0 && index < static_cast<int>(vandrel::kColorCount) ? ColorTable[index]
                                                                        : fallback;
}

void TrimLineBreaks(std::string& text) {
    const std::size_t first = text.find_first_not_of("\r\n");
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    const std::size_t last = text.find_last_not_of("\r\n");
    text = text.substr(first, last - first + 1);
}

}  // namespace

int CopyTextToClipboard(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    return vandrel::SetClipboardText(text) ? 1 : 0;
}

CColorLogBox::CColorLogBox()
    : HighlightColor(vandrel::GetSysColor(vandrel::SysColor::Highlight)),
      HighlightTextColor(vandrel::GetSysColor(vandrel::SysColor::HighlightText)) {
    ComputeTabStops();
}

CColorLogBox::~CColorLogBox() = default;

void CColorLogBox::ComputeTabStops() {
    for (int i = 0; i < kTabStopCount; ++i) {
        TabStops[i] = CharWidth * (i + 1) * TabSize;
    }
}

void CColorLogBox::AddLine(unsigned textColor, unsigned char bkColor, const char* text) {
    if (!IsWindow()) {
        return;
    }
    std::string line = text != nullptr ? text : "";
    if (textColor >= vandrel::kColorCount) {
        textColor = vandrel::Black;
    }
    // The colour byte must name a table entry (a byte of 0 would end the item early).
    if (bkColor >= vandrel::kColorCount) {
        bkColor = vandrel::White;
    }
    for (char& c : line) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    std::string item;
    item.reserve(line.size() + 2);
    item.push_back(static_cast<char>(textColor + 1));
    item.push_back(static_cast<char>(bkColor + 1));
    item += line;

    int index = AddString(item.c_str());
    if (index == kListBoxErrSpace) {
        const int count = GetCount();
        if (count == kListBoxErr || count < 2) {
            return;
        }
        const int drop = count >= kTrimLines ? kTrimLines : count - 1;
        SetRedraw(false);
        for (int i = 0; i < drop; ++i) {
            DeleteString(0);
        }
        index = AddString(item.c_str());
        SetRedraw(true);
    }
    if (index >= 0) {
        SetTopIndex(index);
    }
    SetCurSel(-1);
}

void CColorLogBox::Printf(unsigned textColor, unsigned char bkColor, unsigned resourceId,
                          const char* format, ...) {
    va_list args;
    va_start(args, format);
    VPrintf(textColor, bkColor, resourceId, format, args);
    va_end(args);
}

void CColorLogBox::VPrintf(unsigned textColor, unsigned char bkColor, unsigned resourceId,
                           const char* format, va_list args) {
    char result[kPrintfBufferSize];
    vandrel::FormatLogText(result, resourceId, format, args, LoadStringResource);
    AddLine(textColor, bkColor, result);
}

int CColorLogBox::GetRawText(int index, char* buffer) const {
    if (!IsWindow()) {
        return -1;
    }
    if (buffer != nullptr) {
        buffer[0] = '\0';
    }
    return GetText(index, buffer);
}

void CColorLogBox::GetLineText(int index, std::string& text) const {
    if (!IsWindow()) {
        return;
    }
    std::string raw;
    if (GetText(index, raw) <= 2) {
        text.clear();
        return;
    }
    text = raw.substr(2);
}

void CColorLogBox::ResetContent() {
    if (!IsWindow()) {
        return;
    }
    ListBox::ResetContent();
    WidestExtent = 0;
    SetHorizontalExtent(0);
}

void CColorLogBox::SetFont(const QFont* font, bool redraw) {
    if (!IsWindow()) {
        return;
    }
    Window::SetFont(font != nullptr ? *font : QFont(), redraw);
    // Measure with the font the box now has, on a surface of its own.
    vandrel::OffscreenDC dc(nullptr, 1, 1);
    if (dc.IsValid()) {
        dc.SetFont(widget()->font());
        SetItemHeight(0, dc.GetTextHeight() & 0xFFFF);
        CharWidth = dc.GetCharWidth('9');
        ComputeTabStops();
    }
    WidestExtent = 0;
}

void CColorLogBox::DrawItem(const DrawItemStruct& item) {
    DeviceContext& dc = *item.dc;
    CharWidth = dc.GetCharWidth('c');
    ComputeTabStops();

    if (item.itemID == -1) {
        if ((item.itemAction & vandrel::kDrawFocus) != 0) {
            dc.DrawFocusRect(item.rcItem);
        }
        return;
    }

    if ((item.itemAction & (vandrel::kDrawEntire | vandrel::kDrawSelect)) != 0) {
        DrawLine(dc, item);
    }

    if ((item.itemAction & vandrel::kDrawFocus) != 0 ||
        ((item.itemAction & vandrel::kDrawEntire) != 0 &&
         (item.itemState & vandrel::kItemFocus) != 0)) {
        dc.DrawFocusRect(item.rcItem);
    }
}

void CColorLogBox::DrawLine(DeviceContext& dc, const DrawItemStruct& item) {
    const int length = GetTextLen(item.itemID);
    if (length == kListBoxErr) {
        return;
    }
    // Zeroed, so that an item shorter than its two colour bytes reads as no colour.
    std::unique_ptr<char[]> buffer(
        new (std::nothrow) char[static_cast<std::size_t>(length) + 16]());
    if (buffer == nullptr || GetRawText(item.itemID, buffer.get()) == -1) {
        return;
    }
    const bool selected = (item.itemState & vandrel::kItemSelected) != 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.get());
    dc.SetTextColor(selected ? HighlightTextColor
                             : StoredColor(bytes[0], ColorTable[vandrel::Black]));
    dc.SetBkColor(selected ? HighlightColor : StoredColor(bytes[1], ColorTable[vandrel::White]));
    dc.ExtTextOut(0, 0, vandrel::kTextOutOpaque, &item.rcItem, {});

    const std::string_view line =
        length > 2 ? std::string_view(buffer.get() + 2, static_cast<std::size_t>(length) - 2)
                   : std::string_view();
    dc.TabbedTextOut(item.rcItem.left + 2, item.rcItem.top, line, TabStops, 0);

    const int scrollBar =
        widget()->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, widget());
    const int width = dc.GetTextExtent(line).cx + scrollBar;
    if (width > WidestExtent) {
        WidestExtent = width;
        SetHorizontalExtent(WidestExtent + WidestExtent / 32);
    }
}

void CColorLogBox::MeasureItem(vandrel::MeasureItemStruct& /*item*/) {}

int CColorLogBox::CompareItem(const vandrel::CompareItemStruct& /*item*/) {
    return 0;
}

void CColorLogBox::OnEditSelectAll() {
    if (!IsWindow()) {
        return;
    }
    SelItemRange(true, 0, GetCount() - 1);
}

void CColorLogBox::OnEditCopy() {
    std::string result;
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        if (GetSel(i) <= 0) {
            continue;
        }
        std::string line;
        GetLineText(i, line);
        if (line.empty()) {
            continue;
        }
        TrimLineBreaks(line);
        if (line.find('\n') == std::string::npos) {
            line.push_back('\n');
        }
        for (char& c : line) {
            if (c == '\t') {
                c = ' ';
            }
        }
        result += line;
    }
    if (!result.empty()) {
        CopyTextToClipboard(result.c_str());
    }
}

void CColorLogBox::OnEditClear() {
    ResetContent();
}

bool CColorLogBox::OnLButtonDblClk(unsigned /*flags*/, Point /*point*/) {
    return false;
}

bool CColorLogBox::OnContextMenu(Point screenPoint) {
    // The request ends here whatever happens: it never goes on to the parent.
    if (ContextMenuId == -1) {
        return true;
    }
    // Loaded anew for every request and gone when it closes.
    vandrel::Menu menu;
    if (!menu.LoadMenu(ContextMenuId & 0xFFFF)) {
        return true;
    }
    int chosen = 0;
    if (vandrel::Menu* popup = menu.GetSubMenu(0)) {
        chosen = popup->TrackPopupMenu(screenPoint, widget());
    }
    menu.DestroyMenu();
    // The box owns the menu, so the chosen command comes back to the box itself.
    if (chosen != 0) {
        OnCommand(chosen);
    }
    return true;
}

bool CColorLogBox::OnKeyDown(int key, unsigned modifiers) {
    const unsigned held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held != Qt::ControlModifier) {
        return false;
    }
    if (key == Qt::Key_A) {
        OnEditSelectAll();
        return true;
    }
    if (key == Qt::Key_C) {
        OnEditCopy();
        return true;
    }
    return false;
}

bool CColorLogBox::OnCommand(int id) {
    switch (id) {
        case ID_EDIT_SELECT_ALL:
            OnEditSelectAll();
            return true;
        case ID_EDIT_COPY:
            OnEditCopy();
            return true;
        case ID_EDIT_CLEAR:
            OnEditClear();
            return true;
        default:
            return false;
    }
}
