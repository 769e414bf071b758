// SPDX-License-Identifier: MIT
// Folders that come to the window from outside it: the program's arguments (a file manager's
// "Open with Twinfold" on folders) and folders dropped on the places panel.
#pragma once

#include <string>
#include <vector>

namespace twinfold {

// A path (bytes) as a place: made absolute against the working folder, "." and ".." and
// doubled "/" taken out by name (links stay as named), with a trailing "/"; empty when it
// names no folder.
std::string PlaceOfPath(const std::string& path);

// The places named by the program's arguments after Qt took its own options, in their order;
// an argument that names no folder is skipped with a warning on standard error.
std::vector<std::string> PlacesOfArguments(int argc, char** argv);

// The program's arguments: folders as places, and a result file to open, given as
// "--results FILE" or as a file's path (a file manager's "Open with Twinfold" on a saved
// list). A second result file, and an argument that is neither, are skipped with a warning.
struct TWindowArguments {
    std::vector<std::string> Places;
    std::string ResultFile;  // absolute; empty when none was given
};
TWindowArguments WindowArguments(int argc, char** argv);

}  // namespace twinfold
