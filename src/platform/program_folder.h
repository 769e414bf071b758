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

// Whether the program keeps the files it writes (settings, deletion log) in its own folder:
// only when it runs from a build or an unpacked folder that it may write to. An installed
// program (its shipped files in ../share/twinfold/) keeps them in the user's folders, so that
// nothing lands in /usr/bin, not even when root runs it.
bool KeepsFilesInProgramFolder();

// The path of the first entry of that name in the shipped folders (of any kind, so that a
// folder or a pipe standing there is reported rather than passed over), or empty.
std::string FindShippedFile(const std::string& name);

// Makes every missing folder of the path up to its last "/", as "mkdir -p" does, each private
// to the user (0700): for the files the program keeps in the user's folders when its own
// folder cannot be written. False, with errno set, when one cannot be made.
bool MakeFoldersFor(const std::string& path);

}  // namespace twinfold
