// SPDX-License-Identifier: MIT
// Places and which of them are protected or excluded, file mask, filters, language, keep
// rules, the question before a deletion for good, the removal of emptied folders and the
// window's place, kept between runs in the settings file.
#include <QLineEdit>
#include <charconv>
#include <limits>
#include <optional>

#include "engine/search_jobs.h"
#include "platform/ini_file.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/settings_location.h"

namespace twinfold {

namespace {
const char kFolders[] = "Folders";
// Apart from "Folders", whose every key is a place to its reader.
const char kProtectedFolders[] = "ProtectedFolders";
const char kExcludedFolders[] = "ExcludedFolders";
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
const char kKeepRules[] = "KeepRules";
const char kCopyMarks[] = "CopyMarks";
const char kKeepPlace[] = "KeepPlace";
const char kConfirmDelete[] = "ConfirmDelete";
const char kRemoveEmptiedFolders[] = "RemoveEmptiedDirs";
const char kJobs[] = "Jobs";
// Between the copy marks of one value; a mark is part of a file name, which never holds it
// on the desktops' file systems in practice.
const char kMarkSeparator = '|';

std::vector<std::string> Values(const TIniFile& settings, const char* section) {
    std::vector<std::string> values;
    for (const std::string& key : settings.ReadSection(section)) {
        std::string value = settings.ReadString(section, key, "");
        if (!value.empty()) values.push_back(std::move(value));
    }
    return values;
}

// Protected and excluded folders are kept as written (each spelling once), whether or not a
// place names them: one may lie below a place, be reached by a link, or be spelt otherwise
// than the place.
void WriteFolders(TIniFile& settings, const char* section, const std::string& keyStart,
                  const std::vector<std::string>& folders) {
    settings.EraseSection(section);
    int n = 0;
    for (const std::string& folder : folders)
        settings.WriteString(section, keyStart + std::to_string(n++), folder);
}

std::vector<std::string> SplitMarks(const std::string& text) {
    std::vector<std::string> marks;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find(kMarkSeparator, begin);
        if (end == std::string::npos) end = text.size();
        if (end > begin) marks.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return marks;
}

std::string JoinMarks(const std::vector<std::string>& marks) {
    std::string text;
    for (const std::string& mark : marks) {
        if (!text.empty()) text += kMarkSeparator;
        text += mark;
    }
    return text;
}

const char kWindow[] = "Window";

// A stored number, or nothing when the key is missing or holds something else.
std::optional<int> ReadNumber(const TIniFile& settings, const char* key,
                              const char* section = kWindow) {
    const std::string text = settings.ReadString(section, key, "");
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
    return value;
}
}  // namespace

void TMainWindow::LoadSettings() {
    TIniFile settings(IniFileName());
    placeList_.Assign(Values(settings, kFolders), Values(settings, kProtectedFolders),
                      Values(settings, kExcludedFolders));
    std::string mask = settings.ReadString(kParameters, kFileMask, "*.*");
    fileMaskEdit_->setText(QString::fromUtf8(mask.data(), qsizetype(mask.size())));
    languageFile_ = settings.ReadString(kParameters, kDefaultLanguage, "");
    filters_.MinSize = ReadSize(settings, kMinSize, 0);
    filters_.MaxSize = ReadSize(settings, kMaxSize, std::numeric_limits<int64_t>::max());
    if (filters_.MaxSize < filters_.MinSize) filters_.MaxSize = std::numeric_limits<int64_t>::max();
    filters_.SkipEmpty = settings.ReadString(kParameters, kIgnoreEmpty, "0") == "1";
    filters_.SkipHidden = settings.ReadString(kParameters, kSkipHidden, "0") == "1";
    std::string exclude = settings.ReadString(kParameters, kExcludeMask, "");
    excludeMaskEdit_->setText(QString::fromUtf8(exclude.data(), qsizetype(exclude.size())));

    keepRules_ = DefaultKeepRules();
    // A value that is not a list of criteria leaves the default order.
    ParseKeepOrder(settings.ReadString(kParameters, kKeepRules, KeepOrderText(keepRules_.Order)),
                   keepRules_.Order);
    const std::string noMarks = "\n";  // no stored value can hold a line break
    const std::string marks = settings.ReadString(kParameters, kCopyMarks, noMarks);
    if (marks != noMarks) keepRules_.CopyMarks = SplitMarks(marks);
    keepRules_.ChosenPlace = settings.ReadString(kParameters, kKeepPlace, "");
    confirmDelete_ = settings.ReadString(kParameters, kConfirmDelete, "1") != "0";
    removeEmptiedFolders_ = settings.ReadString(kParameters, kRemoveEmptiedFolders, "0") == "1";
    // Anything but a number in range is automatic.
    const std::optional<int> jobs = ReadNumber(settings, kJobs, kParameters);
    jobs_ = jobs && *jobs >= 0 && *jobs <= kMaxJobs ? *jobs : 0;
    const auto left = ReadNumber(settings, "Left"), top = ReadNumber(settings, "Top"),
               width = ReadNumber(settings, "Width"), height = ReadNumber(settings, "Height");
    storedPlacement_ = left && top && width && height && *width > 0 && *height > 0
                           ? QRect(*left, *top, *width, *height)
                           : QRect();
    storedMaximized_ = settings.ReadString(kWindow, "Maximized", "0") == "1";
}

void TMainWindow::SaveSettings() {
    // A settings file that cannot be written is skipped without a message. A value the file
    // refuses (a place whose path holds a line break) costs only itself, not the rest.
    if (!PrepareIniFolder()) return;
    TIniFile settings(IniFileName());
    // One synced rewrite for all keys: a thousand places must not cost a thousand.
    settings.BeginUpdate();
    if (!settings.EraseSection(kFolders)) return;
    int number = 0;
    for (const std::string& place : placeList_.StoredPlaces())
        settings.WriteString(kFolders, "SEARCH_IN_" + std::to_string(number++), place);
    WriteFolders(settings, kProtectedFolders, "PROTECTED_", placeList_.ProtectedFolders());
    WriteFolders(settings, kExcludedFolders, "EXCLUDED_", placeList_.ExcludedFolders());
    settings.WriteString(kParameters, kFileMask, fileMaskEdit_->text().toStdString());
    settings.WriteString(kParameters, kDefaultLanguage, languageFile_);
    // Written only once a filter was set, so that a settings file keeps its keys as they were.
    const bool anyFilter = filters_.Any() || !excludeMaskEdit_->text().isEmpty() ||
                           !settings.ReadString(kParameters, kExcludeMask, "").empty() ||
                           !settings.ReadString(kParameters, kMinSize, "").empty();
    if (anyFilter) {
        settings.WriteString(kParameters, kMinSize,
                             filters_.MinSize > 0 ? std::to_string(filters_.MinSize) : "");
        settings.WriteString(kParameters, kMaxSize,
                             filters_.MaxSize != std::numeric_limits<int64_t>::max()
                                 ? std::to_string(filters_.MaxSize)
                                 : "");
        settings.WriteString(kParameters, kIgnoreEmpty, filters_.SkipEmpty ? "1" : "0");
        settings.WriteString(kParameters, kSkipHidden, filters_.SkipHidden ? "1" : "0");
        settings.WriteString(kParameters, kExcludeMask, excludeMaskEdit_->text().toStdString());
    }
    settings.WriteString(kParameters, kKeepRules, KeepOrderText(keepRules_.Order));
    settings.WriteString(kParameters, kCopyMarks, JoinMarks(keepRules_.CopyMarks));
    settings.WriteString(kParameters, kKeepPlace, keepRules_.ChosenPlace);
    settings.WriteString(kParameters, kConfirmDelete, confirmDelete_ ? "1" : "0");
    settings.WriteString(kParameters, kRemoveEmptiedFolders, removeEmptiedFolders_ ? "1" : "0");
    // Written once it was set, so that a settings file keeps its keys as they were.
    if (jobs_ != 0 || !settings.ReadString(kParameters, kJobs, "").empty())
        settings.WriteString(kParameters, kJobs, std::to_string(jobs_));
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
