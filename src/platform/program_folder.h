// SPDX-License-Identifier: MIT
// The folder of the running executable, where the program keeps its own files
// (settings, language files, deletion log), and the folders of the files shipped with it.
#pragma once

#include <string>
#include <vector>

namespace twinfold {

// The executable's folder with a trailing "/". Tests may point it elsewhere.
std::string ProgramFolder();
void SetProgramFolderForTesting(const std::string& folder);

// Where the shipped files (language files, the help page) may lie, in the order they are
// looked at: the program folder (a build tree, an unpacked copy) and ../share/twinfold/ beside
// it (an installed program: /usr/bin and /usr/share/twinfold). Each ends with "/".
std::vector<std::string> ShippedFolders();

// The path of the first entry of that name in the shipped folders (of any kind, so that a
// folder or a pipe standing there is reported rather than passed over), or empty.
std::string FindShippedFile(const std::string& name);

// Makes every missing folder of the path up to its last "/", as "mkdir -p" does, each private
// to the user (0700): for the files the program keeps in the user's folders when its own
// folder cannot be written. False, with errno set, when one cannot be made.
bool MakeFoldersFor(const std::string& path);

}  // namespace twinfold
