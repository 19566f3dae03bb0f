#include "platform/ui/popup_menu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace vandrel {

QAction* ExecPopupMenu(QMenu& menu, QPoint screen_point) {
    QPointer<QAction> triggered;
    QMenu* shown = &menu;
    // Owned by the menu: gone with it should the menu be destroyed while it waits.
    const QMetaObject::Connection watch =
        QObject::connect(shown, &QMenu::triggered, shown, [&triggered, shown](QAction* action) {
            triggered = action;
            shown->close();
        });
    const QPointer<QMenu> alive = shown;
    QAction* chosen = shown->exec(screen_point);
    if (alive == nullptr) {
        return nullptr;
    }
    QObject::disconnect(watch);
    return chosen != nullptr ? chosen : triggered.data();
}

}  // namespace vandrel
