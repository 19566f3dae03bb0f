// A string table for tests of log text formatting: a lookup that knows two resource ids.
#pragma once

#include <string>

namespace vandrel::testing {

// 101 is a plain text, 102 a format with two numbers; every other id is missing ("").
inline std::string TestStrings(unsigned id) {
    switch (id) {
        case 101:
            return "&About Vandrel...";
        case 102:
            return "pass %d of %d";
        default:
            return "";
    }
}

}  // namespace vandrel::testing
