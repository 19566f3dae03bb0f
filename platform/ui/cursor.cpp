/*
 * Keeps one map from ids to cursors and gives out heap copies of its entries, so replacing or
 * removing an entry leaves handles already given out intact.
 */
#include "platform/ui/cursor.h"

#include <map>

#include "platform/ui/window.h"

namespace vandrel {

namespace {

// Built on first use, so a static initialiser elsewhere can register a cursor whatever the
// initialisation order.
std::map<int, QCursor>& Table() {
    static std::map<int, QCursor> table;
    return table;
}

}  // namespace

void RegisterCursor(int id, const QCursor& cursor) {
    // Assignment through operator[] overwrites an existing entry, which insert would not do.
    Table()[id] = cursor;
}

void UnregisterCursor(int id) {
    Table().erase(id);
}

HCURSOR LoadCursor(int id) {
    auto it = Table().find(id);
    if (it == Table().end()) {
        return nullptr;
    }
    return new CursorObject{it->second};
}

HCURSOR LoadHandCursor() {
    return new CursorObject{QCursor(Qt::PointingHandCursor)};
}

HCURSOR CopyCursor(HCURSOR cursor) {
    if (cursor == nullptr) {
        return nullptr;
    }
    return new CursorObject{cursor->cursor};
}

bool DestroyCursor(HCURSOR cursor) {
    if (cursor == nullptr) {
        return false;
    }
    delete cursor;
    return true;
}

void SetCursor(HCURSOR cursor) {
    Window::ApplyCursor(cursor != nullptr ? cursor->cursor : QCursor(Qt::BlankCursor));
}

}  // namespace vandrel
