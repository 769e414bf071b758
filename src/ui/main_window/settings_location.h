// SPDX-License-Identifier: MIT
// Where the settings file lies: next to the program when it keeps its files there (a build or
// an unpacked folder that may be written), else in the user's configuration folder
// ($XDG_CONFIG_HOME/Twinfold/).
#pragma once

#include <string>

namespace twinfold {

// The full path of "Twinfold.ini". Decided on first use, then kept for the run.
std::string IniFileName();
// The choice itself, made afresh from the program folder as it is now.
std::string ChooseIniFileName();
// Creates the folder of the settings file when it is missing; false when that fails.
bool PrepareIniFolder();
// Tests point the file elsewhere; an empty name restores the normal choice.
void SetIniFileNameForTesting(const std::string& fileName);

}  // namespace twinfold
