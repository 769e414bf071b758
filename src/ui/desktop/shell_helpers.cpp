// SPDX-License-Identifier: MIT
// Folder picker and default folder on a Linux desktop.
#include "ui/desktop/shell_helpers.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileDialog>

#include "platform/path_text.h"

namespace twinfold {

std::string BrowseForFolder(QWidget* owner, const QString& title,
                            const std::string& initialFolder) {
    QString chosen = QFileDialog::getExistingDirectory(
        owner, title, QFile::decodeName(initialFolder.c_str()), QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty()) return {};
    return WithSlash(QFile::encodeName(chosen).toStdString());
}

std::string GetDefaultDrive() {
    // A home folder that does not exist (a service account's "/nonexistent") would leave the
    // picker in the working folder.
    const passwd* entry = getpwuid(getuid());
    if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] != '/') return "/";
    struct stat info {};
    if (stat(entry->pw_dir, &info) != 0 || !S_ISDIR(info.st_mode)) return "/";
    return WithSlash(entry->pw_dir);
}

TWebPage WebPage(uint32_t number, const QString& siteAddress) {
    struct TPage {
        uint32_t Number;
        const char* Path;
        const char* HelpSection;
    };
    static const TPage kPages[] = {
        {20, "/tsupport.html", "support"}, {21, "", ""},
        {22, "/plugins.html", ""},         {24, "/contact.html", "contact"},
        {25, "/tutorials/index.html", ""},
    };
    for (const TPage& page : kPages) {
        if (page.Number != number) continue;
        // Without a site the page is still known: 24 gives section "contact", while 21 gives an
        // empty section, the top of the help page.
        if (siteAddress.isEmpty()) return {true, {}, page.HelpSection};
        return {true, siteAddress + page.Path, {}};
    }
    return {};
}

}  // namespace twinfold
