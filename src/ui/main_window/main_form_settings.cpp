// SPDX-License-Identifier: MIT
// Places, file mask, filters and language kept between runs in the settings file.
#include <QLineEdit>
#include <limits>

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
const char kMinSize[] = "MIN_SIZE";
const char kMaxSize[] = "MAX_SIZE";
const char kIgnoreEmpty[] = "IGNORE_EMPTY";
const char kSkipHidden[] = "SKIP_HIDDEN";
const char kExcludeMask[] = "EXCLUDE_MASK";

// A stored size in bytes; empty or anything else than a number: no limit.
int64_t ReadSize(const TIniFile& settings, const char* key, int64_t none) {
    int64_t bytes = none;
    std::string error;
    const std::string text = settings.ReadString(kParameters, key, "");
    if (text.empty() || !ParseSizeText(text, bytes, error) || bytes < 0) return none;
    return bytes;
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
    FFilters.MinSize = ReadSize(settings, kMinSize, 0);
    FFilters.MaxSize = ReadSize(settings, kMaxSize, std::numeric_limits<int64_t>::max());
    if (FFilters.MaxSize < FFilters.MinSize) FFilters.MaxSize = std::numeric_limits<int64_t>::max();
    FFilters.SkipEmpty = settings.ReadString(kParameters, kIgnoreEmpty, "0") == "1";
    FFilters.SkipHidden = settings.ReadString(kParameters, kSkipHidden, "0") == "1";
    std::string exclude = settings.ReadString(kParameters, kExcludeMask, "");
    edExcludeMask->setText(QString::fromUtf8(exclude.data(), qsizetype(exclude.size())));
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
    // Written only once a filter was set, so that a settings file keeps its keys as they were.
    const bool anyFilter = FFilters.Any() || !edExcludeMask->text().isEmpty() ||
                           !settings.ReadString(kParameters, kExcludeMask, "").empty() ||
                           !settings.ReadString(kParameters, kMinSize, "").empty();
    if (anyFilter) {
        settings.WriteString(kParameters, kMinSize,
                             FFilters.MinSize > 0 ? std::to_string(FFilters.MinSize) : "");
        settings.WriteString(kParameters, kMaxSize,
                             FFilters.MaxSize != std::numeric_limits<int64_t>::max()
                                 ? std::to_string(FFilters.MaxSize)
                                 : "");
        settings.WriteString(kParameters, kIgnoreEmpty, FFilters.SkipEmpty ? "1" : "0");
        settings.WriteString(kParameters, kSkipHidden, FFilters.SkipHidden ? "1" : "0");
        settings.WriteString(kParameters, kExcludeMask, edExcludeMask->text().toStdString());
    }
    settings.EndUpdate();
}

}  // namespace twinfold
