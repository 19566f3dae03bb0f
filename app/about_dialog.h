// The About box: the program's name and version, its rights, public-domain and warranty
// notices, and a mail link to its maker.
//
// A CAboutDialog is built for one opening and discarded when it closes, so every opening
// starts with the link unvisited. The box is modal over its owner and centred over it; its OK
// button, Escape and the close box end it.
#pragma once

#include <QWidget>

#include "app/resources.h"
#include "app/template_dialog.h"
#include "controls/hyperlink_label.h"

namespace vandrel {

class CAboutDialog : public TemplateDialog {
    Q_OBJECT

  public:
    // The box from template 100 of `resources` (which must outlive it) over `owner`; without
    // one, over the active window.
    explicit CAboutDialog(const AppResources& resources, QWidget* owner = nullptr);
    ~CAboutDialog() override;

    CHyperlinkLabel MailLink;

  protected:
    // Builds the items, 1001 as MailLink, and sets the link up.
    void DoDataExchange() override;
    // Points the link at the maker's address, gives it its hover cursor and centres the box
    // over its owner. Returns true: the focus goes to the OK button.
    bool OnInitDialog() override;
};

}  // namespace vandrel
