// SPDX-License-Identifier: MIT
// Places, file mask, language and the window's place kept between runs in the settings file.
#include <QLineEdit>
#include <charconv>
#include <optional>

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
const char kWindow[] = "Window";

// A stored number, or nothing when the key is missing or holds something else.
std::optional<int> ReadNumber(const TIniFile& settings, const char* key) {
    const std::string text = settings.ReadString(kWindow, key, "");
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
    return value;
}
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
    const auto left = ReadNumber(settings, "Left"), top = ReadNumber(settings, "Top"),
               width = ReadNumber(settings, "Width"), height = ReadNumber(settings, "Height");
    FStoredPlacement = left && top && width && height && *width > 0 && *height > 0
                           ? QRect(*left, *top, *width, *height)
                           : QRect();
    FStoredMaximized = settings.ReadString(kWindow, "Maximized", "0") == "1";
}

void TMainForm::SaveSettings() {
    // A settings file that cannot be written is skipped without a message. A value the file
    // refuses (a place whose path holds a line break) costs only itself, not the rest.
    if (!PrepareIniFolder()) return;
    TIniFile settings(IniFileName());
    // One synced rewrite for all keys: a thousand places must not cost a thousand.
    settings.BeginUpdate();
    if (!settings.EraseSection(kFolders)) return;
    int number = 0;
    for (int i = 0; i + 1 < cbFolders->Count(); ++i)
        if (!cbFolders->Category(i)->ForThisRun)
            settings.WriteString(kFolders, "SEARCH_IN_" + std::to_string(number++),
                                 cbFolders->Category(i)->Caption);
    settings.WriteString(kParameters, kFileMask, edFileMask->text().toStdString());
    settings.WriteString(kParameters, kDefaultLanguage, FLanguageFile);
    // Maximized, the window keeps the place it goes back to.
    const QRect placement = normalGeometry().isEmpty() ? geometry() : normalGeometry();
    settings.WriteString(kWindow, "Left", std::to_string(placement.x()));
    settings.WriteString(kWindow, "Top", std::to_string(placement.y()));
    settings.WriteString(kWindow, "Width", std::to_string(placement.width()));
    settings.WriteString(kWindow, "Height", std::to_string(placement.height()));
    settings.WriteString(kWindow, "Maximized", isMaximized() ? "1" : "0");
    settings.EndUpdate();
}

}  // namespace twinfold
