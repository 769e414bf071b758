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

}  // namespace twinfold
