// The program's resources: the dialog templates, the log box's context menu, the string table,
// the icon and the version record.
//
// Everything the shell shows is fixed here; nothing is read from files or the environment. One
// AppResources object holds them for the program's life; the dialogs are handed it, and the
// controls reach its menus and strings through ControlResources.
#pragma once

#include <map>
#include <optional>
#include <string>

#include <QCursor>
#include <QIcon>

#include "app/dialog_template.h"
#include "controls/control_resources.h"

namespace vandrel {

// Resource ids.
inline constexpr int kMainDialogId = 102;
inline constexpr int kLogContextMenuId = 129;
inline constexpr unsigned kAboutStringId = 101;
inline constexpr int kAppIconId = 128;

// Items of the main dialog.
inline constexpr int kLogBoxId = 1000;
inline constexpr int kRunTestOnceId = 1003;
inline constexpr int kRunTest100TimesId = 1004;
inline constexpr int kRunTest100TimesLimitedId = 1005;
inline constexpr int kTimeDisplayId = 1006;
inline constexpr int kCountDisplayId = 1007;

// The system menu command that opens the About box. System commands keep their low four bits
// for the platform, so a command is recognised by (id & 0xFFF0) == kAboutCommandId.
inline constexpr unsigned kAboutCommandId = 0x10;

// Resource ids of the About box.
inline constexpr int kAboutDialogId = 100;
inline constexpr int kMailLinkId = 1001;
// The hover cursor the About box asks for. The program ships no cursor resources, so the
// lookup finds nothing and the link keeps the platform's hand cursor.
inline constexpr int kMailLinkCursorId = 1002;

// Where the mail link writes to.
inline constexpr char kMakerMailUrl[] = "mailto:merrowby@example.org";

class AppResources : public ControlResources {
  public:
    // Holds every resource of the program.
    AppResources();
    ~AppResources() override;

    std::optional<std::string> FindString(unsigned id) const override;
    const MenuResource* FindMenu(int id) const override;
    // The template of dialog `id`, or null.
    const DialogTemplate* FindDialogTemplate(int id) const;
    // Icon `id`; a null icon when there is none.
    QIcon LoadIcon(int id) const;
    // Cursor `id`: always null, since the program ships no cursor resources.
    const QCursor* LoadCursor(int id) const;

    // Taking a resource out, for a program (or a test) that goes without it.
    void RemoveString(unsigned id) { strings_.erase(id); }
    void RemoveIcon(int id) { icons_.erase(id); }
    void RemoveMenu(int id) { menus_.erase(id); }
    // Adding or replacing one.
    void SetString(unsigned id, std::string text) { strings_[id] = std::move(text); }
    void SetMenu(MenuResource menu) { menus_[menu.id] = std::move(menu); }

  private:
    std::map<int, DialogTemplate> dialogs_;
    std::map<int, MenuResource> menus_;
    std::map<unsigned, std::string> strings_;
    std::map<int, QIcon> icons_;
};

// The main dialog's template as data: caption "Vandrel", 243 x 231 dialog units, the three run
// buttons, the log list box and the two display statics, in tab order.
DialogTemplate MainDialogTemplate();

// Dialog 100 as data: caption "About Vandrel", 270 x 131 dialog units, the icon, the version
// line, the rights line, the disclaimer, the mail link, the OK button and the public-domain
// notice, in that order. OK is the only tab stop.
DialogTemplate AboutDialogTemplate();

// Menu 129, the log box's context menu: one popup "Colvane" with "&Select All", "&Copy" and
// "C&lear".
MenuResource LogContextMenu();

// The version record.
struct VersionInfo {
    unsigned file_version[4];
    unsigned product_version[4];
    const char* product_name;
    const char* file_version_text;
    const char* product_version_text;
    const char* file_description;
    const char* original_filename;
    const char* legal_copyright;
    const char* email;
};
extern const VersionInfo kVersionInfo;

}  // namespace vandrel
