// SPDX-License-Identifier: MIT
// Reads the base directory variables at each call: tests and the caller may change them.
#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/path_text.h"

namespace twinfold {
namespace {

// Resolves the user's base folders from the environment, with the home folder as the way out. The
// three public functions differ only in what they hand to BaseFolder, which takes a variable only
// when it starts with "/" and otherwise builds on HomeFolder.
std::string BaseFolder(const char* variable, const char* underHome) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') return WithSlash(value);
    return WithSlash(HomeFolder()) + underHome;
}

}  // namespace

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    // The record lies in storage that a later getpwuid may overwrite, so the folder is copied into
    // the result at once.
    const passwd* user = getpwuid(geteuid());
    return user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] != '\0' ? user->pw_dir
                                                                                 : "/";
}

std::string UserConfigFolder() { return BaseFolder("XDG_CONFIG_HOME", ".config/"); }

std::string UserDataFolder() { return BaseFolder("XDG_DATA_HOME", ".local/share/"); }

std::string UserStateFolder() { return BaseFolder("XDG_STATE_HOME", ".local/state/"); }

}  // namespace twinfold
