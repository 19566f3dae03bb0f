// The working folder of the desktop program when it is started from a desktop menu.
//
// Started from a shell, vandrel writes its six scratch files into the current folder. Started
// from its desktop entry the current folder is the user's home, so the entry asks for a folder
// of the program's own instead: "vandrel" in the user's cache folder, private to the user.
#pragma once

#include <string>

namespace vandrel {

// The program's folder in the per-user cache folder: "$XDG_CACHE_HOME/vandrel" when
// `xdg_cache_home` is an absolute path, otherwise "$HOME/.cache/vandrel" with `home` for $HOME.
// A relative or empty XDG_CACHE_HOME is ignored, as the base directory rules require. Empty
// when `home` is needed but is null, empty or relative. Trailing slashes are dropped.
std::string CacheWorkingFolder(const char* xdg_cache_home, const char* home);

// The same for this process: XDG_CACHE_HOME and HOME from the environment, and the home folder
// of the user's password entry when HOME is unset or empty.
std::string CacheWorkingFolder();

// Makes `folder` (an absolute path) the current folder, creating it first when it is missing:
// missing parents are created with mode 0700, as is the folder itself. The folder must be a
// real folder owned by the user: a symbolic link in its place, something other than a folder,
// or a folder owned by another user is refused and the current folder stays as it was. A folder
// of the user's with any other mode is set to mode 0700. The folder is opened once
// without following links and entered through that descriptor, so nothing swapped in between
// the checks and the change of folder is entered.
//
// True on success; otherwise false with a one-line reason in `*error` naming the folder, and
// the current folder unchanged.
bool EnterWorkingFolder(const std::string& folder, std::string* error);

}  // namespace vandrel
