// The resources a control loads by id: strings and menus.
//
// The application owns its resources in one object and hands it to the controls that need
// them (the log box loads its context menu and, for Printf, its strings). The controls see
// them only through this interface, so a test can hand a control a table of its own.
//
// Menus are plain data: a list of items, each a command (id and text), a separator, or a popup
// holding items of its own. Texts mark their mnemonic with '&' ("&Copy": C); "&&" is a literal
// '&'. For a context menu resource, the first popup is the menu to show.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vandrel {

enum class MenuItemKind { kCommand, kSeparator, kPopup };

struct MenuItem {
    MenuItemKind kind = MenuItemKind::kCommand;
    int id = 0;                   // command id (commands only)
    std::string text;             // with '&' mnemonics (commands and popups)
    std::vector<MenuItem> items;  // a popup's own items

    static MenuItem Command(int id, std::string text) {
        return MenuItem{MenuItemKind::kCommand, id, std::move(text), {}};
    }
    static MenuItem Separator() { return MenuItem{MenuItemKind::kSeparator, 0, {}, {}}; }
    static MenuItem Popup(std::string text, std::vector<MenuItem> items) {
        return MenuItem{MenuItemKind::kPopup, 0, std::move(text), std::move(items)};
    }
};

struct MenuResource {
    int id = 0;
    std::vector<MenuItem> items;
};

class ControlResources {
  public:
    virtual ~ControlResources() = default;

    // String resource `id` (single-byte text), or nothing when there is none.
    virtual std::optional<std::string> FindString(unsigned id) const = 0;
    // Menu resource `id`, or null when there is none. Valid as long as this object.
    virtual const MenuResource* FindMenu(int id) const = 0;
};

}  // namespace vandrel
