// The system menu of a top-level dialog, provided by the program itself.
//
// On X11 an application cannot reach the window manager's window menu, so a dialog that wants
// one gets this object instead. It opens at the window's top left corner with Alt+Space
// (anywhere in the window, whichever child has the focus; a window manager may keep that key
// for its own menu) and with the Menu key or Shift+F10 when no child takes them (while a
// button or the window itself has the focus), and at the mouse with a right-click on the
// window's background, outside every child. It starts with the standard entries the
// program can honour on every desktop, "Mi&nimize" and "&Close"; the owner may append items
// and separators. A chosen item's command id goes to the owner's handler and nothing else is
// done with it; DefaultSysCommand() is the standard handling a handler falls back on.
//
// The object lives no longer than its window and ends its shortcut and event watching when
// destroyed. Texts are single-byte Latin-1 strings; '&' marks the mnemonic. Only the
// user-interface thread may use it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

class QWidget;

namespace vandrel {

// The standard system commands the menu offers. The platform keeps the low four bits of a
// system command for itself, so a handler compares commands with (id & 0xFFF0). The other
// standard commands (size 0xF000, move 0xF010, maximize 0xF030, restore 0xF120) are never
// offered, and DefaultSysCommand leaves them alone.
inline constexpr unsigned kSysCommandMinimize = 0xF020;
inline constexpr unsigned kSysCommandClose = 0xF060;

// Kinds of appended items.
inline constexpr unsigned kMenuString = 0x0000;
inline constexpr unsigned kMenuSeparator = 0x0800;

class SystemMenu {
  public:
    struct Item {
        unsigned id = 0;  // 0 for a separator
        std::string text;
        bool separator = false;

        friend bool operator==(const Item&, const Item&) = default;
    };

    // Gives `window` its system menu; chosen ids go to `on_command`. Null `window` makes an
    // inert menu that never opens.
    SystemMenu(QWidget* window, std::function<void(unsigned)> on_command);
    ~SystemMenu();

    SystemMenu(const SystemMenu&) = delete;
    SystemMenu& operator=(const SystemMenu&) = delete;

    // Appends a separator (kMenuSeparator; id and text are ignored) or a string item with
    // `id` and `text` (kMenuString). False for a string item without text.
    bool AppendMenu(unsigned flags, unsigned id = 0, const char* text = nullptr);

    // The items in menu order, the standard ones first.
    const std::vector<Item>& Items() const;

    // Shows the menu with its top left corner at `screen_point` and waits for a choice. Returns
    // the chosen command id, or 0 when the menu was dismissed; dispatches nothing itself.
    unsigned Track(Point screen_point);
    // Track(), then hands a chosen id to the handler.
    void Open(Point screen_point);
    // Open() at the window's top left corner.
    void OpenAtCorner();

    // The standard handling of a system command on `window`: Minimize minimizes it, Close
    // closes it the way its close box does. Returns whether the command was one of those;
    // every other id is left alone.
    static bool DefaultSysCommand(QWidget* window, unsigned id);

  private:
    class Watcher;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vandrel
