#include "platform/ui/system_menu.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QString>
#include <QWidget>

#include "platform/ui/keyboard_menu.h"
#include "platform/ui/popup_menu.h"

namespace vandrel {

// Watches the window for the requests that open the system menu. A child that does not handle
// a context menu request or a key passes it on to its parent, so the window sees those of its
// children too. A right-click opens the menu only when its point lies on no child (the
// window's background); a keyboard request (the Menu key, Shift+F10) that no child took, such
// as one made while a button or the window itself has the focus, opens it at the window's top
// left corner.
class SystemMenu::Watcher : public QObject {
  public:
    Watcher(QWidget* window, SystemMenu* owner) : QObject(window), window_(window), owner_(owner) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) {
            return false;
        }
        if (event->type() == QEvent::KeyPress &&
            IsKeyboardContextMenuRequest(*static_cast<const QKeyEvent*>(event))) {
            event->accept();
            owner_->OpenAtCorner();
            return true;
        }
        if (event->type() != QEvent::ContextMenu) {
            return false;
        }
        const auto* menu = static_cast<const QContextMenuEvent*>(event);
        if (menu->reason() == QContextMenuEvent::Keyboard) {
            event->accept();
            owner_->OpenAtCorner();
            return true;
        }
        if (menu->reason() != QContextMenuEvent::Mouse ||
            window_->childAt(menu->pos()) != nullptr) {
            return false;
        }
        event->accept();
        owner_->Open(Point{menu->globalPos().x(), menu->globalPos().y()});
        return true;
    }

  private:
    QWidget* window_;
    SystemMenu* owner_;
};

struct SystemMenu::State {
    QPointer<QWidget> window;
    std::function<void(unsigned)> on_command;
    std::vector<Item> items;
    QPointer<QShortcut> shortcut;
    QPointer<Watcher> watcher;
    QPointer<QMenu> shown;
    // Expires with this object, so that a menu still waiting can tell.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

SystemMenu::SystemMenu(QWidget* window, std::function<void(unsigned)> on_command)
    : state_(std::make_unique<State>()) {
    state_->window = window;
    state_->on_command = std::move(on_command);
    state_->items = {
        Item{kSysCommandMinimize, "Mi&nimize", false},
        Item{kSysCommandClose, "&Close", false},
    };
    if (window == nullptr) {
        return;
    }
    // A window-wide shortcut: a focused child that takes Space (a push button) would swallow
    // the key before the window's own key handling sees it.
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, shortcut, [this] { OpenAtCorner(); });
    state_->shortcut = shortcut;
    state_->watcher = new Watcher(window, this);
}

SystemMenu::~SystemMenu() {
    if (state_->shown != nullptr) {
        state_->shown->close();
    }
    delete state_->shortcut.data();
    delete state_->watcher.data();
}

bool SystemMenu::AppendMenu(unsigned flags, unsigned id, const char* text) {
    if (flags & kMenuSeparator) {
        state_->items.push_back(Item{0, std::string(), true});
        return true;
    }
    if (text == nullptr || *text == '\0') {
        return false;
    }
    state_->items.push_back(Item{id, text, false});
    return true;
}

const std::vector<SystemMenu::Item>& SystemMenu::Items() const {
    return state_->items;
}

unsigned SystemMenu::Track(Point screen_point) {
    QWidget* window = state_->window;
    if (window == nullptr || state_->shown != nullptr) {
        return 0;
    }
    // The menu lives on the heap and is watched: the window (and this object with it) may go
    // away while the menu waits for a choice.
    QPointer<QMenu> menu = new QMenu(window);
    for (const Item& item : state_->items) {
        if (item.separator) {
            menu->addSeparator();
        } else {
            QAction* action = menu->addAction(QString::fromLatin1(item.text.c_str()));
            action->setData(item.id);
        }
    }
    const std::weak_ptr<bool> alive = state_->alive;
    state_->shown = menu;
    QAction* chosen = ExecPopupMenu(*menu, QPoint(screen_point.x, screen_point.y));
    if (menu == nullptr || alive.expired()) {
        delete menu.data();
        return 0;
    }
    const unsigned id = chosen != nullptr ? chosen->data().toUInt() : 0;
    state_->shown = nullptr;
    delete menu.data();
    return id;
}

void SystemMenu::OpenAtCorner() {
    QWidget* w = state_->window;
    if (w != nullptr) {
        const QPoint corner = w->mapToGlobal(QPoint(0, 0));
        Open(Point{corner.x(), corner.y()});
    }
}

void SystemMenu::Open(Point screen_point) {
    const std::weak_ptr<bool> alive = state_->alive;
    const unsigned id = Track(screen_point);
    if (id != 0 && !alive.expired() && state_->on_command) {
        state_->on_command(id);
    }
}

bool SystemMenu::DefaultSysCommand(QWidget* window, unsigned id) {
    if (window == nullptr) {
        return false;
    }
    switch (id & 0xFFF0u) {
        case kSysCommandMinimize:
            window->showMinimized();
            return true;
        case kSysCommandClose:
            window->close();
            return true;
        default:
            return false;
    }
}

}  // namespace vandrel
