// SPDX-License-Identifier: MIT
// The few desktop services the window uses: the folder picker and the folder it opens at, and
// where the web pages of the Help menu and the about box are.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

class QWidget;

namespace twinfold {

// The desktop's folder dialog, opened at initialFolder. Returns the chosen folder with a
// trailing "/" (the path bytes as the file system names them), or empty when cancelled.
std::string BrowseForFolder(QWidget* owner, const QString& title, const std::string& initialFolder);

// The folder a new place is picked from: the user's home folder from the password database,
// or "/" when there is none or it is not an existing folder. Always ends with "/".
std::string GetDefaultDrive();

// A web page by number: 20 support, 21 the home page, 22 plug-ins, 24 contact, 25 tutorials.
// Address is the site's address followed by the page's path; with no site (siteAddress
// empty) it is empty and HelpSection names the part of the help page that serves instead
// (empty: its top). Known is false for every other number, which opens nothing.
struct TWebPage {
    bool Known = false;
    QString Address;
    QString HelpSection;
};
TWebPage WebPage(uint32_t number, const QString& siteAddress);

}  // namespace twinfold
