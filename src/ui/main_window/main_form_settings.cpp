// SPDX-License-Identifier: MIT
// Places, file mask and language kept between runs in the settings file.
#include <QLineEdit>

#include "platform/ini_file.h"
#include "ui/main_window/main_form.h"
#include "ui/main_window/settings_location.h"
#include "ui/places/places_panel.h"

namespace twinfold {

namespace {
const char kFolders[] = "Folders";
const char kParameters[] = "Parameters";
const char kFileMask[] = "FILE_MASK";
const char kDefaultLanguage[] = "DefaultLanguage";
}  // namespace

void TMainForm::LoadSettings() {
    TIniFile settings(IniFileName());
    std::vector<std::string> folders;
    for (const std::string& key : settings.ReadSection(kFolders)) {
        std::string folder = settings.ReadString(kFolders, key, "");
        if (!folder.empty()) folders.push_back(std::move(folder));
    }
    InsertPlaces(std::move(folders));
    std::string mask = settings.ReadString(kParameters, kFileMask, "*.*");
    edFileMask->setText(QString::fromUtf8(mask.data(), qsizetype(mask.size())));
    FLanguageFile = settings.ReadString(kParameters, kDefaultLanguage, "");
}

void TMainForm::SaveSettings() {
    // A settings file that cannot be written is skipped without a message. A value the file
    // refuses (a place whose path holds a line break) costs only itself, not the rest.
    if (!PrepareIniFolder()) return;
    TIniFile settings(IniFileName());
    // One synced rewrite for all keys: a thousand places must not cost a thousand.
    settings.BeginUpdate();
    if (!settings.EraseSection(kFolders)) return;
    for (int i = 0; i + 1 < cbFolders->Count(); ++i)
        settings.WriteString(kFolders, "SEARCH_IN_" + std::to_string(i),
                             cbFolders->Category(i)->Caption);
    settings.WriteString(kParameters, kFileMask, edFileMask->text().toStdString());
    settings.WriteString(kParameters, kDefaultLanguage, FLanguageFile);
    settings.EndUpdate();
}

}  // namespace twinfold
