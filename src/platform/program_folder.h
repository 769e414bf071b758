// SPDX-License-Identifier: MIT
// The folder of the running executable, where the program keeps its own files
// (settings, language files, deletion log).
#pragma once

#include <string>

namespace twinfold {

// The executable's folder with a trailing "/". Tests may point it elsewhere.
std::string ProgramFolder();
void SetProgramFolderForTesting(const std::string& folder);

}  // namespace twinfold
