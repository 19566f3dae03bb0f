// Dialog templates: the layout of a dialog as plain data, in dialog units.
//
// A template names the dialog's caption, font, style and size, and lists its items in order;
// that order is also the tab order. Positions and sizes are in dialog units: a horizontal unit
// is a quarter of the dialog font's average character width, a vertical unit an eighth of its
// height (DialogBaseUnits). The application writes its templates as tables (resources.h); a
// TemplateDialog is built from one.
//
// Item styles combine the bits of controls/styles.h: the window bits and those of the item's
// kind.
#pragma once

#include <string>
#include <vector>

#include <QFont>

#include "controls/styles.h"
#include "platform/ui/geometry.h"

namespace vandrel {

// The kinds of item a dialog builds when no control of its own takes the item.
enum class DialogItemKind {
    kPushButton,  // a QPushButton
    kStatic,      // a StaticText (static_text.h)
    kListBox,     // a plain QListView
};

struct DialogItem {
    int id = -1;  // -1: an item the code never addresses
    DialogItemKind kind = DialogItemKind::kStatic;
    // The item's text. Line breaks are "\r\n"; a button shows several lines only with
    // kButtonMultiline.
    std::string text;
    int x = 0;  // position and size in dialog units
    int y = 0;
    int cx = 0;
    int cy = 0;
    unsigned style = 0;  // WindowStyle bits and the kind's own bits
    int icon = 0;        // icon resource id of an icon static (kStaticIcon)
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    int x = 0;  // position and size of the client area in dialog units
    int y = 0;
    int cx = 0;
    int cy = 0;
    unsigned style = 0;  // DialogStyle bits
    std::string font_name;
    int point_size = 8;
    std::vector<DialogItem> items;

    // The first item with `id`, or null.
    const DialogItem* Find(int item_id) const {
        for (const DialogItem& item : items) {
            if (item.id == item_id) {
                return &item;
            }
        }
        return nullptr;
    }
};

// A dialog font's base units in pixels: `cx` the average width of the 52 letters A-Z and a-z,
// rounded to the nearest pixel; `cy` the font's height. A dialog unit is cx / 4 pixels across
// and cy / 8 pixels down.
struct DialogBaseUnits {
    int cx = 0;
    int cy = 0;

    friend constexpr bool operator==(const DialogBaseUnits&, const DialogBaseUnits&) = default;
};

DialogBaseUnits MeasureDialogBaseUnits(const QFont& font);

// `value` * `numerator` / `denominator`, rounded to the nearest integer, halves away from zero;
// -1 when `denominator` is 0.
int MulDiv(int value, int numerator, int denominator);

// A rectangle given as position (left, top) and size (right - left, bottom - top) in dialog
// units, in pixels: each x and width scaled by cx / 4, each y and height by cy / 8, separately
// rounded.
Rect DialogUnitsToPixels(const Rect& units, DialogBaseUnits base);

// The font a template's dialog uses: its named family at its point size when that family is
// installed, else DejaVu Sans (then the platform's sans serif) at that size. Without
// kDialogSetFont, the application font.
QFont DialogFontFor(const DialogTemplate& dialog_template);

}  // namespace vandrel
