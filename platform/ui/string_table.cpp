/*
 * Keeps strings in one process-wide map created on first use. Loading searches with find() and
 * returns a copy, so asking for an unknown id adds no entry.
 */
#include "platform/ui/string_table.h"

#include <map>
#include <utility>

namespace vandrel {

namespace {

std::map<int, std::string>& Table() {
    static std::map<int, std::string> table;
    return table;
}

}  // namespace

void RegisterString(int id, std::string text) {
    Table()[id] = std::move(text);
}

void UnregisterString(int id) {
    Table().erase(id);
}

std::string LoadString(int id) {
    auto it = Table().find(id);
    return it == Table().end() ? std::string() : it->second;
}

}  // namespace vandrel
