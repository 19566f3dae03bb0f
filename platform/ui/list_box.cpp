#include "platform/ui/list_box.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <QAbstractItemDelegate>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QScrollBar>

#include "platform/ui/device_context.h"
#include "platform/ui/list_box_model.h"

namespace vandrel {

namespace {

// The largest row height a box takes.
constexpr int kMaxItemHeight = 255;

ListBox* AttachedListBox(const QWidget* widget) {
    return dynamic_cast<ListBox*>(Window::FromWidget(widget));
}

// The look of a row nobody draws for: the bytes as text in the list colours, highlighted when
// selected, with the focus frame on the caret row.
void DrawPlainItem(const DrawItemStruct& item, std::string_view text) {
    DeviceContext& dc = *item.dc;
    if (item.itemID >= 0 && (item.itemAction & (kDrawEntire | kDrawSelect)) != 0) {
        const bool selected = (item.itemState & kItemSelected) != 0;
        dc.SetBkColor(GetSysColor(selected ? SysColor::Highlight : SysColor::Window));
        dc.SetTextColor(GetSysColor(selected ? SysColor::HighlightText : SysColor::WindowText));
        dc.ExtTextOut(item.rcItem.left + 2, item.rcItem.top, kTextOutOpaque, &item.rcItem, text);
    }
    if ((item.itemAction & kDrawFocus) != 0 ||
        ((item.itemAction & kDrawEntire) != 0 && (item.itemState & kItemFocus) != 0)) {
        dc.DrawFocusRect(item.rcItem);
    }
}

}  // namespace

// Hands every row to the attached ListBox's DrawItem; rows are as tall as the item height.
class ListBoxWidget::Delegate : public QAbstractItemDelegate {
  public:
    explicit Delegate(ListBoxWidget* view) : QAbstractItemDelegate(view), view_(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int row = index.row();
        const std::string* text = view_->items().text(row);
        if (text == nullptr) {
            return;
        }
        DeviceContext dc(painter);
        DrawItemStruct item;
        item.dc = &dc;
        item.itemID = row;
        item.itemAction = kDrawEntire;
        if ((option.state & QStyle::State_Selected) != 0) {
            item.itemState |= kItemSelected;
        }
        if ((option.state & QStyle::State_HasFocus) != 0) {
            item.itemState |= kItemFocus;
        }
        // The row reaches over the whole scroll range, shifted by the scroll position that
        // the option's rectangle already carries.
        const int width = std::max(view_->viewport()->width(), view_->horizontalExtent());
        item.rcItem = Rect{option.rect.left(), option.rect.top(), option.rect.left() + width,
                           option.rect.top() + option.rect.height()};
        item.itemData = view_->items().itemData(row);
        if (ListBox* box = AttachedListBox(view_)) {
            box->DrawItem(item);
        } else {
            DrawPlainItem(item, *text);
        }
    }

    // Every row is as wide as the horizontal extent: that makes the content that wide, and
    // the horizontal scroll range with it.
    QSize sizeHint(const QStyleOptionViewItem& /*option*/,
                   const QModelIndex& /*index*/) const override {
        return QSize(view_->horizontalExtent(), view_->itemHeight());
    }

  private:
    ListBoxWidget* view_;
};

ListBoxWidget::ListBoxWidget(QWidget* parent, unsigned style)
    : QListView(parent), model_(new ListBoxModel(this)) {
    Window::SetStyle(this, style);
    setModel(model_);
    setItemDelegate(new Delegate(this));
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setDragEnabled(false);
    if ((style & kListBoxNoSel) != 0) {
        setSelectionMode(QAbstractItemView::NoSelection);
    } else if ((style & kListBoxExtendedSel) != 0) {
        setSelectionMode(QAbstractItemView::ExtendedSelection);
    } else if ((style & kListBoxMultipleSel) != 0) {
        setSelectionMode(QAbstractItemView::MultiSelection);
    } else {
        setSelectionMode(QAbstractItemView::SingleSelection);
    }
    setVerticalScrollBarPolicy((style & kStyleVScroll) != 0 ? Qt::ScrollBarAsNeeded
                                                            : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy((style & kStyleHScroll) != 0 ? Qt::ScrollBarAsNeeded
                                                              : Qt::ScrollBarAlwaysOff);
    if ((style & kStyleBorder) != 0) {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    } else {
        setFrameStyle(QFrame::NoFrame);
    }
}

ListBoxWidget::~ListBoxWidget() = default;

int ListBoxWidget::itemHeight() const {
    return itemHeight_ > 0 ? itemHeight_ : std::max(fontMetrics().height(), 1);
}

bool ListBoxWidget::setItemHeight(int height) {
    if (height < 1) {
        return false;
    }
    itemHeight_ = height;
    // Rows of uniform size are measured once per layout; lay them out anew.
    doItemsLayout();
    viewport()->update();
    return true;
}

void ListBoxWidget::setHorizontalExtent(int extent) {
    extent = std::max(extent, 0);
    if (extent == horizontalExtent_) {
        return;
    }
    horizontalExtent_ = extent;
    // The rows' width is the extent; it takes effect with the next layout, which may not run
    // inside a paint (a row's drawing is what widens the extent).
    scheduleDelayedItemsLayout();
    viewport()->update();
}

int ListBoxWidget::topIndex() const {
    const int count = model_->count();
    if (count == 0) {
        return 0;
    }
    const int top = pendingTop_ >= 0 ? pendingTop_ : verticalScrollBar()->value();
    return std::clamp(top, 0, count - 1);
}

bool ListBoxWidget::setTopIndex(int index) {
    if (index < 0 || index >= model_->count()) {
        return false;
    }
    // Rows scroll one at a time and the last row stops at the bottom edge. The scroll range
    // catches up with the items at the next layout, which Qt runs before the next paint; until
    // then the top is kept here. Laying out every add at once would cost time in proportion
    // to the number of rows, for every add.
    const int lastTop = std::max(model_->count() - fullyVisibleRows(), 0);
    pendingTop_ = std::min(index, lastTop);
    scheduleDelayedItemsLayout();
    return true;
}

int ListBoxWidget::fullyVisibleRows() const {
    return std::max(viewport()->height() / itemHeight(), 1);
}

void ListBoxWidget::doItemsLayout() {
    QListView::doItemsLayout();
    if (pendingTop_ >= 0) {
        const int top = pendingTop_;
        pendingTop_ = -1;
        verticalScrollBar()->setValue(top);
    }
}

void ListBoxWidget::updateGeometries() {
    QListView::updateGeometries();
    // The rows are as wide as the extent, so Qt's range is 0 to extent - viewport width with a
    // page of one viewport; an arrow click moves by a character rather than by a whole row.
    horizontalScrollBar()->setSingleStep(std::max(fontMetrics().averageCharWidth(), 1));
}

void ListBoxWidget::rowsInserted(const QModelIndex& parent, int start, int end) {
    QListView::rowsInserted(parent, start, end);
    // The caret sits on the first row as soon as there is one, so a focused box shows it.
    if (!currentIndex().isValid() && model_->count() > 0) {
        selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
    }
}

void ListBoxWidget::paintEvent(QPaintEvent* event) {
    // Rows added since the last layout are painted too, even when the paint comes first.
    executeDelayedItemsLayout();
    QListView::paintEvent(event);
    if (model_->count() != 0 || !hasFocus()) {
        return;
    }
    // An empty box that has the focus shows the focus frame where the first row would be.
    ListBox* box = AttachedListBox(this);
    QPainter painter(viewport());
    DeviceContext dc(&painter);
    DrawItemStruct item;
    item.dc = &dc;
    item.itemID = -1;
    item.itemAction = kDrawFocus;
    item.itemState = kItemFocus;
    item.rcItem = Rect{0, 0, viewport()->width(), itemHeight()};
    if (box != nullptr) {
        box->DrawItem(item);
    } else {
        DrawPlainItem(item, {});
    }
}

void ListBoxWidget::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange && itemHeight_ == 0) {
        doItemsLayout();
        viewport()->update();
    }
}

void ListBoxWidget::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    if (model_->count() == 0) {
        viewport()->update();
    }
}

void ListBoxWidget::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    if (model_->count() == 0) {
        viewport()->update();
    }
}

void ListBoxWidget::keyPressEvent(QKeyEvent* event) {
    // A list box copies nothing by itself; the key goes on to whoever wants it.
    if (event->matches(QKeySequence::Copy)) {
        event->ignore();
        return;
    }
    QListView::keyPressEvent(event);
}

void ListBoxWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void ListBoxWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void ListBoxWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

QItemSelectionModel::SelectionFlags ListBoxWidget::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const {
    // With extended selection, Shift (without Ctrl) selects from the anchor to the item and
    // nothing else: the selection is replaced, not extended.
    if (selectionMode() == QAbstractItemView::ExtendedSelection && index.isValid() &&
        event != nullptr &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
        const Qt::KeyboardModifiers modifiers = static_cast<const QInputEvent*>(event)->modifiers();
        const bool rightButton =
            event->type() == QEvent::MouseButtonPress &&
            static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton;
        if ((modifiers & Qt::ShiftModifier) != 0 && (modifiers & Qt::ControlModifier) == 0 &&
            !rightButton) {
            return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Current |
                   QItemSelectionModel::Rows;
        }
    }
    return QListView::selectionCommand(index, event);
}

// ---------------------------------------------------------------------------------------------

ListBox::ListBox() = default;

ListBox::~ListBox() = default;

ListBoxWidget* ListBox::listBox() const {
    return qobject_cast<ListBoxWidget*>(widget());
}

int ListBox::AddString(const char* text) {
    ListBoxWidget* box = listBox();
    if (box == nullptr || text == nullptr) {
        return kListBoxErr;
    }
    const int index = box->items().append(text);
    return index < 0 ? kListBoxErrSpace : index;
}

int ListBox::DeleteString(int index) {
    ListBoxWidget* box = listBox();
    if (box == nullptr || !box->items().remove(index)) {
        return kListBoxErr;
    }
    return box->items().count();
}

void ListBox::ResetContent() {
    if (ListBoxWidget* box = listBox()) {
        box->items().clear();
    }
}

int ListBox::GetCount() const {
    ListBoxWidget* box = listBox();
    return box != nullptr ? box->items().count() : kListBoxErr;
}

int ListBox::GetTextLen(int index) const {
    ListBoxWidget* box = listBox();
    const std::string* text = box != nullptr ? box->items().text(index) : nullptr;
    return text != nullptr ? static_cast<int>(text->size()) : kListBoxErr;
}

int ListBox::GetText(int index, char* buffer) const {
    ListBoxWidget* box = listBox();
    const std::string* text = box != nullptr ? box->items().text(index) : nullptr;
    if (text == nullptr || buffer == nullptr) {
        return kListBoxErr;
    }
    std::memcpy(buffer, text->c_str(), text->size() + 1);
    return static_cast<int>(text->size());
}

int ListBox::GetText(int index, std::string& text) const {
    ListBoxWidget* box = listBox();
    const std::string* item = box != nullptr ? box->items().text(index) : nullptr;
    if (item == nullptr) {
        return kListBoxErr;
    }
    text = *item;
    return static_cast<int>(text.size());
}

std::uintptr_t ListBox::GetItemData(int index) const {
    ListBoxWidget* box = listBox();
    return box != nullptr ? box->items().itemData(index) : 0;
}

int ListBox::SetItemData(int index, std::uintptr_t data) {
    ListBoxWidget* box = listBox();
    if (box == nullptr || !box->items().setItemData(index, data)) {
        return kListBoxErr;
    }
    box->viewport()->update();
    return 0;
}

int ListBox::GetTopIndex() const {
    ListBoxWidget* box = listBox();
    return box != nullptr ? box->topIndex() : kListBoxErr;
}

int ListBox::SetTopIndex(int index) {
    ListBoxWidget* box = listBox();
    return box != nullptr && box->setTopIndex(index) ? 0 : kListBoxErr;
}

int ListBox::GetSel(int index) const {
    ListBoxWidget* box = listBox();
    if (box == nullptr || box->items().text(index) == nullptr) {
        return kListBoxErr;
    }
    return box->selectionModel()->isSelected(box->model()->index(index, 0)) ? 1 : 0;
}

int ListBox::GetSelCount() const {
    ListBoxWidget* box = listBox();
    if (box == nullptr || box->selectionMode() == QAbstractItemView::SingleSelection ||
        box->selectionMode() == QAbstractItemView::NoSelection) {
        return kListBoxErr;
    }
    return static_cast<int>(box->selectionModel()->selectedRows().size());
}

int ListBox::GetCurSel() const {
    ListBoxWidget* box = listBox();
    if (box == nullptr) {
        return kListBoxErr;
    }
    if (box->selectionMode() == QAbstractItemView::SingleSelection) {
        const QModelIndexList rows = box->selectionModel()->selectedRows();
        return rows.isEmpty() ? kListBoxErr : rows.front().row();
    }
    const QModelIndex current = box->currentIndex();
    return current.isValid() ? current.row() : kListBoxErr;
}

int ListBox::SetCurSel(int index) {
    ListBoxWidget* box = listBox();
    if (box == nullptr || box->selectionMode() != QAbstractItemView::SingleSelection) {
        return kListBoxErr;
    }
    if (index == -1) {
        box->selectionModel()->clearSelection();
        return kListBoxErr;
    }
    if (box->items().text(index) == nullptr) {
        return kListBoxErr;
    }
    const QModelIndex item = box->model()->index(index, 0);
    box->selectionModel()->setCurrentIndex(
        item, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    box->scrollTo(item);
    return index;
}

int ListBox::SelItemRange(bool select, int first, int last) {
    ListBoxWidget* box = listBox();
    if (box == nullptr || (box->selectionMode() != QAbstractItemView::ExtendedSelection &&
                           box->selectionMode() != QAbstractItemView::MultiSelection)) {
        return kListBoxErr;
    }
    first = std::max(first, 0);
    last = std::min(last, box->items().count() - 1);
    if (first > last) {
        return 0;
    }
    const QItemSelection range(box->model()->index(first, 0), box->model()->index(last, 0));
    box->selectionModel()->select(
        range, (select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                   QItemSelectionModel::Rows);
    return 0;
}

int ListBox::GetItemHeight(int /*index*/) const {
    ListBoxWidget* box = listBox();
    return box != nullptr ? box->itemHeight() : kListBoxErr;
}

int ListBox::SetItemHeight(int /*index*/, int height) {
    ListBoxWidget* box = listBox();
    if (box == nullptr || height < 1 || height > kMaxItemHeight) {
        return kListBoxErr;
    }
    box->setItemHeight(height);
    return 0;
}

int ListBox::GetHorizontalExtent() const {
    ListBoxWidget* box = listBox();
    return box != nullptr ? box->horizontalExtent() : 0;
}

void ListBox::SetHorizontalExtent(int extent) {
    if (ListBoxWidget* box = listBox()) {
        box->setHorizontalExtent(extent);
    }
}

void ListBox::SetRedraw(bool redraw) {
    if (ListBoxWidget* box = listBox()) {
        // Turning updates back on repaints the whole box once.
        box->setUpdatesEnabled(redraw);
    }
}

int ListBox::GetCapacity() const {
    ListBoxWidget* box = listBox();
    return box != nullptr ? box->items().capacity() : 0;
}

void ListBox::SetCapacity(int capacity) {
    if (ListBoxWidget* box = listBox()) {
        box->items().setCapacity(capacity);
    }
}

void ListBox::DrawItem(const DrawItemStruct& item) {
    std::string text;
    if (item.itemID >= 0) {
        GetText(item.itemID, text);
    }
    DrawPlainItem(item, text);
}

void ListBox::MeasureItem(MeasureItemStruct& /*item*/) {}

int ListBox::CompareItem(const CompareItemStruct& /*item*/) {
    return 0;
}

void ListBox::PreSubclassWindow() {
    ListBoxWidget* box = listBox();
    if (box == nullptr) {
        return;
    }
    MeasureItemStruct measure;
    measure.itemWidth = box->viewport()->width();
    measure.itemHeight = box->itemHeight();
    MeasureItem(measure);
    if (measure.itemHeight != box->itemHeight()) {
        SetItemHeight(0, measure.itemHeight);
    }
}

}  // namespace vandrel
