// The colour log: an owner-drawn list box whose every line has its own text and background
// colour.
//
// CColorLogBox is attached to an existing list box widget (a ListBoxWidget with fixed-height
// owner drawing, stored strings, extended selection and both scroll bars). Lines are only
// appended; when the box is full, the oldest lines make room (see AddLine). Each line is kept
// in the box itself as one item: the byte text colour + 1, the byte background colour + 1,
// then the text, which never holds CR or LF. The box keeps no copy of its own.
//
// Drawing expands tabs to stops eight character widths apart and widens the horizontal
// scroll range to the widest line drawn so far. A right click (or the keyboard's context
// menu request) shows the first popup of menu resource ContextMenuId with Select All, Copy
// and Clear; Ctrl+A and Ctrl+C do Select All and Copy as well. Copy puts the selected lines on
// the clipboard as plain text, one per line, each ended by a single LF.
//
// Colours are ColorIndex values (0..15). A text colour of 16 or more is logged as Black; a
// background colour of 16 or more is logged, and drawn, as White. An item that carries a
// colour byte outside 1..16 (one not written by AddLine) is drawn in Black on White.
//
// Every operation does nothing without an attached widget. Only the user-interface thread may
// use the box.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#include <QFont>

#include "platform/colors.h"
#include "platform/log_text.h"
#include "platform/ui/list_box.h"

// The colours of the log, indexed by ColorIndex.
inline constexpr vandrel::COLORREF ColorTable[vandrel::kColorCount] = {
    vandrel::RGB(0, 0, 0),        // Black
    vandrel::RGB(255, 255, 255),  // White
    vandrel::RGB(128, 0, 0),      // Maroon
    vandrel::RGB(0, 128, 0),      // Green
    vandrel::RGB(128, 128, 0),    // Olive
    vandrel::RGB(0, 0, 128),      // Navy
    vandrel::RGB(128, 0, 128),    // Purple
    vandrel::RGB(0, 128, 128),    // Teal
    vandrel::RGB(192, 192, 192),  // Silver
    vandrel::RGB(128, 128, 128),  // Gray
    vandrel::RGB(255, 0, 0),      // Red
    vandrel::RGB(0, 255, 0),      // Lime
    vandrel::RGB(255, 255, 0),    // Yellow
    vandrel::RGB(0, 0, 255),      // Blue
    vandrel::RGB(255, 0, 255),    // Fuchsia
    vandrel::RGB(0, 255, 255),    // Aqua
};

// The commands of the log's context menu (the standard edit command ids).
inline constexpr int ID_EDIT_CLEAR = 57632;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_SELECT_ALL = 57642;

// Puts `text` on the clipboard as plain text. TRUE (1) on success; FALSE (0) when the text is
// null or there is no clipboard, which is then left alone.
int CopyTextToClipboard(const char* text);

class CColorLogBox : public vandrel::ListBox {
  public:
    // The tab stops kept for tabbed output.
    static constexpr int kTabStopCount = 100;
    // Room of Printf's format and result buffers, NUL included.
    static constexpr std::size_t kPrintfBufferSize = vandrel::kLogBufferSize;

    // Sets the attributes below; the highlight colours are the system's now and stay so.
    // Creates no widget: attach the box to an existing list box widget.
    CColorLogBox();
    ~CColorLogBox() override;

    // Appends one line, then scrolls it into view. CR and LF in `text` become one space each
    // (a null text counts as ""). When the box is full, the oldest 20 lines are dropped (all
    // but one when it holds fewer than 20) while repainting is suspended, and the line is
    // added once more; a box that is full with fewer than 2 lines loses the new line.
    void AddLine(unsigned textColor, unsigned char bkColor, const char* text);

    // Formats a line and appends it with AddLine. With `resourceId` 0 the format is `format`;
    // otherwise it is the string resource `resourceId` (`format` is ignored), or, when there is
    // none, the text "Failed to load string resource <id>". The format is cut to its first
    // 1023 bytes and the result to its first 1023 characters.
    void Printf(unsigned textColor, unsigned char bkColor, unsigned resourceId, const char* format,
                ...) __attribute__((format(printf, 5, 6)));
    // Printf with the values in a va_list, for callers that forward theirs.
    void VPrintf(unsigned textColor, unsigned char bkColor, unsigned resourceId, const char* format,
                 va_list args);

    // Copies item `index`, colour bytes included, and a NUL into `buffer`, which the caller
    // sized for at least GetTextLen(index) + 1 bytes. Returns the length, or -1 (kListBoxErr)
    // for a bad index. Without a widget returns -1 and leaves the buffer alone; otherwise the
    // buffer's first byte is set to 0 before the item is read.
    int GetRawText(int index, char* buffer) const;

    // The text of line `index` without its two colour bytes; empty for an item of two bytes
    // or fewer, or a bad index. Left untouched without a widget.
    void GetLineText(int index, std::string& text) const;

    // Removes every line and sets the horizontal extent and WidestExtent to 0.
    virtual void ResetContent();

    // Gives the box `font` (null: the inherited font) and takes the row height and tab stops
    // from it (the stops from the width of '9', until the next row is drawn). WidestExtent
    // goes back to 0; the horizontal extent stays until the next line is drawn.
    virtual void SetFont(const QFont* font, bool redraw);

    // Draws one line: its colours (the highlight colours when selected), the text with tabs
    // expanded, the focus frame. Measures 'c' first and recomputes TabStops from it.
    void DrawItem(const vandrel::DrawItemStruct& item) override;
    // Keeps the height the box has.
    void MeasureItem(vandrel::MeasureItemStruct& item) override;
    // Lines are never sorted: 0.
    int CompareItem(const vandrel::CompareItemStruct& item) override;

    // The context menu commands. Select All selects every line, Copy puts the selected
    // non-empty lines on the clipboard (nothing selected: the clipboard stays as it was),
    // Clear calls ResetContent.
    void OnEditSelectAll();
    void OnEditCopy();
    void OnEditClear();

    // Widest line drawn so far, in pixels: text width plus a vertical scroll bar's width.
    int WidestExtent = 0;
    // Distance between tab stops in character widths.
    int TabSize = 8;
    // Background and text colour of selected lines.
    vandrel::COLORREF HighlightColor;
    vandrel::COLORREF HighlightTextColor;
    // Tab stop positions in pixels: CharWidth * TabSize * (i + 1).
    int TabStops[kTabStopCount];
    // The character width TabStops were computed from.
    int CharWidth = 7;
    // Menu resource of the right-click menu; -1 for none.
    int ContextMenuId = -1;

  protected:
    // Double clicks get the list box's default handling.
    bool OnLButtonDblClk(unsigned flags, vandrel::Point point) override;
    // Shows the menu at `screenPoint` as received and carries out the chosen command.
    bool OnContextMenu(vandrel::Point screenPoint) override;
    // Ctrl+A: Select All; Ctrl+C: Copy. Other keys get the default handling.
    bool OnKeyDown(int key, unsigned modifiers) override;

  private:
    void ComputeTabStops();
    // DrawItem's part for a whole or selection redraw: colours, text and the widest extent.
    // Draws nothing for a line that cannot be read.
    void DrawLine(vandrel::DeviceContext& dc, const vandrel::DrawItemStruct& item);
    // Runs the menu command `id`; false for an id the box has no command for.
    bool OnCommand(int id);
};
