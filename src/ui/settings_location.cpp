// SPDX-License-Identifier: MIT
// Chooses the settings file's place once per run.
#include "ui/settings_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/program_folder.h"
#include "ui/shell_helpers.h"

namespace twinfold {

namespace {

// Picks the path of the settings file, beside the program if that folder is writable and otherwise
// under .config in the default folder, and creates its parent folders on request.
const char kFileName[] = "Twinfold.ini";
std::string g_override;

bool MakeFolder(const std::string& folder) {
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::string ChooseIniFileName() {
    const std::string programFolder = ProgramFolder();
    if (access(programFolder.c_str(), W_OK) == 0) return programFolder + kFileName;
    return GetDefaultDrive() + ".config/Twinfold/" + kFileName;
}

std::string IniFileName() {
    // Tested before the stored choice, so an override works even after the path has been chosen.
    if (!g_override.empty()) return g_override;
    static const std::string chosen = ChooseIniFileName();
    return chosen;
}

bool PrepareIniFolder() {
    const std::string file = IniFileName();
    size_t slash = file.rfind('/');
    // For /a/b/x.ini the loop below makes /a and then /a/b; a file directly under the root needs
    // no folder.
    if (slash == std::string::npos || slash == 0) return true;
    // Every missing folder on the way, as "mkdir -p" does.
    for (size_t next = file.find('/', 1); next != std::string::npos && next <= slash;
         next = file.find('/', next + 1))
        if (!MakeFolder(file.substr(0, next))) return false;
    return true;
}

void SetIniFileNameForTesting(const std::string& fileName) { g_override = fileName; }

}  // namespace twinfold
