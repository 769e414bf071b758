// SPDX-License-Identifier: MIT
// Chooses the settings file's place once per run.
#include "ui/main_window/settings_location.h"

#include "platform/program_folder.h"
#include "platform/user_folders.h"

namespace twinfold {

namespace {

// Chooses where the settings file lies and gives the same answer for the whole run, unless a test
// sets another name.
const char kFileName[] = "Twinfold.ini";
std::string g_override;

}  // namespace

std::string ChooseIniFileName() {
    if (KeepsFilesInProgramFolder()) return ProgramFolder() + kFileName;
    return UserConfigFolder() + "Twinfold/" + kFileName;
}

std::string IniFileName() {
    if (!g_override.empty()) return g_override;
    // Tested after the override, so clearing that brings back the first choice, not a new one.
    static const std::string chosen = ChooseIniFileName();
    return chosen;
}

bool PrepareIniFolder() { return MakeFoldersFor(IniFileName()); }

void SetIniFileNameForTesting(const std::string& fileName) { g_override = fileName; }

}  // namespace twinfold
