// An owner-drawn list box: rows of one fixed height that keep their strings and are drawn by
// the control class attached to them.
//
// ListBoxWidget is the widget a dialog creates for a list box item. It holds the items' bytes
// (a ListBoxModel) and draws each visible row by handing a DrawItemStruct to the ListBox
// attached to it, whose DrawItem paints the row through a DeviceContext. Without an attached
// ListBox a row shows its bytes as plain text.
//
// ListBox is the Window subclass a control derives from. Its operations mirror the requests a
// list box answers: each returns the requested value or kListBoxErr, and a full box answers an
// add with kListBoxErrSpace. Every operation asks first whether a ListBoxWidget is attached and
// does nothing (returning kListBoxErr, 0 or an empty value) without one.
//
// Only the user-interface thread may use these classes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QListView>

#include "platform/ui/geometry.h"
#include "platform/ui/window.h"

namespace vandrel {

class DeviceContext;
class ListBoxModel;

// Style bits of a list box, kept with the widget beside the WindowStyle bits.
enum ListBoxStyle : unsigned {
    kListBoxNotify = 0x0001u,
    kListBoxMultipleSel = 0x0008u,  // every click toggles an item
    kListBoxOwnerDrawFixed = 0x0010u,
    kListBoxHasStrings = 0x0040u,
    kListBoxNoIntegralHeight = 0x0100u,
    kListBoxExtendedSel = 0x0800u,  // click, Shift-click and Ctrl-click select
    kListBoxNoSel = 0x4000u,        // items cannot be selected
};

// Results of the list box operations.
inline constexpr int kListBoxErr = -1;       // no window, bad index, request not possible
inline constexpr int kListBoxErrSpace = -2;  // the box is full: the item was not added

// What a row drawing is asked for; combine with |. The widget repaints whole rows, so it asks
// for kDrawEntire, and for kDrawFocus alone when it draws the focus frame of an empty box.
enum DrawItemAction : unsigned {
    kDrawEntire = 0x0001u,
    kDrawSelect = 0x0002u,
    kDrawFocus = 0x0004u,
};

// The state of the row being drawn; combine with |.
enum DrawItemState : unsigned {
    kItemSelected = 0x0001u,
    kItemFocus = 0x0010u,  // the row holds the keyboard caret and the box has the focus
};

// One row to draw. `dc` draws on the box's viewport (the client area, inside the border) and
// is valid for the DrawItem call only. `rcItem` is the row's rectangle in client coordinates:
// as tall as the item height, as wide as the client area or the horizontal extent, whichever
// is wider, and shifted left by the horizontal scroll position. `itemID` is the item's index,
// or -1 for the focus frame of an empty box (then `rcItem` is where the first row would be).
struct DrawItemStruct {
    DeviceContext* dc = nullptr;
    int itemID = -1;
    unsigned itemAction = 0;
    unsigned itemState = 0;
    Rect rcItem;
    std::uintptr_t itemData = 0;
};

// The row height asked of a control when it is attached: `itemHeight` holds the current height
// on entry, and what the control leaves there becomes the height of every row.
struct MeasureItemStruct {
    int itemID = 0;
    int itemWidth = 0;
    int itemHeight = 0;
    std::uintptr_t itemData = 0;
};

// Two items to order, for a box that sorts. These boxes keep the order items were added in.
struct CompareItemStruct {
    int itemID1 = -1;
    std::uintptr_t itemData1 = 0;
    int itemID2 = -1;
    std::uintptr_t itemData2 = 0;
};

class ListBoxWidget : public QListView {
    Q_OBJECT

  public:
    // `style` combines WindowStyle and ListBoxStyle bits; it is stored with the widget.
    // kListBoxExtendedSel gives extended selection: a click selects one item and makes it the
    // anchor, Shift-click (and Shift with an arrow key) replaces the selection by the items
    // from the anchor to the one clicked, Ctrl-click toggles one item. kListBoxMultipleSel
    // gives toggling selection, kListBoxNoSel none, anything else single selection.
    // kStyleVScroll and kStyleHScroll show the scroll bars when the content needs them;
    // kStyleBorder draws a one-pixel frame. The box handles the usual navigation keys; it
    // copies nothing itself, so Ctrl+C goes on to its parent unless the attached control
    // takes it.
    ListBoxWidget(QWidget* parent, unsigned style);
    ~ListBoxWidget() override;

    ListBoxModel& items() const { return *model_; }

    // Height of every row in pixels. Until it is set, it follows the widget's font (the
    // font's line height) and changes with it; once set it stays.
    int itemHeight() const;
    // Heights below 1 are refused (false).
    bool setItemHeight(int height);

    // The width in pixels over which the rows scroll horizontally: from the next layout on
    // (Qt runs it before the next paint), the horizontal scroll bar runs from 0 to
    // extent - viewport width (0 when the extent is not wider), with a page of one viewport
    // width. Starts at 0.
    int horizontalExtent() const { return horizontalExtent_; }
    void setHorizontalExtent(int extent);

    // The index of the first visible row (the one last asked for, before the layout has
    // caught up); 0 for an empty box.
    int topIndex() const;
    // Scrolls so that `index` is the first visible row, as far as the list allows (the last
    // row does not scroll above the bottom edge). False for an index out of range.
    bool setTopIndex(int index);

    // Lays the rows out now and applies a top row asked for since the last layout.
    void doItemsLayout() override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Only the left button selects and moves the caret: a right click leaves the selection as
    // it is, so a context menu acts on the lines the user selected.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    QItemSelectionModel::SelectionFlags selectionCommand(
        const QModelIndex& index, const QEvent* event = nullptr) const override;

  private:
    class Delegate;

    int fullyVisibleRows() const;

    ListBoxModel* model_;
    int itemHeight_ = 0;  // 0: follows the font
    int horizontalExtent_ = 0;
    int pendingTop_ = -1;  // the top row asked for, until the next layout applies it
};

class ListBox : public Window {
  public:
    ListBox();
    ~ListBox() override;

    // The attached widget, or null when none is attached or it is not a ListBoxWidget.
    ListBoxWidget* listBox() const;

    // Appends `text` (NUL-terminated bytes) as the last item. Returns its index, or
    // kListBoxErrSpace when the box holds GetCapacity() items already, or kListBoxErr for a
    // null text or without a window.
    int AddString(const char* text);
    // Removes item `index` and returns the number of items left, or kListBoxErr.
    int DeleteString(int index);
    // Removes every item. Leaves the horizontal extent as it is.
    void ResetContent();
    // The number of items, or kListBoxErr without a window.
    int GetCount() const;

    // The length of item `index` in bytes, or kListBoxErr for a bad index.
    int GetTextLen(int index) const;
    // Copies item `index` and a terminating NUL into `buffer`, which the caller sized for at
    // least GetTextLen(index) + 1 bytes. Returns the length, or kListBoxErr for a bad index
    // or a null buffer (the buffer is not touched then).
    int GetText(int index, char* buffer) const;
    // The same into a string; kListBoxErr leaves `text` as it was.
    int GetText(int index, std::string& text) const;

    // Caller data of an item, handed to DrawItem: GetItemData gives 0 for a bad index;
    // SetItemData returns 0, or kListBoxErr for a bad index.
    std::uintptr_t GetItemData(int index) const;
    int SetItemData(int index, std::uintptr_t data);

    // The first visible item; SetTopIndex scrolls as ListBoxWidget::setTopIndex does and
    // returns 0, or kListBoxErr for a bad index.
    int GetTopIndex() const;
    int SetTopIndex(int index);

    // Greater than 0 when item `index` is selected, 0 when not, kListBoxErr for a bad index.
    int GetSel(int index) const;
    // Number of selected items; kListBoxErr for a single-selection box.
    int GetSelCount() const;
    // The selected item of a single-selection box (kListBoxErr when none is selected), or the
    // caret item of a box with multiple selection.
    int GetCurSel() const;
    // Single selection: selects item `index` and scrolls it into view, returning `index`; -1
    // removes the selection and returns kListBoxErr. A box with multiple or extended
    // selection changes nothing and returns kListBoxErr.
    int SetCurSel(int index);
    // Multiple or extended selection: selects (or deselects) the items first..last, clipped
    // to the items there are; first > last or an empty box changes nothing. Returns 0, or
    // kListBoxErr for a single-selection box.
    int SelItemRange(bool select, int first, int last);

    // Height of every row. SetItemHeight takes heights of 1 to 255 and returns 0, else
    // kListBoxErr; `index` is ignored because all rows have one height.
    int GetItemHeight(int index) const;
    int SetItemHeight(int index, int height);

    // The width over which the rows scroll horizontally; see ListBoxWidget.
    int GetHorizontalExtent() const;
    void SetHorizontalExtent(int extent);

    // False suspends repainting of the box; true resumes it and repaints the box once.
    void SetRedraw(bool redraw);

    // The most items the box holds; ListBoxModel::kDefaultCapacity unless set.
    int GetCapacity() const;
    void SetCapacity(int capacity);

    // Draws one row. The base version fills the row with the list colours (the highlight
    // colours when selected), draws the item's bytes as text and the focus frame.
    virtual void DrawItem(const DrawItemStruct& item);
    // Asked once, when the control is attached; the base version keeps the height.
    virtual void MeasureItem(MeasureItemStruct& item);
    // Orders two items of a sorted box. These boxes never sort, so the widget does not ask;
    // the base version answers 0 (equal).
    virtual int CompareItem(const CompareItemStruct& item);

  protected:
    void PreSubclassWindow() override;
};

}  // namespace vandrel
