#include "app/about_dialog.h"

#include <QApplication>

namespace vandrel {

namespace {

// The owner of a box opened without one: the window the user is working in (null when there
// is none).
QWidget* DefaultOwner(QWidget* owner) {
    return owner != nullptr ? owner : QApplication::activeWindow();
}

}  // namespace

CAboutDialog::CAboutDialog(const AppResources& resources, QWidget* owner)
    : TemplateDialog(*resources.FindDialogTemplate(kAboutDialogId), resources,
                     DefaultOwner(owner)) {}

CAboutDialog::~CAboutDialog() = default;

void CAboutDialog::DoDataExchange() {
    BuildItems({{kMailLinkId, &MailLink}});
    if (const DialogItem* item = Template().Find(kMailLinkId)) {
        MailLink.SetStyle(item->style);
    }
    MailLink.PreSubclassWindow();
}

bool CAboutDialog::OnInitDialog() {
    TemplateDialog::OnInitDialog();
    MailLink.SetLinkUrl(kMakerMailUrl);
    // Null: there is no such cursor, and the label loads its hand cursor again.
    MailLink.SetHoverCursor(resources_.LoadCursor(kMailLinkCursorId));
    CenterWindow();
    return true;
}

}  // namespace vandrel
