// The string table: texts the application keeps under resource ids.
//
// The application registers its strings once at start-up; code then loads them by id. Texts
// are single-byte strings (each byte one Latin-1 character). Only the user-interface thread may
// use these functions.
#pragma once

#include <string>

namespace vandrel {

// Registers `text` under `id`, replacing what was there.
void RegisterString(int id, std::string text);
// Removes the string registered under `id`, if any.
void UnregisterString(int id);

// The string registered under `id`; empty when there is none.
std::string LoadString(int id);

}  // namespace vandrel
