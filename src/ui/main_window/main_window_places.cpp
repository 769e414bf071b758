// SPDX-License-Identifier: MIT
// The places panel's commands: hover colours, the places menu, adding, changing, removing,
// protecting and excluding, and the folders that come from outside; the protected and the
// excluded folders in the panel, and the rows of protected places.
#include <sys/stat.h>

#include <QMenu>
#include <QStyle>
#include <algorithm>

#include "engine/folder_places.h"
#include "engine/protected_places.h"
#include "platform/path_text.h"
#include "ui/common/display_text.h"
#include "ui/desktop/shell_helpers.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/outside_places.h"
#include "ui/places/places_panel.h"
#include "ui/results/results_view.h"

namespace twinfold {

namespace {
const QColor kPlaceColor(255, 255, 0);
const QColor kPlaceHotColor(0, 255, 0);
const QColor kCommandRowColor(255, 234, 255);
const QColor kCommandRowHotColor(255, 0, 0);
const QColor kInnerRowColor(255, 255, 190);

bool NamesFolder(const std::vector<std::string>& entries, const std::string& folder) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& entry) { return SameFolder(entry, folder); });
}

// Takes out every spelling of the folder.
void RemoveEntries(std::vector<std::string>& entries, const std::string& folder) {
    std::erase_if(entries, [&](const std::string& entry) { return SameFolder(entry, folder); });
}

void SetEntry(std::vector<std::string>& entries, const std::string& folder, bool on) {
    if (!on)
        RemoveEntries(entries, folder);
    else if (!NamesFolder(entries, folder))
        entries.push_back(folder);
}
}  // namespace

QColor TMainWindow::RestColor(const TPlaceRow* category) const {
    if (category == placesPanel_->Last()) return kCommandRowColor;
    return category->Inner ? kInnerRowColor : kPlaceColor;
}

TPlaceRow* TMainWindow::InsertPlace(const std::string& folder, bool showEntries) {
    TPlaceRow* place = placesPanel_->Insert(placesPanel_->Count() - 1, folder, kPlaceColor);
    if (showEntries && (!protectedFolders_.empty() || !excludedFolders_.empty()))
        ShowFolderEntries();
    return place;
}

void TMainWindow::InsertPlaces(std::vector<std::string> folders) {
    placesPanel_->Insert(placesPanel_->Count() - 1, std::move(folders), kPlaceColor);
    if (!protectedFolders_.empty() || !excludedFolders_.empty()) ShowFolderEntries();
}

bool TMainWindow::OtherPlaceNames(const TPlaceRow* except, const std::string& folder) const {
    for (int i = 0; i + 1 < placesPanel_->Count(); ++i)
        if (placesPanel_->IsPlace(i) && placesPanel_->Row(i) != except &&
            SameFolder(placesPanel_->Row(i)->Caption, folder))
            return true;
    return false;
}

void TMainWindow::ShowFolderEntries() {
    // The inner rows are made afresh; neither the menu nor the hover may keep one that goes.
    std::string menuInner;
    if (menuRow_ != nullptr && menuRow_->Inner) {
        menuInner = menuRow_->Caption;
        menuRow_ = nullptr;
    }
    if (hotRow_ != nullptr && hotRow_->Inner) hotRow_ = nullptr;
    for (int i = placesPanel_->Count() - 2; i >= 0; --i)
        if (placesPanel_->Row(i)->Inner) placesPanel_->Delete(i);

    // Each folder once, under the first spelling that names it.
    struct TEntry {
        std::string Folder;
        bool Protected = false;
        bool Excluded = false;
        bool IsPlace = false;
    };
    std::vector<TEntry> entries;
    auto add = [&entries](const std::string& folder, bool isProtected) {
        auto known = std::find_if(entries.begin(), entries.end(), [&](const TEntry& entry) {
            return SameFolder(entry.Folder, folder);
        });
        if (known == entries.end()) known = entries.insert(entries.end(), TEntry{folder});
        (isProtected ? known->Protected : known->Excluded) = true;
    };
    for (const std::string& folder : protectedFolders_) add(folder, true);
    for (const std::string& folder : excludedFolders_) add(folder, false);

    std::vector<TPlaceRow*> places;
    for (int i = 0; i + 1 < placesPanel_->Count(); ++i) places.push_back(placesPanel_->Row(i));
    for (TPlaceRow* place : places) {
        bool isProtected = false, isExcluded = false;
        for (TEntry& entry : entries)
            if (SameFolder(entry.Folder, place->Caption)) {
                entry.IsPlace = true;
                isProtected = isProtected || entry.Protected;
                isExcluded = isExcluded || entry.Excluded;
            }
        placesPanel_->SetProtected(place, isProtected);
        placesPanel_->SetExcluded(place, isExcluded);
    }
    // A row that lies in another protected folder is protected whatever its own entry says.
    // One set per folder, asked for every row: the folders above the rows are looked at once.
    std::vector<std::pair<const TEntry*, TFolderSet>> protecting;
    for (const TEntry& entry : entries)
        if (entry.Protected) protecting.emplace_back(&entry, TFolderSet({entry.Folder}));
    auto protectedBy = [&protecting](const std::string& folder) -> std::string {
        for (auto& [entry, folders] : protecting)
            if (folders.Covers(folder) && !SameFolder(entry->Folder, folder)) return entry->Folder;
        return {};
    };
    for (TPlaceRow* place : places)
        placesPanel_->SetProtectedBy(place, protectedBy(place->Caption));

    // An inner row below every place the folder lies in; above the last row when in none.
    auto insert = [&](int index, const TEntry& entry) {
        TPlaceRow* row = placesPanel_->Insert(index, entry.Folder, kInnerRowColor);
        row->Inner = true;
        placesPanel_->SetProtected(row, entry.Protected);
        placesPanel_->SetProtectedBy(row, protectedBy(entry.Folder));
        placesPanel_->SetExcluded(row, entry.Excluded);
    };
    std::vector<std::vector<const TEntry*>> below(places.size());
    std::vector<const TEntry*> outside;
    std::vector<TFolderSet> inPlace;
    for (const TEntry& entry : entries) {
        if (entry.IsPlace) continue;
        if (inPlace.empty())
            for (const TPlaceRow* place : places)
                inPlace.emplace_back(std::vector<std::string>{place->Caption});
        bool inAPlace = false;
        for (size_t k = 0; k < places.size(); ++k)
            if (inPlace[k].Covers(entry.Folder)) {
                below[k].push_back(&entry);
                inAPlace = true;
            }
        if (!inAPlace) outside.push_back(&entry);
    }
    for (const TEntry* entry : outside) insert(placesPanel_->Count() - 1, *entry);
    for (size_t k = places.size(); k-- > 0;) {
        const int at = placesPanel_->IndexOf(places[k]) + 1;
        for (size_t j = below[k].size(); j-- > 0;) insert(at, *below[k][j]);
    }

    if (!menuInner.empty())
        for (int i = 0; i + 1 < placesPanel_->Count() && menuRow_ == nullptr; ++i)
            if (placesPanel_->Row(i)->Inner && placesPanel_->Row(i)->Caption == menuInner)
                menuRow_ = placesPanel_->Row(i);
}

void TMainWindow::OnPlacesMouseMove(int x, int y) {
    TPlaceRow* category = placesPanel_->RowAt(x, y);
    if (category == hotRow_) return;
    if (hotRow_ != nullptr) placesPanel_->SetColor(hotRow_, RestColor(hotRow_));
    if (category != nullptr)
        placesPanel_->SetColor(
            category, category == placesPanel_->Last() ? kCommandRowHotColor : kPlaceHotColor);
    hotRow_ = category;
}

void TMainWindow::OnPlacesMouseLeave() {
    if (hotRow_ == nullptr) return;
    placesPanel_->SetColor(hotRow_, RestColor(hotRow_));
    hotRow_ = nullptr;
}

void TMainWindow::OnPlacesMouseDown(Qt::MouseButton, Qt::MouseButtons buttons, int x, int y) {
    TPlaceRow* category = placesPanel_->RowAt(x, y);
    if (category == nullptr) return;
    if (category != placesPanel_->Last()) {
        menuRow_ = category;
        // The right button too: that is where a desktop looks for a menu.
        if (buttons & (Qt::LeftButton | Qt::RightButton)) placesMenu_->popup(PlacesMenuPoint(x, y));
        return;
    }
    if (!(buttons & Qt::RightButton)) AddSearchPlace();
}

void TMainWindow::OnPlaceRowActivated(int index) {
    if (ModalDialogOpen()) return;
    if (index < 0 || index >= placesPanel_->Count()) return;
    TPlaceRow* category = placesPanel_->Row(index);
    if (category == placesPanel_->Last()) {
        AddSearchPlace();
        return;
    }
    menuRow_ = category;
    const QRect row = placesPanel_->RowRect(index);
    placesMenu_->popup(placesPanel_->viewport()->mapToGlobal(row.bottomLeft() + QPoint(20, 0)));
}

void TMainWindow::OnPlaceRowRemovalRequested(int index) {
    if (ModalDialogOpen()) return;
    if (index < 0 || index + 1 >= placesPanel_->Count()) return;
    menuRow_ = placesPanel_->Row(index);
    OnRemovePlace();
}

QPoint TMainWindow::PlacesMenuPoint(int x, int y) const {
    // The window's outer edge, the panel's place in the client area below the menu bar, one
    // border and the caption height.
    const QPoint panel = placesPanel_->mapTo(centralWidget(), QPoint(0, 0));
    const int border = 1;
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const QRect frame = frameGeometry();
    return QPoint(x + frame.left() + panel.x() + border, y + frame.top() + panel.y() + caption);
}

void TMainWindow::OnAddPlace() { AddSearchPlace(); }

std::string TMainWindow::PickerStart() const {
    // The selected place (or the one selected last, before the click on the last row), while
    // it is still listed and exists; else the home folder.
    std::string place;
    const int current = placesPanel_->CurrentIndex();
    if (current >= 0 && current + 1 < placesPanel_->Count())
        place = placesPanel_->Row(current)->Caption;
    else
        for (int i = 0; i + 1 < placesPanel_->Count(); ++i)
            if (placesPanel_->Row(i)->Caption == placesPanel_->LastCurrentPlace())
                place = placesPanel_->LastCurrentPlace();
    struct stat info {};
    if (place.empty() || stat(place.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return GetDefaultDrive();
    return WithSlash(place);
}

void TMainWindow::AddSearchPlace() {
    std::string folder =
        dialogs_->BrowseForFolder(this, Phrase(TPhraseId::ChooseFolderTitle), PickerStart());
    if (folder.empty()) return;
    InsertPlace(folder);
}

void TMainWindow::OnChangePlace() {
    if (menuRow_ == nullptr) return;
    std::string folder = dialogs_->BrowseForFolder(this, Phrase(TPhraseId::ChooseFolderTitle),
                                                   FolderOf(menuRow_->Caption));
    if (folder.empty()) return;
    // The place's protection and exclusion go with it to the new folder.
    const std::string old = menuRow_->Caption;
    const bool wasProtected = menuRow_->Protected, wasExcluded = menuRow_->Excluded;
    placesPanel_->SetCaption(menuRow_, folder);
    menuRow_->ForThisRun = false;  // chosen in the window, so it is kept
    if (!OtherPlaceNames(menuRow_, old)) {
        if (wasProtected) RemoveEntries(protectedFolders_, old);
        if (wasExcluded) RemoveEntries(excludedFolders_, old);
    }
    if (wasProtected) SetEntry(protectedFolders_, folder, true);
    if (wasExcluded) SetEntry(excludedFolders_, folder, true);
    ShowFolderEntries();
    if (wasProtected || menuRow_->Protected) ApplyProtection();
}

void TMainWindow::AddPlacesForThisRun(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        bool known = false;
        for (int i = 0; i + 1 < placesPanel_->Count() && !known; ++i)
            known = placesPanel_->IsPlace(i) && placesPanel_->Row(i)->Caption == folder;
        if (!known) InsertPlace(folder, false)->ForThisRun = true;
    }
    if (!protectedFolders_.empty() || !excludedFolders_.empty()) ShowFolderEntries();
}

void TMainWindow::AddDroppedPlaces(const std::vector<std::string>& paths) {
    if (ModalDialogOpen()) return;
    for (const std::string& path : paths) {
        const std::string folder = PlaceOfPath(path);
        if (!folder.empty()) InsertPlace(folder, false);
    }
    if (!protectedFolders_.empty() || !excludedFolders_.empty()) ShowFolderEntries();
}

void TMainWindow::OnRemovePlace() {
    if (menuRow_ == nullptr) return;
    if (hotRow_ == menuRow_) hotRow_ = nullptr;
    const std::string folder = menuRow_->Caption;
    const bool inner = menuRow_->Inner;
    const std::vector<std::string> protection = protectedFolders_;
    if (!inner) placesPanel_->Delete(placesPanel_->IndexOf(menuRow_));
    menuRow_ = nullptr;
    // A place takes its protection and exclusion with it, unless another place row still
    // names the folder; an inner row is nothing else.
    if (inner || !OtherPlaceNames(nullptr, folder)) {
        RemoveEntries(protectedFolders_, folder);
        RemoveEntries(excludedFolders_, folder);
    }
    ShowFolderEntries();
    if (protectedFolders_ != protection) ApplyProtection();
}

bool TMainWindow::MenuPlaceExcluded() const { return menuRow_ != nullptr && menuRow_->Excluded; }

void TMainWindow::OnExcludePlace() {
    if (menuRow_ == nullptr || menuRow_ == placesPanel_->Last()) return;
    SetEntry(excludedFolders_, menuRow_->Caption, !menuRow_->Excluded);
    ShowFolderEntries();
    UpdateCommands();
}

bool TMainWindow::MenuPlaceInner() const { return menuRow_ != nullptr && menuRow_->Inner; }

bool TMainWindow::MenuPlaceProtected() const {
    return menuRow_ != nullptr && menuRow_->ShownProtected();
}

bool TMainWindow::MenuPlaceProtectedAbove() const {
    return menuRow_ != nullptr && !menuRow_->ProtectedBy.empty();
}

void TMainWindow::ShowMenuPlaceProtection() {
    QAction* item = Command("mnuProtectDir");
    if (item == nullptr) return;
    if (!MenuPlaceProtectedAbove()) {
        item->setText(Phrase(TPhraseId::ProtectedPlace));
        return;
    }
    // The folder's own "&" is no access mark.
    std::string folder = menuRow_->ProtectedBy;
    for (size_t at = folder.find('&'); at != std::string::npos; at = folder.find('&', at + 2))
        folder.insert(at, 1, '&');
    item->setText(PhraseWith(TPhraseId::ProtectedByOuterFolder, {folder}));
}

void TMainWindow::OnProtectPlace() {
    if (menuRow_ == nullptr || menuRow_ == placesPanel_->Last()) return;
    // Its protection is the outer folder's: turned off on that folder's row, not here.
    if (MenuPlaceProtectedAbove()) return;
    SetEntry(protectedFolders_, menuRow_->Caption, !menuRow_->Protected);
    ShowFolderEntries();
    UpdateCommands();
    ApplyProtection();
}

void TMainWindow::OnPlaceRowProtectionRequested(int index) {
    if (index < 0 || index + 1 >= placesPanel_->Count()) return;
    menuRow_ = placesPanel_->Row(index);
    OnProtectPlace();
}

std::vector<std::string> TMainWindow::SearchedPlaces() const {
    std::vector<std::string> places;
    for (int i = 0; i + 1 < placesPanel_->Count(); ++i)
        if (placesPanel_->IsPlace(i) && !placesPanel_->Row(i)->Excluded)
            places.push_back(placesPanel_->Row(i)->Caption);
    return places;
}

void TMainWindow::ApplyProtection() {
    TResultsModel& items = resultsView_->Items();
    if (items.Count() == 0) return;
    items.FlushRemovals();
    TProtectedPlaces places(ProtectedPlaces());
    std::vector<bool> flags(size_t(items.Count()), false);
    if (!places.Empty())
        for (size_t i = 0; i < flags.size(); ++i) flags[i] = places.Covers(items.Rows()[i].Folder);
    items.SetProtection(flags);
}

}  // namespace twinfold
