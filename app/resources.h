// The program's resources as data: the main dialog's template, the log box's context menu, the
// string table, the icon id and the version record.
//
// Everything the shell shows is fixed here; nothing is read from files or the environment.
#pragma once

#include "platform/ui/dialog_template.h"
#include "platform/ui/menu.h"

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

// Registers the dialog templates, menus, strings and icons above with the UI layer, replacing
// whatever was registered under their ids. Run once before the main dialog is built; running
// it again changes nothing.
void RegisterAppResources();

// The main dialog's template as data: caption "Vandrel", 243 x 231 dialog units, the three run
// buttons, the log list box and the two display statics, in tab order.
DialogTemplate MainDialogTemplate();

// Menu 129, the log box's context menu: one popup "Colvane" with "&Select All", "&Copy" and
// "C&lear".
MenuResource LogContextMenu();

// The version record.
struct VersionInfo {
    unsigned FileVersion[4];
    unsigned ProductVersion[4];
    const char* ProductName;
    const char* FileVersionText;
    const char* ProductVersionText;
    const char* FileDescription;
    const char* OriginalFilename;
    const char* LegalCopyright;
    const char* Email;
};
extern const VersionInfo kVersionInfo;

}  // namespace vandrel
