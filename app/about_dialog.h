// The About box: the program's name and version, its rights, public-domain and warranty
// notices, and a mail link to its maker.
//
// A CAboutDialog is built for one opening and discarded when it closes, so every opening
// starts with the link unvisited. The box is modal over its owner and centred over it; its OK
// button, Escape and the close box end it.
#pragma once

#include <QWidget>

#include "controls/hyperlink_label.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"

namespace vandrel {

// Resource ids of the About box.
inline constexpr int kAboutDialogId = 100;
inline constexpr int kMailLinkId = 1001;
// The hover cursor the box asks for. The program ships no cursor resources, so the lookup
// finds nothing and the link keeps the platform's hand cursor; registering a cursor under this
// id changes that.
inline constexpr int kMailLinkCursorId = 1002;

// Where the mail link writes to.
inline constexpr char kMakerMailUrl[] = "mailto:merrowby@example.org";

// Dialog 100 as data: caption "About Vandrel", 270 x 131 dialog units, the icon, the version
// line, the rights line, the disclaimer, the mail link, the OK button and the public-domain
// notice, in that order. OK is the only tab stop.
DialogTemplate AboutDialogTemplate();

}  // namespace vandrel

class CAboutDialog : public vandrel::Dialog {
  public:
    // The box over `owner`; without one, over the application's main window, or else over the
    // active window. Registers template 100 first when nothing is registered under that id.
    explicit CAboutDialog(QWidget* owner = nullptr);
    ~CAboutDialog() override;

    CHyperlinkLabel MailLink;

  protected:
    void DoDataExchange(vandrel::DataExchange& dx) override;
    // Attaches the link, points it at the maker's address, gives it its hover cursor and centres
    // the box over its owner. Returns true: the focus goes to the OK button.
    bool OnInitDialog() override;
};
