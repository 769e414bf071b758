// SPDX-License-Identifier: MIT
// The user's own folders by the freedesktop.org base directory rules, for the files the
// program keeps when it may not keep them beside itself.
#pragma once

#include <string>

namespace twinfold {

// $HOME when it is an absolute path, else the home folder of the password database, else "/".
std::string HomeFolder();

// $XDG_CONFIG_HOME, or $HOME/.config/ when that is unset or relative (the rules say a relative
// value is to be ignored). Ends with "/".
std::string UserConfigFolder();

// $XDG_DATA_HOME, or $HOME/.local/share/ when that is unset or relative. Ends with "/".
std::string UserDataFolder();

// $XDG_STATE_HOME, or $HOME/.local/state/ when that is unset or relative. Ends with "/".
std::string UserStateFolder();

}  // namespace twinfold
