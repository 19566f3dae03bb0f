// Helpers for the tests of vandrel-reverse that look at folders.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vandrel::testing {

// The names in `folder`, hidden ones included (so a temporary file left behind shows), without
// "." and "..", sorted.
inline std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace vandrel::testing
