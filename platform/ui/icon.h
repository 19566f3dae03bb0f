// Icons the application keeps under resource ids.
//
// The application registers its pictures once at start-up; dialogs and code load them by id.
// Only the user-interface thread may use these functions.
#pragma once

#include <QIcon>

namespace vandrel {

// Registers `icon` under `id`, replacing what was there.
void RegisterIcon(int id, const QIcon& icon);
// Removes the icon registered under `id`, if any.
void UnregisterIcon(int id);
// The icon registered under `id`; a null icon (QIcon::isNull) when there is none.
QIcon LoadIcon(int id);

}  // namespace vandrel
