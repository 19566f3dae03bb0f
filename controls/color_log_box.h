// The colour log: an owner-drawn list box whose every line has its own text and background
// colour.
//
// CColorLogBox is a QListView over its own model of byte strings, with a delegate that hands
// every row to DrawItem. Lines are only appended; when the box is full, the oldest lines make
// room (see AddLine). Each line is kept in the model as one item: the byte text colour + 1, the
// byte background colour + 1, then the text, which never holds CR or LF. The box keeps no other
// copy. Rows have one fixed height; selection is extended (click, Shift-click, Ctrl-click; only
// the left button selects, so a context menu acts on the lines the user selected).
//
// Drawing expands tabs to stops eight character widths apart and widens the horizontal
// scroll range to the widest line drawn so far. A right click, the Menu key or Shift+F10 shows
// the first popup of menu resource ContextMenuId with Select All, Copy and Clear (from the
// keyboard at the focused line); Ctrl+A and Ctrl+C do Select All and Copy as well. Copy puts
// the selected lines on the clipboard as plain text, one per line, each ended by a single LF.
//
// To assistive technology the box is Qt's list: every item's name is its text without the two
// colour bytes. Each new non-empty line is announced (platform/ui/accessibility.h), so that a
// screen reader speaks the log as it grows.
//
// Colours are ColorIndex values (0..15). A text colour of 16 or more is logged as Black; a
// background colour of 16 or more is logged, and drawn, as White. An item that carries a
// colour byte outside 1..16 (one not written by AddLine) is drawn in Black on White.
//
// The list-box operations below return what a list box answers: the requested value, or
// kListBoxErr (-1) for a bad index, and kListBoxErrSpace (-2) for an add to a full box.
// Only the user-interface thread may use the box.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#include <QFont>
#include <QListView>

#include "controls/control_resources.h"
#include "platform/colors.h"
#include "platform/log_text.h"
#include "platform/ui/device_context.h"
#include "platform/ui/geometry.h"

namespace vandrel {

// The colours of the log, indexed by ColorIndex.
inline constexpr COLORREF ColorTable[kColorCount] = {
    RGB(0, 0, 0),        // Black
    RGB(255, 255, 255),  // White
    RGB(128, 0, 0),      // Maroon
    RGB(0, 128, 0),      // Green
    RGB(128, 128, 0),    // Olive
    RGB(0, 0, 128),      // Navy
    RGB(128, 0, 128),    // Purple
    RGB(0, 128, 128),    // Teal
    RGB(192, 192, 192),  // Silver
    RGB(128, 128, 128),  // Gray
    RGB(255, 0, 0),      // Red
    RGB(0, 255, 0),      // Lime
    RGB(255, 255, 0),    // Yellow
    RGB(0, 0, 255),      // Blue
    RGB(255, 0, 255),    // Fuchsia
    RGB(0, 255, 255),    // Aqua
};

// The commands of the log's context menu (the standard edit command ids).
inline constexpr int ID_EDIT_CLEAR = 57632;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_SELECT_ALL = 57642;

// Results of the list-box operations.
inline constexpr int kListBoxErr = -1;       // bad index, request not possible
inline constexpr int kListBoxErrSpace = -2;  // the box is full: the item was not added

// What a row drawing is asked for; combine with |. The view repaints whole rows, so it asks for
// kDrawEntire, and for kDrawFocus alone when it draws the focus frame of an empty box.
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

// One row to draw. `dc` draws on the box's viewport and is valid for the DrawItem call only.
// `rcItem` is the row's rectangle in viewport coordinates: as tall as the item height, as wide
// as the viewport or the horizontal extent, whichever is wider, and shifted left by the
// horizontal scroll position. `itemID` is the item's index, or -1 for the focus frame of an
// empty box (then `rcItem` is where the first row would be).
struct DrawItemStruct {
    DeviceContext* dc = nullptr;
    int itemID = -1;
    unsigned itemAction = 0;
    unsigned itemState = 0;
    Rect rcItem;
};

// Puts `text` on the clipboard as plain text. TRUE (1) on success; FALSE (0) when the text is
// null or there is no clipboard, which is then left alone.
int CopyTextToClipboard(const char* text);

class LogBoxModel;

class CColorLogBox : public QListView {
    Q_OBJECT

  public:
    // The tab stops kept for tabbed output.
    static constexpr int kTabStopCount = 100;
    // Room of Printf's format and result buffers, NUL included.
    static constexpr std::size_t kPrintfBufferSize = kLogBufferSize;
    // The most lines a box holds until told otherwise (SetCapacity).
    static constexpr int kDefaultCapacity = 32767;

    // Sets the attributes below; the highlight colours are the system's now and stay so. The
    // box has a one-pixel frame and both scroll bars as its content needs them. Its viewport
    // is White (ColorTable) under any palette, like the rows drawn on it.
    explicit CColorLogBox(QWidget* parent = nullptr);
    ~CColorLogBox() override;

    // Where menus and strings come from (not owned; null: none). The owner sets it.
    void SetResources(const ControlResources* resources) { resources_ = resources; }

    // Appends one line, then scrolls it into view. CR and LF in `text` become one space each
    // (a null text counts as ""). When the box is full, the oldest 20 lines are dropped (all
    // but one when it holds fewer than 20) while repainting is suspended, and the line is
    // added once more; a box that is full with fewer than 2 lines loses the new line.
    void AddLine(unsigned text_color, unsigned char bk_color, const char* text);

    // Formats a line and appends it with AddLine. With `resource_id` 0 the format is `format`;
    // otherwise it is the string resource `resource_id` (`format` is ignored), or, when there is
    // none, the text "Failed to load string resource <id>". The format is cut to its first
    // 1023 bytes and the result to its first 1023 characters.
    void Printf(unsigned text_color, unsigned char bk_color, unsigned resource_id,
                const char* format, ...) __attribute__((format(printf, 5, 6)));
    // Printf with the values in a va_list, for callers that forward theirs.
    void VPrintf(unsigned text_color, unsigned char bk_color, unsigned resource_id,
                 const char* format, va_list args);

    // Copies item `index`, colour bytes included, and a NUL into `buffer` of `size` bytes and
    // returns the item's length. The buffer's first byte is set to 0 first; kListBoxErr for a
    // bad index, and for a buffer too small for the item and its NUL (nothing more is written
    // then).
    int GetRawText(int index, char* buffer, std::size_t size) const;

    // The text of line `index` without its two colour bytes; empty for an item of two bytes
    // or fewer, or a bad index.
    void GetLineText(int index, std::string& text) const;

    // Removes every line and sets the horizontal extent and WidestExtent to 0.
    virtual void ResetContent();

    // Gives the box `font` (null: the application font) and takes the row height and tab stops
    // from it (the stops from the width of '9', until the next row is drawn). WidestExtent
    // goes back to 0; the horizontal extent stays until the next line is drawn.
    virtual void SetFont(const QFont* font, bool redraw);

    // Draws one line: its colours (the highlight colours when selected), the text with tabs
    // expanded, the focus frame. Measures 'c' first and brings TabStops up to that width.
    virtual void DrawItem(const DrawItemStruct& item);

    // The context menu commands. Select All selects every line, Copy puts the selected
    // non-empty lines on the clipboard (nothing selected: the clipboard stays as it was),
    // Clear calls ResetContent.
    void OnEditSelectAll();
    void OnEditCopy();
    void OnEditClear();

    // Shows the menu at `screen_point` as received and carries out the chosen command. Nothing
    // shows when ContextMenuId is -1 or names no menu resource.
    void OnContextMenu(Point screen_point);

    // --- The list-box operations the log is built on. ---
    // Appends `text` (NUL-terminated bytes) as the last item: its index, kListBoxErrSpace when
    // the box holds GetCapacity() items already, kListBoxErr for a null text.
    int AddString(const char* text);
    // Removes item `index` and returns the number of items left, or kListBoxErr.
    int DeleteString(int index);
    int GetCount() const;
    // The length of item `index` in bytes, or kListBoxErr.
    int GetTextLen(int index) const;
    // Greater than 0 when item `index` is selected, 0 when not, kListBoxErr for a bad index.
    int GetSel(int index) const;
    int GetSelCount() const;
    // Selects (or deselects) the items first..last, clipped to the items there are; first >
    // last or an empty box changes nothing. Returns 0.
    int SelItemRange(bool select, int first, int last);
    // The first visible item (the one last asked for, before the layout has caught up); 0 for
    // an empty box. SetTopIndex scrolls so that `index` is the first visible row, as far as the
    // list allows (the last row does not scroll above the bottom edge): 0, or kListBoxErr.
    int GetTopIndex() const;
    int SetTopIndex(int index);
    // Height of every row. Until it is set it follows the font's line height; SetItemHeight
    // takes 1 to 255 and returns 0, else kListBoxErr.
    int GetItemHeight() const;
    int SetItemHeight(int height);
    // The width over which the rows scroll horizontally: from the next layout on, the
    // horizontal scroll bar runs from 0 to extent - viewport width. Starts at 0.
    int GetHorizontalExtent() const { return horizontal_extent_; }
    void SetHorizontalExtent(int extent);
    // False suspends repainting of the box; true resumes it and repaints the box once.
    void SetRedraw(bool redraw);
    // The most items the box holds; kDefaultCapacity unless set. Lowering it below the count
    // keeps the items there are and refuses new ones until enough have gone.
    int GetCapacity() const;
    void SetCapacity(int capacity);

    // Widest line drawn so far, in pixels: text width plus a vertical scroll bar's width.
    int WidestExtent = 0;
    // Distance between tab stops in character widths.
    int TabSize = 8;
    // Background and text colour of selected lines.
    COLORREF HighlightColor;
    COLORREF HighlightTextColor;
    // Tab stop positions in pixels: CharWidth * TabSize * (i + 1).
    int TabStops[kTabStopCount];
    // The character width TabStops were computed from.
    int CharWidth = 7;
    // Menu resource of the right-click menu; -1 for none.
    int ContextMenuId = -1;

    void doItemsLayout() override;
    // Typing letters into the log selects nothing.
    void keyboardSearch(const QString& search) override;

  protected:
    // A mouse request comes with the mouse position, a keyboard one with the focused line's.
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Ctrl+A: Select All; Ctrl+C: Copy; Shift+F10: the context menu. Other keys move the caret
    // and the selection as in any list box.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Only the left button selects and moves the caret.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // A double click gets the list box's default handling.
    void OnLButtonDblClk(QMouseEvent* event);
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    QItemSelectionModel::SelectionFlags selectionCommand(
        const QModelIndex& index, const QEvent* event = nullptr) const override;

  private:
    class Delegate;
    friend class Delegate;

    // Fills TabStops from CharWidth and TabSize and notes both.
    void ComputeTabStops();
    // Gives the model the rows' size: the horizontal extent by the item height.
    void UpdateRowSize();
    // DrawItem's part for a whole or selection redraw: colours, text and the widest extent.
    // Draws nothing for a line that cannot be read.
    void DrawLine(DeviceContext& dc, const DrawItemStruct& item);
    int FullyVisibleRows() const;

    LogBoxModel* items_;
    const ControlResources* resources_ = nullptr;
    int item_height_ = 0;  // 0: follows the font
    int horizontal_extent_ = 0;
    int pending_top_ = -1;  // the top row asked for, until the next layout applies it
    // The CharWidth and TabSize that TabStops were last computed from.
    int stops_char_width_ = 0;
    int stops_tab_size_ = 0;
};

}  // namespace vandrel
