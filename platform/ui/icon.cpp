/*
 * Keeps icons in one process-wide map by id, built on first use; a lookup that finds nothing
 * yields a null icon.
 */
#include "platform/ui/icon.h"

#include <map>

namespace vandrel {

namespace {

std::map<int, QIcon>& Table() {
    static std::map<int, QIcon> table;
    return table;
}

}  // namespace

void RegisterIcon(int id, const QIcon& icon) {
    Table()[id] = icon;
}

void UnregisterIcon(int id) {
    Table().erase(id);
}

QIcon LoadIcon(int id) {
    auto it = Table().find(id);
    return it == Table().end() ? QIcon() : it->second;
}

}  // namespace vandrel
