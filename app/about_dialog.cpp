#include "app/about_dialog.h"

#include <QApplication>

#include "app/application.h"
#include "app/resources.h"
#include "platform/ui/cursor.h"
#include "platform/ui/static_control.h"
#include "platform/ui/window.h"

namespace vandrel {

namespace {

constexpr unsigned kChildVisible = kStyleChild | kStyleVisible;

// The owner of a box opened without one: the running application's main window, or else the
// window the user is working in (null when there is none).
QWidget* DefaultOwner() {
    Application* app = Application::Instance();
    if (app != nullptr && app->MainWnd != nullptr && app->MainWnd->widget() != nullptr) {
        return app->MainWnd->widget();
    }
    return QApplication::activeWindow();
}

}  // namespace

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
    dialog.fontName = "MS Sans Serif";
    dialog.pointSize = 8;
    dialog.items = {
        {.id = -1,
         .kind = DialogItemKind::Static,
         .text = "",
         .x = 11,
         .y = 14,
         .cx = 20,
         .cy = 20,
         .style = kChildVisible | kStaticIcon | kStaticCenterImage | kStyleBorder,
         .icon = kAppIconId},
        {.id = -1,
         .kind = DialogItemKind::Static,
         .text = "Vandrel Version 1.0",
         .x = 40,
         .y = 13,
         .cx = 140,
         .cy = 8,
         .style = kChildVisible | kStaticNoPrefix | kStyleGroup},
        {.id = -1,
         .kind = DialogItemKind::Static,
         .text = "Copyright (C) 2026 The Vandrel authors",
         .x = 40,
         .y = 27,
         .cx = 165,
         .cy = 8,
         .style = kChildVisible | kStyleGroup},
        {.id = -1,
         .kind = DialogItemKind::Static,
         .text = "This software is provided as is, without warranty of any kind. The authors "
                 "are not liable for any damage or loss of business arising from its use.",
         .x = 40,
         .y = 67,
         .cx = 165,
         .cy = 34,
         .style = kChildVisible | kStyleGroup},
        {.id = kMailLinkId,
         .kind = DialogItemKind::Static,
         .text = "Send email to Merrowby",
         .x = 90,
         .y = 113,
         .cx = 90,
         .cy = 8,
         .style = kChildVisible | kStaticCenterImage | kStyleGroup},
        {.id = kIdOk,
         .kind = DialogItemKind::PushButton,
         .text = "OK",
         .x = 209,
         .y = 9,
         .cx = 50,
         .cy = 14,
         .style = kChildVisible | kButtonDefPush | kStyleGroup | kStyleTabStop},
        {.id = -1,
         .kind = DialogItemKind::Static,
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

}  // namespace vandrel

CAboutDialog::CAboutDialog(QWidget* owner)
    : vandrel::Dialog(vandrel::kAboutDialogId, owner != nullptr ? owner : vandrel::DefaultOwner()) {
    if (vandrel::FindDialogTemplate(vandrel::kAboutDialogId) == nullptr) {
        vandrel::RegisterDialogTemplate(vandrel::AboutDialogTemplate());
    }
}

CAboutDialog::~CAboutDialog() = default;

void CAboutDialog::DoDataExchange(vandrel::DataExchange& dx) {
    vandrel::Dialog::DoDataExchange(dx);
    vandrel::DDX_Control(dx, vandrel::kMailLinkId, MailLink);
}

bool CAboutDialog::OnInitDialog() {
    vandrel::Dialog::OnInitDialog();
    MailLink.SetLinkUrl(vandrel::kMakerMailUrl);
    // Null when no such cursor is registered: the label then loads its hand cursor again.
    MailLink.SetHoverCursor(vandrel::LoadCursor(vandrel::kMailLinkCursorId));
    CenterWindow();
    return true;
}
