#include "controls/color_log_box.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <QAbstractItemDelegate>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>

#include "controls/log_box_model.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/keyboard_menu.h"
#include "platform/ui/popup_menu.h"

namespace vandrel {

namespace {

// Lines dropped at most when the box is full.
constexpr int kTrimLines = 20;
// The largest row height a box takes.
constexpr int kMaxItemHeight = 255;
// The bytes in front of every item's text: its text and background colour.
constexpr std::size_t kColorBytes = 2;

// The colour of a stored colour byte (ColorIndex + 1), or `fallback` for a byte outside 1..16.
COLORREF StoredColor(unsigned char stored, COLORREF fallback) {
    const int index = static_cast<int>(stored) - 1;
    return index >= 0 && index < static_cast<int>(kColorCount) ? ColorTable[index] : fallback;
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

// The menu commands the box carries out: a menu resource's command id and the box's slot.
struct MenuCommand {
    int id;
    void (CColorLogBox::*slot)();
};
constexpr MenuCommand kMenuCommands[] = {
    {ID_EDIT_SELECT_ALL, &CColorLogBox::OnEditSelectAll},
    {ID_EDIT_COPY, &CColorLogBox::OnEditCopy},
    {ID_EDIT_CLEAR, &CColorLogBox::OnEditClear},
};

// Builds `items` into `menu`. A command item's action keeps its id as data and, when the id is
// one of the box's commands, triggers that slot of `box`; any other command item does nothing.
void FillMenu(QMenu& menu, const std::vector<MenuItem>& items, CColorLogBox* box) {
    for (const MenuItem& item : items) {
        const QString text = QString::fromLatin1(item.text.c_str());
        switch (item.kind) {
            case MenuItemKind::kCommand: {
                QAction* action = menu.addAction(text);
                action->setData(item.id);
                for (const MenuCommand& command : kMenuCommands) {
                    if (command.id == item.id) {
                        QObject::connect(action, &QAction::triggered, box, command.slot);
                    }
                }
                break;
            }
            case MenuItemKind::kSeparator:
                menu.addSeparator();
                break;
            case MenuItemKind::kPopup:
                FillMenu(*menu.addMenu(text), item.items, box);
                break;
        }
    }
}

}  // namespace

int CopyTextToClipboard(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    return SetClipboardText(text) ? 1 : 0;
}

// Hands every row to the box's owner-draw hook, DrawItem, with the row's rectangle as the view
// laid it out (over the whole scroll range, since the contents are as wide as the rows). The
// rows' size is the model's size hint, which the box keeps at its item height by its
// horizontal extent: that makes the contents that wide and the scroll range with them.
class CColorLogBox::Delegate : public QAbstractItemDelegate {
  public:
    explicit Delegate(CColorLogBox* box) : QAbstractItemDelegate(box), box_(box) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        DeviceContext dc(painter);
        DrawItemStruct item;
        item.dc = &dc;
        item.itemID = index.row();
        item.itemAction = kDrawEntire;
        if ((option.state & QStyle::State_Selected) != 0) {
            item.itemState |= kItemSelected;
        }
        if ((option.state & QStyle::State_HasFocus) != 0) {
            item.itemState |= kItemFocus;
        }
        // The row reaches over the whole scroll range (the wider of the viewport and the
        // extent), shifted by the scroll position that the option's rectangle already carries.
        const QRect& row = option.rect;
        item.rcItem =
            Rect{row.left(), row.top(), row.left() + row.width(), row.top() + row.height()};
        box_->DrawItem(item);
    }

    QSize sizeHint(const QStyleOptionViewItem& /*option*/,
                   const QModelIndex& index) const override {
        return index.data(Qt::SizeHintRole).toSize();
    }

  private:
    CColorLogBox* box_;
};

CColorLogBox::CColorLogBox(QWidget* parent)
    : QListView(parent),
      HighlightColor(GetSysColor(SysColor::kHighlight)),
      HighlightTextColor(GetSysColor(SysColor::kHighlightText)),
      items_(new LogBoxModel(kDefaultCapacity, kColorBytes, this)) {
    ComputeTabStops();
    UpdateRowSize();
    setModel(items_);
    setItemDelegate(new Delegate(this));
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setDragEnabled(false);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    // The whole viewport has the white the rows are drawn on, whatever the palette: under a
    // dark palette the space below the last row stays white too, so the log is one white
    // area (no white rows on a dark ground) and its text colours keep their contrast. Only
    // this role is set; every other one still follows the application's palette.
    QPalette ground = viewport()->palette();
    ground.setColor(QPalette::Base, ToQColor(ColorTable[White]));
    viewport()->setPalette(ground);
}

CColorLogBox::~CColorLogBox() = default;

void CColorLogBox::ComputeTabStops() {
    for (int i = 0; i < kTabStopCount; ++i) {
        TabStops[i] = CharWidth * (i + 1) * TabSize;
    }
    stops_char_width_ = CharWidth;
    stops_tab_size_ = TabSize;
}

void CColorLogBox::AddLine(unsigned text_color, unsigned char bk_color, const char* text) {
    std::string line = text != nullptr ? text : "";
    if (text_color >= kColorCount) {
        text_color = Black;
    }
    // The colour byte must name a table entry (a byte of 0 would end the item early).
    if (bk_color >= kColorCount) {
        bk_color = White;
    }
    for (char& c : line) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    std::string item;
    item.reserve(line.size() + 2);
    item.push_back(static_cast<char>(text_color + 1));
    item.push_back(static_cast<char>(bk_color + 1));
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
        if (AccessibilityActive()) {
            Announce(*this, QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
        }
    }
    // Removing the selection of a single-selection box; an extended selection (this box's)
    // stays as the user made it.
}

void CColorLogBox::Printf(unsigned text_color, unsigned char bk_color, unsigned resource_id,
                          const char* format, ...) {
    va_list args;
    va_start(args, format);
    VPrintf(text_color, bk_color, resource_id, format, args);
    va_end(args);
}

void CColorLogBox::VPrintf(unsigned text_color, unsigned char bk_color, unsigned resource_id,
                           const char* format, va_list args) {
    // A string resource is itself the format; a missing one gives a text without a '%'.
    std::string loaded;
    if (resource_id != 0) {
        std::optional<std::string> found =
            resources_ != nullptr ? resources_->FindString(resource_id) : std::nullopt;
        if (found) {
            loaded = std::move(*found);
        } else {
            char failed[80];
            std::snprintf(failed, sizeof failed, "Failed to load string resource %u", resource_id);
            loaded = failed;
        }
        format = loaded.c_str();
    }
    char result[kPrintfBufferSize];
    FormatLogText(result, 0, format, args, nullptr);
    AddLine(text_color, bk_color, result);
}

int CColorLogBox::GetRawText(int index, char* buffer, std::size_t size) const {
    if (buffer == nullptr || size == 0) {
        return kListBoxErr;
    }
    buffer[0] = '\0';
    const std::string* item = items_->text(index);
    if (item == nullptr || item->size() + 1 > size) {
        return kListBoxErr;
    }
    std::memcpy(buffer, item->c_str(), item->size() + 1);
    return static_cast<int>(item->size());
}

void CColorLogBox::GetLineText(int index, std::string& text) const {
    const std::string* item = items_->text(index);
    if (item == nullptr || item->size() <= 2) {
        text.clear();
        return;
    }
    text = item->substr(2);
}

void CColorLogBox::ResetContent() {
    items_->clear();
    WidestExtent = 0;
    SetHorizontalExtent(0);
}

void CColorLogBox::SetFont(const QFont* font, bool redraw) {
    QWidget::setFont(font != nullptr ? *font : QFont());
    // Measured with the font the box now has, the way rows draw it.
    QFont drawn = QWidget::font();
    drawn.setStyleStrategy(
        static_cast<QFont::StyleStrategy>(drawn.styleStrategy() | QFont::NoAntialias));
    const QFontMetrics metrics(drawn, viewport());
    SetItemHeight(metrics.height());
    CharWidth = metrics.horizontalAdvance(QLatin1Char('9'));
    ComputeTabStops();
    WidestExtent = 0;
    if (redraw) {
        viewport()->update();
    }
}

void CColorLogBox::DrawItem(const DrawItemStruct& item) {
    DeviceContext& dc = *item.dc;
    // The stops follow the drawing font's 'c'; they are computed again only when its width or
    // TabSize differs from what they were computed from, once per font rather than per row.
    CharWidth = dc.GetCharWidth('c');
    if (CharWidth != stops_char_width_ || TabSize != stops_tab_size_) {
        ComputeTabStops();
    }

    if (item.itemID == -1) {
        if ((item.itemAction & kDrawFocus) != 0) {
            dc.DrawFocusRect(item.rcItem);
        }
        return;
    }

    if ((item.itemAction & (kDrawEntire | kDrawSelect)) != 0) {
        DrawLine(dc, item);
    }

    if ((item.itemAction & kDrawFocus) != 0 ||
        ((item.itemAction & kDrawEntire) != 0 && (item.itemState & kItemFocus) != 0)) {
        dc.DrawFocusRect(item.rcItem);
    }
}

void CColorLogBox::DrawLine(DeviceContext& dc, const DrawItemStruct& item) {
    // Read where the model keeps it: nothing is copied for a row. The item's first two bytes
    // are its colours; a byte an item is too short to have reads as no colour.
    const std::string* stored = items_->text(item.itemID);
    if (stored == nullptr) {
        return;
    }
    const std::string_view bytes(*stored);
    const auto color_byte = [&bytes](std::size_t at) {
        return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
    };
    const bool selected = (item.itemState & kItemSelected) != 0;
    dc.SetTextColor(selected ? HighlightTextColor : StoredColor(color_byte(0), ColorTable[Black]));
    dc.SetBkColor(selected ? HighlightColor : StoredColor(color_byte(1), ColorTable[White]));
    dc.ExtTextOut(0, 0, kTextOutOpaque, &item.rcItem, {});

    const std::string_view line = bytes.size() > 2 ? bytes.substr(2) : std::string_view();
    dc.TabbedTextOut(item.rcItem.left + 2, item.rcItem.top, line, TabStops, 0);

    const int scroll_bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int width = dc.GetTextExtent(line).cx + scroll_bar;
    if (width > WidestExtent) {
        WidestExtent = width;
        SetHorizontalExtent(WidestExtent + WidestExtent / 32);
    }
}

void CColorLogBox::OnEditSelectAll() {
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
        std::replace(line.begin(), line.end(), '\t', ' ');
        result += line;
    }
    if (!result.empty()) {
        CopyTextToClipboard(result.c_str());
    }
}

void CColorLogBox::OnEditClear() {
    ResetContent();
}

void CColorLogBox::OnContextMenu(Point screen_point) {
    if (ContextMenuId == -1 || resources_ == nullptr) {
        return;
    }
    // Loaded anew for every request and gone when it closes.
    const MenuResource* resource = resources_->FindMenu(ContextMenuId & 0xFFFF);
    if (resource == nullptr || resource->items.empty() ||
        resource->items.front().kind != MenuItemKind::kPopup) {
        return;
    }
    // The box owns the menu; a box destroyed meanwhile takes it along, which the guard notices.
    QPointer<QMenu> menu = new QMenu(this);
    // A chosen command comes back to the box itself, through its action's signal.
    FillMenu(*menu, resource->items.front().items, this);
    ExecPopupMenu(*menu, QPoint(screen_point.x, screen_point.y));
    delete menu.data();
}

void CColorLogBox::contextMenuEvent(QContextMenuEvent* event) {
    // The request ends here whatever happens: it never goes on to the parent.
    event->accept();
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The focused line may be scrolled out of sight; the menu still opens inside the
        // visible lines, never beside the box or above the window.
        const QRect visible(viewport()->mapToGlobal(QPoint(0, 0)), viewport()->size());
        at.setX(std::clamp(at.x(), visible.left(), visible.right()));
        at.setY(std::clamp(at.y(), visible.top(), visible.bottom()));
    }
    OnContextMenu(Point{at.x(), at.y()});
}

void CColorLogBox::keyPressEvent(QKeyEvent* event) {
    if (IsKeyboardContextMenuRequest(*event)) {
        SendKeyboardContextMenu(*this);
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers held =
        event->modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held == Qt::ControlModifier && event->key() == Qt::Key_A) {
        OnEditSelectAll();
        event->accept();
        return;
    }
    if (held == Qt::ControlModifier && event->key() == Qt::Key_C) {
        OnEditCopy();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void CColorLogBox::keyboardSearch(const QString& /*search*/) {
    // No type-ahead: a letter typed into the log moves neither the caret nor the selection.
}

// --- The list-box operations. ---

int CColorLogBox::AddString(const char* text) {
    if (text == nullptr) {
        return kListBoxErr;
    }
    const int index = items_->append(text);
    return index < 0 ? kListBoxErrSpace : index;
}

int CColorLogBox::DeleteString(int index) {
    return items_->remove(index) ? items_->count() : kListBoxErr;
}

int CColorLogBox::GetCount() const {
    return items_->count();
}

int CColorLogBox::GetTextLen(int index) const {
    const std::string* text = items_->text(index);
    return text != nullptr ? static_cast<int>(text->size()) : kListBoxErr;
}

int CColorLogBox::GetSel(int index) const {
    if (items_->text(index) == nullptr) {
        return kListBoxErr;
    }
    return selectionModel()->isSelected(items_->index(index, 0)) ? 1 : 0;
}

int CColorLogBox::GetSelCount() const {
    return static_cast<int>(selectionModel()->selectedRows().size());
}

int CColorLogBox::SelItemRange(bool select, int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, items_->count() - 1);
    if (first > last) {
        return 0;
    }
    const QItemSelection range(items_->index(first, 0), items_->index(last, 0));
    selectionModel()->select(
        range, (select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                   QItemSelectionModel::Rows);
    return 0;
}

int CColorLogBox::GetTopIndex() const {
    const int count = items_->count();
    if (count == 0) {
        return 0;
    }
    const int top = pending_top_ >= 0 ? pending_top_ : verticalScrollBar()->value();
    return std::clamp(top, 0, count - 1);
}

int CColorLogBox::SetTopIndex(int index) {
    if (index < 0 || index >= items_->count()) {
        return kListBoxErr;
    }
    // Rows scroll one at a time and the last row stops at the bottom edge. The scroll range
    // catches up with the items at the next layout, which Qt runs before the next paint; until
    // then the top is kept here. Laying out every add at once would cost time in proportion
    // to the number of rows, for every add.
    const int last_top = std::max(items_->count() - FullyVisibleRows(), 0);
    pending_top_ = std::min(index, last_top);
    scheduleDelayedItemsLayout();
    return 0;
}

int CColorLogBox::FullyVisibleRows() const {
    return std::max(viewport()->height() / GetItemHeight(), 1);
}

void CColorLogBox::UpdateRowSize() {
    items_->setRowSize(QSize(horizontal_extent_, GetItemHeight()));
}

int CColorLogBox::GetItemHeight() const {
    return item_height_ > 0 ? item_height_ : std::max(fontMetrics().height(), 1);
}

int CColorLogBox::SetItemHeight(int height) {
    if (height < 1 || height > kMaxItemHeight) {
        return kListBoxErr;
    }
    item_height_ = height;
    UpdateRowSize();
    // Rows of uniform size are measured once per layout; lay them out anew.
    doItemsLayout();
    viewport()->update();
    return 0;
}

void CColorLogBox::SetHorizontalExtent(int extent) {
    extent = std::max(extent, 0);
    if (extent == horizontal_extent_) {
        return;
    }
    horizontal_extent_ = extent;
    UpdateRowSize();
    // The rows' width is the extent; it takes effect with the next layout, which may not run
    // inside a paint (a row's drawing is what widens the extent).
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void CColorLogBox::SetRedraw(bool redraw) {
    // Turning updates back on repaints the whole box once.
    setUpdatesEnabled(redraw);
}

int CColorLogBox::GetCapacity() const {
    return items_->capacity();
}

void CColorLogBox::SetCapacity(int capacity) {
    items_->setCapacity(capacity);
}

// --- The view. ---

void CColorLogBox::doItemsLayout() {
    QListView::doItemsLayout();
    if (pending_top_ >= 0) {
        const int top = pending_top_;
        pending_top_ = -1;
        verticalScrollBar()->setValue(top);
    }
}

void CColorLogBox::updateGeometries() {
    QListView::updateGeometries();
    // The rows are as wide as the extent, so Qt's range is 0 to extent - viewport width with a
    // page of one viewport; an arrow click moves by a character rather than by a whole row.
    horizontalScrollBar()->setSingleStep(std::max(fontMetrics().averageCharWidth(), 1));
}

void CColorLogBox::rowsInserted(const QModelIndex& parent, int start, int end) {
    QListView::rowsInserted(parent, start, end);
    // The caret sits on the first row as soon as there is one, so a focused box shows it.
    if (!currentIndex().isValid() && items_->count() > 0) {
        selectionModel()->setCurrentIndex(items_->index(0, 0), QItemSelectionModel::NoUpdate);
    }
}

void CColorLogBox::paintEvent(QPaintEvent* event) {
    // Rows added since the last layout are painted too, even when the paint comes first.
    executeDelayedItemsLayout();
    QListView::paintEvent(event);
    if (items_->count() != 0 || !hasFocus()) {
        return;
    }
    // An empty box that has the focus shows the focus frame where the first row would be.
    QPainter painter(viewport());
    DeviceContext dc(&painter);
    DrawItemStruct item;
    item.dc = &dc;
    item.itemID = -1;
    item.itemAction = kDrawFocus;
    item.itemState = kItemFocus;
    item.rcItem = Rect{0, 0, viewport()->width(), GetItemHeight()};
    DrawItem(item);
}

void CColorLogBox::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        UpdateRowSize();
    }
    if (event->type() == QEvent::FontChange && item_height_ == 0) {
        doItemsLayout();
        viewport()->update();
    }
}

void CColorLogBox::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    if (items_->count() == 0) {
        viewport()->update();
    }
}

void CColorLogBox::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    if (items_->count() == 0) {
        viewport()->update();
    }
}

void CColorLogBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void CColorLogBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void CColorLogBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    OnLButtonDblClk(event);
}

void CColorLogBox::OnLButtonDblClk(QMouseEvent* event) {
    QListView::mouseDoubleClickEvent(event);
}

QItemSelectionModel::SelectionFlags CColorLogBox::selectionCommand(const QModelIndex& index,
                                                                   const QEvent* event) const {
    // Shift (without Ctrl) selects from the anchor to the item and nothing else: the selection
    // is replaced, not extended.
    if (index.isValid() && event != nullptr &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
        const Qt::KeyboardModifiers modifiers = static_cast<const QInputEvent*>(event)->modifiers();
        if ((modifiers & Qt::ShiftModifier) != 0 && (modifiers & Qt::ControlModifier) == 0) {
            return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current |
                   QItemSelectionModel::Rows;
        }
    }
    return QListView::selectionCommand(index, event);
}

}  // namespace vandrel
