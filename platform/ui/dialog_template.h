// Dialog templates: the layout of a dialog as plain data, in dialog units.
//
// A template names the dialog's caption, font, style and size, and lists its items in order;
// that order is also the tab order. Positions and sizes are in dialog units: a horizontal unit
// is a quarter of the dialog font's average character width, a vertical unit an eighth of its
// height (see DialogBaseUnits in dialog.h). The application writes its templates as tables and
// registers them under their resource ids; a Dialog is built from one.
//
// Item styles combine the WindowStyle bits of window.h with those of the item's kind (the
// static styles of window.h and static_control.h, the list box styles of list_box.h, the push
// button styles below). The builder stores them with the item's widget.
#pragma once

#include <string>
#include <vector>

namespace vandrel {

// Dialog (window) styles.
enum DialogStyle : unsigned {
    kDialogSetFont = 0x00000040u,     // the template names a font
    kDialogModalFrame = 0x00000080u,  // fixed frame, not resizable
    kDialogMinimizeBox = 0x00020000u,
    kDialogSysMenu = 0x00080000u,  // a system menu and a close box
    kDialogCaption = 0x00C00000u,  // a title bar
    kDialogVisible = 0x10000000u,
    kDialogPopup = 0x80000000u,
};

// Push button styles.
enum ButtonStyle : unsigned {
    kButtonDefPush = 0x0001u,  // the default button: Enter clicks it when no button has focus
};

// The kinds of item a dialog builds.
enum class DialogItemKind {
    PushButton,  // a QPushButton
    Static,      // a StaticWidget (static_control.h)
    ListBox,     // a ListBoxWidget (list_box.h)
};

struct DialogItem {
    int id = -1;  // -1: an item the code never addresses
    DialogItemKind kind = DialogItemKind::Static;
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
    std::string fontName;
    int pointSize = 8;
    std::vector<DialogItem> items;
};

// Registers `dialog` under its id, replacing what was there.
void RegisterDialogTemplate(DialogTemplate dialog);
// Removes the template registered under `id`, if any.
void UnregisterDialogTemplate(int id);
// The template registered under `id`, or null. The pointer stays valid until that id is
// registered again or removed.
const DialogTemplate* FindDialogTemplate(int id);

}  // namespace vandrel
