// Menus from resource tables, shown as popups that return the chosen command.
//
// A menu resource is plain data: a list of items, each a command (id and text), a separator,
// or a popup holding items of its own. Texts mark their mnemonic with '&' ("&Copy": C); "&&" is
// a literal '&'. The application registers its menus under their resource ids; a Menu loads
// one by id (or takes items directly) and is browsed by position like a menu bar: for a
// context menu resource, GetSubMenu(0) is the popup to show.
//
// TrackPopupMenu shows a menu at a screen point, runs until the user chooses a command or
// dismisses the menu, and returns the chosen id (0 for none). It sends the command nowhere:
// the caller acts on the result. Only the user-interface thread may use menus.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/geometry.h"

class QMenu;
class QWidget;

namespace vandrel {

enum class MenuItemKind { Command, Separator, Popup };

struct MenuItem {
    MenuItemKind kind = MenuItemKind::Command;
    int id = 0;                   // command id (commands only)
    std::string text;             // with '&' mnemonics (commands and popups)
    std::vector<MenuItem> items;  // a popup's own items

    static MenuItem Command(int id, std::string text) {
        return MenuItem{MenuItemKind::Command, id, std::move(text), {}};
    }
    static MenuItem Separator() { return MenuItem{MenuItemKind::Separator, 0, {}, {}}; }
    static MenuItem Popup(std::string text, std::vector<MenuItem> items) {
        return MenuItem{MenuItemKind::Popup, 0, std::move(text), std::move(items)};
    }
};

struct MenuResource {
    int id = 0;
    std::vector<MenuItem> items;
};

// Registers `menu` under its id, replacing what was there.
void RegisterMenu(MenuResource menu);
// Removes the menu registered under `id`, if any.
void UnregisterMenu(int id);
// The menu registered under `id`, or null. Valid until that id is registered again or removed.
const MenuResource* FindMenu(int id);

class Menu {
  public:
    Menu();
    explicit Menu(std::vector<MenuItem> items);
    ~Menu();

    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // Replaces the items by those of the menu registered under `id`. False (and the menu
    // unchanged) when there is none.
    bool LoadMenu(int id);
    // Empties the menu; sub-menus handed out before are gone with it.
    void DestroyMenu();

    int GetMenuItemCount() const;
    // The popup at `position`, owned by this menu; null when that item is no popup or out of
    // range.
    Menu* GetSubMenu(int position);
    // The command id at `position`; 0 for a separator, -1 for a popup or a position out of
    // range.
    int GetMenuItemID(int position) const;
    // The text at `position` as written (with its '&'); empty for a separator or out of range.
    std::string GetMenuString(int position) const;
    const std::vector<MenuItem>& items() const { return items_; }

    // Shows the menu with its top left corner at `screenPoint` (moved onto the screen when it
    // would not fit), as a popup of `owner`'s window when `owner` is given. Returns the id of
    // the command chosen, 0 when the menu was dismissed or has no items.
    int TrackPopupMenu(Point screenPoint, QWidget* owner = nullptr);

  private:
    std::vector<MenuItem> items_;
    // Sub-menus handed out by GetSubMenu, by position.
    std::vector<std::unique_ptr<Menu>> subMenus_;
};

// Loads menu resource `id`, shows its popup at `popupIndex` at `screenPoint` for `owner` and
// returns the chosen command id; 0 when nothing was chosen or there is no such menu or popup.
int TrackMenuResource(int id, int popupIndex, Point screenPoint, QWidget* owner);

}  // namespace vandrel
