/*
 * Holds menu resources in a process-wide table and turns them into Qt popups. A Menu copies its
 * items from the table on loading and hands out sub-menus built on demand from those items.
 * Showing one fills a temporary QMenu recursively, runs it modally and reads the command id back
 * from the chosen action.
 */
#include "platform/ui/menu.h"

#include <map>
#include <utility>

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QVariant>

namespace vandrel {

namespace {

// Built on first use, so registration works even during static initialisation. Map nodes don't
// move, so a pointer from FindMenu() survives the registration of other ids.
std::map<int, MenuResource>& Table() {
    static std::map<int, MenuResource> table;
    return table;
}

QString ToQString(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

void Fill(QMenu& menu, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        switch (item.kind) {
            case MenuItemKind::Command: {
                QAction* action = menu.addAction(ToQString(item.text));
                // TrackPopupMenu() reads the id back from here once the action is chosen.
                action->setData(item.id);
                break;
            }
            case MenuItemKind::Separator:
                menu.addSeparator();
                break;
            case MenuItemKind::Popup: {
                QMenu* sub = menu.addMenu(ToQString(item.text));
                Fill(*sub, item.items);
                break;
            }
        }
    }
}

}  // namespace

void RegisterMenu(MenuResource menu) {
    const int id = menu.id;
    Table()[id] = std::move(menu);
}

void UnregisterMenu(int id) {
    Table().erase(id);
}

const MenuResource* FindMenu(int id) {
    auto it = Table().find(id);
    return it == Table().end() ? nullptr : &it->second;
}

Menu::Menu() = default;

Menu::Menu(std::vector<MenuItem> items) : items_(std::move(items)) {}

Menu::~Menu() = default;

bool Menu::LoadMenu(int id) {
    const MenuResource* resource = FindMenu(id);
    if (resource == nullptr) {
        return false;
    }
    // Sub-menus are cached by position, so those of the old items must go before new ones arrive.
    // The lookup comes first so that a failed load leaves everything alone.
    DestroyMenu();
    items_ = resource->items;
    return true;
}

void Menu::DestroyMenu() {
    items_.clear();
    subMenus_.clear();
}

int Menu::GetMenuItemCount() const {
    return static_cast<int>(items_.size());
}

Menu* Menu::GetSubMenu(int position) {
    if (position < 0 || position >= GetMenuItemCount() ||
        items_[static_cast<std::size_t>(position)].kind != MenuItemKind::Popup) {
        return nullptr;
    }
    const auto index = static_cast<std::size_t>(position);
    // One slot per item, including non-popups, so that a position indexes both vectors directly.
    // The slots stay null until asked for.
    if (subMenus_.size() < items_.size()) {
        subMenus_.resize(items_.size());
    }
    if (subMenus_[index] == nullptr) {
        // The sub-menu gets its own copy of the nested items and is kept, so repeated calls return
        // the same pointer.
        subMenus_[index] = std::make_unique<Menu>(items_[index].items);
    }
    return subMenus_[index].get();
}

int Menu::GetMenuItemID(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) {
        return -1;
    }
    const MenuItem& item = items_[static_cast<std::size_t>(position)];
    switch (item.kind) {
        case MenuItemKind::Command:
            return item.id;
        case MenuItemKind::Separator:
            return 0;
        case MenuItemKind::Popup:
            break;
    }
    return -1;
}

std::string Menu::GetMenuString(int position) const {
    if (position < 0 || position >= GetMenuItemCount()) {
        return {};
    }
    return items_[static_cast<std::size_t>(position)].text;
}

int Menu::TrackPopupMenu(Point screenPoint, QWidget* owner) {
    if (items_.empty()) {
        return 0;
    }
    // The popup lives for this call only; an owner destroyed meanwhile takes it along, which
    // the guard notices.
    QPointer<QMenu> menu = new QMenu(owner);
    Fill(*menu, items_);
    // Runs a nested event loop, in which other code may destroy the owner. An action chosen in a
    // nested sub-menu is returned here too.
    QAction* chosen = menu->exec(QPoint(screenPoint.x, screenPoint.y));
    if (menu == nullptr) {
        return 0;
    }
    // The action belongs to the menu, so its id must be read before the menu is deleted.
    const int id = chosen != nullptr ? chosen->data().toInt() : 0;
    delete menu.data();
    return id;
}

int TrackMenuResource(int id, int popupIndex, Point screenPoint, QWidget* owner) {
    Menu menu;
    if (!menu.LoadMenu(id)) {
        return 0;
    }
    Menu* popup = menu.GetSubMenu(popupIndex);
    return popup != nullptr ? popup->TrackPopupMenu(screenPoint, owner) : 0;
}

}  // namespace vandrel
