/*
 * Keeps the dialog templates in one process-wide map by id, which registration, removal and lookup
 * share. The map owns heap copies and is built on first use, so no initialisation order matters.
 */
#include "platform/ui/dialog_template.h"

#include <map>
#include <memory>
#include <utility>

namespace vandrel {

namespace {

std::map<int, std::unique_ptr<DialogTemplate>>& Table() {
    static std::map<int, std::unique_ptr<DialogTemplate>> table;
    return table;
}

}  // namespace

void RegisterDialogTemplate(DialogTemplate dialog) {
    const int id = dialog.id;
    Table()[id] = std::make_unique<DialogTemplate>(std::move(dialog));
}

void UnregisterDialogTemplate(int id) {
    Table().erase(id);
}

const DialogTemplate* FindDialogTemplate(int id) {
    auto it = Table().find(id);
    return it == Table().end() ? nullptr : it->second.get();
}

}  // namespace vandrel
