#include "app/about_dialog.h"

#include <QApplication>

namespace {

// The owner of a box opened without one: the window the user is working in (null when there
// is none).
QWidget* DefaultOwner(QWidget* owner) {
    return owner != nullptr ? owner : QApplication::activeWindow();
}

}  // namespace

CAboutDialog::CAboutDialog(const vandrel::AppResources& resources, QWidget* owner)
    : vandrel::TemplateDialog(*resources.FindDialogTemplate(vandrel::kAboutDialogId), resources,
                              DefaultOwner(owner)) {}

CAboutDialog::~CAboutDialog() = default;

void CAboutDialog::DoDataExchange() {
    BuildItems({{vandrel::kMailLinkId, &MailLink}});
    if (const vandrel::DialogItem* item = Template().Find(vandrel::kMailLinkId)) {
        MailLink.SetStyle(item->style);
    }
    MailLink.PreSubclassWindow();
}

bool CAboutDialog::OnInitDialog() {
    vandrel::TemplateDialog::OnInitDialog();
    MailLink.SetLinkUrl(vandrel::kMakerMailUrl);
    // Null: there is no such cursor, and the label loads its hand cursor again.
    MailLink.SetHoverCursor(resources_.LoadCursor(vandrel::kMailLinkCursorId));
    CenterWindow();
    return true;
}
