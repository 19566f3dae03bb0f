/*
 * Builds the dialog templates, the context menu, the About string and the icon as plain data and
 * files them by id in the maps of an AppResources object. The constructor fills the maps once;
 * after that the lookups only read them, and an id that is not there comes back as an empty or
 * null value, not as an error. FindMenu and FindDialogTemplate hand out pointers into the maps, so
 * the object has to outlive their users. Positions and sizes are in dialog units, which
 * TemplateDialog turns into pixels from the dialog's font.
 */
#include "app/resources.h"

#include "app/app_icon.h"
#include "app/template_dialog.h"
#include "controls/color_log_box.h"

namespace vandrel {

namespace {

// Part of every item's style below. BuildItems shows a widget only when kStyleVisible is set, so
// an item without it would be created hidden.
constexpr unsigned kChildVisible = kStyleChild | kStyleVisible;

}  // namespace

// The order of the items matters: BuildItems chains the tab order through it and the test compares
// it entry by entry, so a new item belongs where Tab should reach it.
DialogTemplate MainDialogTemplate() {
    DialogTemplate dialog;
    dialog.id = kMainDialogId;
    dialog.caption = "Vandrel";
    dialog.x = 0;
    dialog.y = 0;
    // The size of the client area, without the frame. With base units of 6 by 13 pixels it becomes
    // 243 * 6 / 4 = 364.5, rounded to 365, by 231 * 13 / 8 = 375.375, rounded to 375.
    dialog.cx = 243;
    dialog.cy = 231;
    // kDialogMinimizeBox counts only together with kDialogSysMenu, and without kDialogSetFont the
    // font name and size below would be ignored in favour of the application's font.
    dialog.style = kDialogPopup | kDialogVisible | kDialogCaption | kDialogSysMenu |
                   kDialogMinimizeBox | kDialogModalFrame | kDialogSetFont;
    dialog.font_name = "MS Sans Serif";
    dialog.point_size = 8;
    // No button here has kButtonDefPush, so BuildItems adds its hidden default button. The line
    // break in the third button's text needs kButtonMultiline: without it ButtonText turns the
    // line feed into a space.
    dialog.items = {
        {.id = kRunTestOnceId,
         .kind = DialogItemKind::kPushButton,
         .text = "Run Test Once",
         .x = 6,
         .y = 5,
         .cx = 71,
         .cy = 24,
         .style = kChildVisible | kStyleTabStop},
        {.id = kRunTest100TimesId,
         .kind = DialogItemKind::kPushButton,
         .text = "Run Test 100 Times",
         .x = 86,
         .y = 5,
         .cx = 71,
         .cy = 24,
         .style = kChildVisible | kStyleTabStop},
        {.id = kRunTest100TimesLimitedId,
         .kind = DialogItemKind::kPushButton,
         .text = "Run Test 100 Times\r\n(limit 200 lines)",
         .x = 166,
         .y = 5,
         .cx = 71,
         .cy = 24,
         .style = kChildVisible | kStyleTabStop | kButtonMultiline},
        {.id = kLogBoxId,
         .kind = DialogItemKind::kListBox,
         .text = "",
         .x = 5,
         .y = 37,
         .cx = 233,
         .cy = 170,
         .style = kChildVisible | kStyleBorder | kStyleVScroll | kStyleHScroll | kStyleTabStop |
                  kListBoxNotify | kListBoxOwnerDrawFixed | kListBoxHasStrings |
                  kListBoxNoIntegralHeight | kListBoxExtendedSel},
        {.id = kTimeDisplayId,
         .kind = DialogItemKind::kStatic,
         .text = "time",
         .x = 156,
         .y = 208,
         .cx = 82,
         .cy = 18,
         .style = kChildVisible | kStyleGroup | kStaticLeft},
        {.id = kCountDisplayId,
         .kind = DialogItemKind::kStatic,
         .text = "count",
         .x = 112,
         .y = 208,
         .cx = 38,
         .cy = 18,
         .style = kChildVisible | kStyleGroup | kStaticRight},
    };
    return dialog;
}

// The items with id -1 cannot be told apart by GetDlgItem, which returns the first match; an item
// that code has to reach needs an id of its own, as the link and OK have.
DialogTemplate AboutDialogTemplate() {
    DialogTemplate dialog;
    dialog.id = kAboutDialogId;
    dialog.caption = "About Vandrel";
    dialog.x = 0;
    dialog.y = 0;
    dialog.cx = 270;
    dialog.cy = 131;
    // Not visible by style: the modal loop shows the box.
    dialog.style =
        kDialogPopup | kDialogCaption | kDialogSysMenu | kDialogModalFrame | kDialogSetFont;
    dialog.font_name = "MS Sans Serif";
    dialog.point_size = 8;
    dialog.items = {
        {.id = -1,
         .kind = DialogItemKind::kStatic,
         .text = "",
         .x = 11,
         .y = 14,
         .cx = 20,
         .cy = 20,
         .style = kChildVisible | kStaticIcon | kStaticCenterImage | kStyleBorder,
         .icon = kAppIconId},
        {.id = -1,
         .kind = DialogItemKind::kStatic,
         .text = "Vandrel Version 1.0",
         .x = 40,
         .y = 13,
         .cx = 140,
         .cy = 8,
         .style = kChildVisible | kStaticNoPrefix | kStyleGroup},
        {.id = -1,
         .kind = DialogItemKind::kStatic,
         .text = "Copyright (C) 2026 The Vandrel authors",
         .x = 40,
         .y = 27,
         .cx = 165,
         .cy = 8,
         .style = kChildVisible | kStyleGroup},
        {.id = -1,
         .kind = DialogItemKind::kStatic,
         .text = "This software is provided as is, without warranty of any kind. The authors "
                 "are not liable for any damage or loss of business arising from its use.",
         .x = 40,
         .y = 67,
         .cx = 165,
         .cy = 34,
         .style = kChildVisible | kStyleGroup},
        {.id = kMailLinkId,
         .kind = DialogItemKind::kStatic,
         .text = "Send email to Merrowby",
         .x = 90,
         .y = 113,
         .cx = 90,
         .cy = 8,
         .style = kChildVisible | kStaticCenterImage | kStyleGroup},
        {.id = kIdOk,
         .kind = DialogItemKind::kPushButton,
         .text = "OK",
         .x = 209,
         .y = 9,
         .cx = 50,
         .cy = 14,
         .style = kChildVisible | kButtonDefPush | kStyleGroup | kStyleTabStop},
        {.id = -1,
         .kind = DialogItemKind::kStatic,
         .text = "This program is released into the public domain. Anyone is free to use "
                 "it in any way.",
         .x = 40,
         .y = 43,
         .cx = 165,
         .cy = 18,
         .style = kChildVisible | kStyleGroup},
    };
    return dialog;
}

// The single top-level item is the popup, so the commands are reached through items[0].items.
// Their mnemonics S, C and L differ, so each key picks one command.
MenuResource LogContextMenu() {
    return MenuResource{
        kLogContextMenuId,
        {MenuItem::Popup("Colvane",
                         {
                             MenuItem::Command(ID_EDIT_SELECT_ALL, "&Select All"),
                             MenuItem::Command(ID_EDIT_COPY, "&Copy"),
                             MenuItem::Command(ID_EDIT_CLEAR, "C&lear"),
                         })},
    };
}

AppResources::AppResources() {
    // Taken by value because the elements of an initializer list are const: through a reference,
    // std::move would quietly copy the template.
    for (DialogTemplate dialog : {MainDialogTemplate(), AboutDialogTemplate()}) {
        const int id = dialog.id;
        // emplace keeps the first entry when an id occurs twice, whereas SetMenu and SetString
        // replace it, so dialog ids must differ.
        dialogs_.emplace(id, std::move(dialog));
    }
    SetMenu(LogContextMenu());
    SetString(kAboutStringId, "&About Vandrel...");
    icons_.emplace(kAppIconId, AppIcon());
}

AppResources::~AppResources() = default;

// The text is returned as a copy and stays valid after RemoveString or SetString.
std::optional<std::string> AppResources::FindString(unsigned id) const {
    const auto it = strings_.find(id);
    return it == strings_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// Adding or removing other menus leaves the pointer valid, since std::map does not move its
// entries. RemoveMenu with this id ends it, and SetMenu with this id changes the menu behind it.
const MenuResource* AppResources::FindMenu(int id) const {
    const auto it = menus_.find(id);
    return it == menus_.end() ? nullptr : &it->second;
}

// No method removes or replaces a template after construction, so the pointer holds as long as the
// object.
const DialogTemplate* AppResources::FindDialogTemplate(int id) const {
    const auto it = dialogs_.find(id);
    return it == dialogs_.end() ? nullptr : &it->second;
}

// For a missing id StaticText gets a null icon and draws nothing but its border.
QIcon AppResources::LoadIcon(int id) const {
    const auto it = icons_.find(id);
    return it == icons_.end() ? QIcon() : it->second;
}

const QCursor* AppResources::LoadCursor(int /*id*/) const {
    return nullptr;
}

// Filled by position, so two swapped strings would still compile. The numbers, their texts and the
// About box's version line are separate literals and have to be changed together.
const VersionInfo kVersionInfo = {
    {1, 0, 0, 1},           {1, 0, 0, 1}, "Vandrel", "1, 0, 0, 1",
    "1, 0, 0, 1",           "Vandrel",    "vandrel", "Copyright (C) the Vandrel authors",
    "merrowby@example.org",
};

}  // namespace vandrel
