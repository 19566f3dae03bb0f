#include "app/resources.h"

#include "app/app_icon.h"
#include "controls/color_log_box.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/icon.h"
#include "platform/ui/list_box.h"
#include "platform/ui/menu.h"
#include "platform/ui/string_table.h"
#include "platform/ui/window.h"

namespace vandrel {

namespace {

constexpr unsigned kChildVisible = kStyleChild | kStyleVisible;

}  // namespace

DialogTemplate MainDialogTemplate() {
    DialogTemplate dialog;
    dialog.id = kMainDialogId;
    dialog.caption = "Vandrel";
    dialog.x = 0;
    dialog.y = 0;
    dialog.cx = 243;
    dialog.cy = 231;
    dialog.style = kDialogPopup | kDialogVisible | kDialogCaption | kDialogSysMenu |
                   kDialogMinimizeBox | kDialogModalFrame | kDialogSetFont;
    dialog.fontName = "MS Sans Serif";
    dialog.pointSize = 8;
    dialog.items = {
        {.id = kRunTestOnceId,
         .kind = DialogItemKind::PushButton,
         .text = "Run Test Once",
         .x = 6,
         .y = 5,
         .cx = 71,
         .cy = 24,
         .style = kChildVisible | kStyleTabStop},
        {.id = kRunTest100TimesId,
         .kind = DialogItemKind::PushButton,
         .text = "Run Test 100 Times",
         .x = 86,
         .y = 5,
         .cx = 71,
         .cy = 24,
         .style = kChildVisible | kStyleTabStop},
        {.id = kRunTest100TimesLimitedId,
         .kind = DialogItemKind::PushButton,
         .text = "Run Test 100 Times\r\n(limit 200 lines)",
         .x = 166,
         .y = 5,
         .cx = 71,
         .cy = 24,
         .style = kChildVisible | kStyleTabStop | kButtonMultiline},
        {.id = kLogBoxId,
         .kind = DialogItemKind::ListBox,
         .text = "",
         .x = 5,
         .y = 37,
         .cx = 233,
         .cy = 170,
         .style = kChildVisible | kStyleBorder | kStyleVScroll | kStyleHScroll | kStyleTabStop |
                  kListBoxNotify | kListBoxOwnerDrawFixed | kListBoxHasStrings |
                  kListBoxNoIntegralHeight | kListBoxExtendedSel},
        {.id = kTimeDisplayId,
         .kind = DialogItemKind::Static,
         .text = "time",
         .x = 156,
         .y = 208,
         .cx = 82,
         .cy = 18,
         .style = kChildVisible | kStyleGroup | kStaticLeft},
        {.id = kCountDisplayId,
         .kind = DialogItemKind::Static,
         .text = "count",
         .x = 112,
         .y = 208,
         .cx = 38,
         .cy = 18,
         .style = kChildVisible | kStyleGroup | kStaticRight},
    };
    return dialog;
}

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

void RegisterAppResources() {
    RegisterDialogTemplate(MainDialogTemplate());
    RegisterMenu(LogContextMenu());
    RegisterString(static_cast<int>(kAboutStringId), "&About Vandrel...");
    RegisterIcon(kAppIconId, AppIcon());
}

const VersionInfo kVersionInfo = {
    {1, 0, 0, 1},           {1, 0, 0, 1}, "Vandrel", "1, 0, 0, 1",
    "1, 0, 0, 1",           "Vandrel",    "vandrel", "Copyright (C) the Vandrel authors",
    "merrowby@example.org",
};

}  // namespace vandrel
