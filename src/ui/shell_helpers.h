// SPDX-License-Identifier: MIT
// The few desktop services the window uses: the folder picker and the folder it opens at.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace twinfold {

// The desktop's folder dialog, opened at initialFolder. Returns the chosen folder with a
// trailing "/" (the path bytes as the file system names them), or empty when cancelled.
std::string BrowseForFolder(QWidget* owner, const QString& title, const std::string& initialFolder);

// The folder a new place is picked from: the user's home folder from the password database,
// or "/" when there is none or it is not an existing folder. Always ends with "/".
std::string GetDefaultDrive();

// Text of a path for display; the bytes stay the program's own.
QString PathToDisplay(const std::string& path);

}  // namespace twinfold
