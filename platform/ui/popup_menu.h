// A popup menu that waits for a choice.
//
// QMenu::exec() returns the action the user chose with the mouse or the keys. Assistive
// technology presses a menu item through the item's accessible action instead, which triggers
// the action and leaves the menu open: ExecPopupMenu() takes such a trigger as the choice too
// and closes the menu, so that the item works from a screen reader as it does from the mouse.
// Only the user-interface thread may use it.
#pragma once

#include <QPoint>

class QAction;
class QMenu;

namespace vandrel {

// Shows `menu` at `screen_point` and waits until it closes; returns the chosen action, or null
// when the menu was dismissed. The menu may be destroyed while it waits (then null).
QAction* ExecPopupMenu(QMenu& menu, QPoint screen_point);

}  // namespace vandrel
