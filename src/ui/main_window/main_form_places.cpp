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
#include "ui/common/display_text.h"
#include "ui/desktop/shell_helpers.h"
#include "ui/main_window/main_form.h"
#include "ui/main_window/outside_places.h"
#include "ui/places/places_panel.h"
#include "ui/results/results_view.h"

namespace twinfold {

namespace {
// Each row kind has a rest colour, and the hover handlers swap in a hot one. Inner rows have no
// hot colour of their own, so they take kPlaceHotColor.
const QColor kPlaceColor(255, 255, 0);
const QColor kPlaceHotColor(0, 255, 0);
const QColor kCommandRowColor(255, 234, 255);
const QColor kCommandRowHotColor(255, 0, 0);
const QColor kInnerRowColor(255, 255, 190);

// The folder part of a path, with the trailing "/".
std::string FolderOf(const std::string& path) {
    // A path that ends in "/" comes back unchanged, and one without a trailing slash loses its
    // last part: "/data/x/" stays "/data/x/", "/data/x" gives "/data/". Without any slash the
    // result is the root.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("/") : path.substr(0, slash + 1);
}

// SameFolder decides here instead of string equality, so an entry counts even when it is spelled
// differently.
bool NamesFolder(const std::vector<std::string>& entries, const std::string& folder) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& entry) { return SameFolder(entry, folder); });
}

// Takes out every spelling of the folder.
void RemoveEntries(std::vector<std::string>& entries, const std::string& folder) {
    std::erase_if(entries, [&](const std::string& entry) { return SameFolder(entry, folder); });
}

// Switching on leaves an existing entry in the spelling it already has, so repeating it adds no
// duplicate. Switching off takes out every spelling, or a leftover one would keep the folder
// listed.
void SetEntry(std::vector<std::string>& entries, const std::string& folder, bool on) {
    if (!on)
        RemoveEntries(entries, folder);
    else if (!NamesFolder(entries, folder))
        entries.push_back(folder);
}
}  // namespace

QColor TMainForm::RestColor(const TButtonCategory* category) const {
    // Tested first, since the last row is the command row, not a folder. Loops here stop at i + 1
    // < Count() for the same reason.
    if (category == cbFolders->Last()) return kCommandRowColor;
    return category->Inner ? kInnerRowColor : kPlaceColor;
}

// The new row goes to index Count() - 1, which pushes the command row down and keeps it last.
// Callers that add several folders pass showEntries as false and rebuild the inner rows once at
// the end.
TButtonCategory* TMainForm::InsertPlace(const std::string& folder, bool showEntries) {
    TButtonCategory* place = cbFolders->Insert(cbFolders->Count() - 1, folder, kPlaceColor);
    if (showEntries && (!FProtectedFolders.empty() || !FExcludedFolders.empty()))
        ShowFolderEntries();
    // Still valid after ShowFolderEntries, which deletes inner rows and leaves place rows alone.
    return place;
}

void TMainForm::InsertPlaces(std::vector<std::string> folders) {
    cbFolders->Insert(cbFolders->Count() - 1, std::move(folders), kPlaceColor);
    if (!FProtectedFolders.empty() || !FExcludedFolders.empty()) ShowFolderEntries();
}

// Tells whether a place row besides "except" stands for the folder; with nullptr no row is left
// out. Changing and removing ask this before dropping entries that a second row for the same
// folder still needs.
bool TMainForm::OtherPlaceNames(const TButtonCategory* except, const std::string& folder) const {
    for (int i = 0; i + 1 < cbFolders->Count(); ++i)
        if (cbFolders->IsPlace(i) && cbFolders->Category(i) != except &&
            SameFolder(cbFolders->Category(i)->Caption, folder))
            return true;
    return false;
}

// Rebuilds what the panel shows of FProtectedFolders and FExcludedFolders, and must run after
// either list or the places change. Entries that match a place row become flags on that row; the
// others get inner rows of their own.
void TMainForm::ShowFolderEntries() {
    // The inner rows are made afresh; neither the menu nor the hover may keep one that goes.
    std::string menuInner;
    // Its caption is kept because the row object is about to be deleted; the end of the method
    // looks for the new row with that caption. If the entry is gone, FMenuCategory stays null.
    if (FMenuCategory != nullptr && FMenuCategory->Inner) {
        menuInner = FMenuCategory->Caption;
        FMenuCategory = nullptr;
    }
    if (FHotCategory != nullptr && FHotCategory->Inner) FHotCategory = nullptr;
    // Runs backwards so that a deletion doesn't shift the rows still to be visited, and starts at
    // Count() - 2 to pass over the command row.
    for (int i = cbFolders->Count() - 2; i >= 0; --i)
        if (cbFolders->Category(i)->Inner) cbFolders->Delete(i);

    // Each folder once, under the first spelling that names it.
    struct TEntry {
        std::string Folder;
        bool Protected = false;
        bool Excluded = false;
        bool IsPlace = false;
    };
    // Complete once both lists are added: later steps keep pointers to its elements, which a
    // further insertion could invalidate.
    std::vector<TEntry> entries;
    auto add = [&entries](const std::string& folder, bool isProtected) {
        auto known = std::find_if(entries.begin(), entries.end(), [&](const TEntry& entry) {
            return SameFolder(entry.Folder, folder);
        });
        // insert returns the position of the new element, so "known" is usable even if the vector
        // has moved its storage.
        if (known == entries.end()) known = entries.insert(entries.end(), TEntry{folder});
        (isProtected ? known->Protected : known->Excluded) = true;
    };
    // The protected list goes first, so its spelling is the one shown for a folder in both lists.
    // Such a folder gets one entry with both flags set.
    for (const std::string& folder : FProtectedFolders) add(folder, true);
    for (const std::string& folder : FExcludedFolders) add(folder, false);

    // With the inner rows gone, the rows above the command row are the places. Pointers are kept
    // instead of indexes, because the insertions below shift the indexes.
    std::vector<TButtonCategory*> places;
    for (int i = 0; i + 1 < cbFolders->Count(); ++i) places.push_back(cbFolders->Category(i));
    for (TButtonCategory* place : places) {
        bool isProtected = false, isExcluded = false;
        // Doesn't stop at a match, and several place rows may name one folder; each of them gets
        // the entry's flags.
        for (TEntry& entry : entries)
            if (SameFolder(entry.Folder, place->Caption)) {
                entry.IsPlace = true;
                isProtected = isProtected || entry.Protected;
                isExcluded = isExcluded || entry.Excluded;
            }
        cbFolders->SetProtected(place, isProtected);
        cbFolders->SetExcluded(place, isExcluded);
    }
    // A row that lies in another protected folder is protected whatever its own entry says.
    // One set per folder, asked for every row: the folders above the rows are looked at once.
    std::vector<std::pair<const TEntry*, TFolderSet>> protecting;
    for (const TEntry& entry : entries)
        if (entry.Protected) protecting.emplace_back(&entry, TFolderSet({entry.Folder}));
    // Gives the first protected folder, in list order, that covers this one without being the same
    // folder. With "/a/" and "/a/b/" both protected, the row "/a/b/" gets "/a/", while "/a/" gets
    // an empty string.
    auto protectedBy = [&protecting](const std::string& folder) -> std::string {
        for (auto& [entry, folders] : protecting)
            if (folders.Covers(folder) && !SameFolder(entry->Folder, folder)) return entry->Folder;
        return {};
    };
    for (TButtonCategory* place : places)
        cbFolders->SetProtectedBy(place, protectedBy(place->Caption));

    // An inner row below every place the folder lies in; above the last row when in none.
    auto insert = [&](int index, const TEntry& entry) {
        TButtonCategory* row = cbFolders->Insert(index, entry.Folder, kInnerRowColor);
        row->Inner = true;
        cbFolders->SetProtected(row, entry.Protected);
        cbFolders->SetProtectedBy(row, protectedBy(entry.Folder));
        cbFolders->SetExcluded(row, entry.Excluded);
    };
    // below[k] collects the entries that lie in places[k].
    std::vector<std::vector<const TEntry*>> below(places.size());
    std::vector<const TEntry*> outside;
    std::vector<TFolderSet> inPlace;
    for (const TEntry& entry : entries) {
        if (entry.IsPlace) continue;
        // Made at the first entry that needs them, so nothing is built when every entry is a place
        // itself. Without places the vector stays empty and the entry goes to "outside".
        if (inPlace.empty())
            for (const TButtonCategory* place : places)
                inPlace.emplace_back(std::vector<std::string>{place->Caption});
        bool inAPlace = false;
        // No break after a hit: with the places "/a/" and "/a/b/", the entry "/a/b/c/" gets an
        // inner row under both.
        for (size_t k = 0; k < places.size(); ++k)
            if (inPlace[k].Covers(entry.Folder)) {
                below[k].push_back(&entry);
                inAPlace = true;
            }
        if (!inAPlace) outside.push_back(&entry);
    }
    // Each goes in directly above the command row, after the one before it, so they keep the order
    // of the entries.
    for (const TEntry* entry : outside) insert(cbFolders->Count() - 1, *entry);
    for (size_t k = places.size(); k-- > 0;) {
        const int at = cbFolders->IndexOf(places[k]) + 1;
        // Inserting at one fixed index reverses the order, so the list is walked from its end: for
        // x, y first y goes in, then x above it, which leaves x, y.
        for (size_t j = below[k].size(); j-- > 0;) insert(at, *below[k][j]);
    }

    // One folder may have several inner rows with this caption; the first one is taken.
    if (!menuInner.empty())
        for (int i = 0; i + 1 < cbFolders->Count() && FMenuCategory == nullptr; ++i)
            if (cbFolders->Category(i)->Inner && cbFolders->Category(i)->Caption == menuInner)
                FMenuCategory = cbFolders->Category(i);
}

void TMainForm::cbFoldersMouseMove(int x, int y) {
    TButtonCategory* category = cbFolders->CategoryAt(x, y);
    // Moves within one row end here, so colours are set just when the row under the pointer
    // changes.
    if (category == FHotCategory) return;
    // The old row gets its rest colour back before FHotCategory is overwritten, as nothing else
    // remembers which row was lit.
    if (FHotCategory != nullptr) cbFolders->SetColor(FHotCategory, RestColor(FHotCategory));
    if (category != nullptr)
        cbFolders->SetColor(category,
                            category == cbFolders->Last() ? kCommandRowHotColor : kPlaceHotColor);
    FHotCategory = category;
}

void TMainForm::cbFoldersMouseLeave() {
    if (FHotCategory == nullptr) return;
    cbFolders->SetColor(FHotCategory, RestColor(FHotCategory));
    FHotCategory = nullptr;
}

void TMainForm::cbFoldersMouseDown(Qt::MouseButton, Qt::MouseButtons buttons, int x, int y) {
    TButtonCategory* category = cbFolders->CategoryAt(x, y);
    if (category == nullptr) return;
    // FMenuCategory is set before the menu opens, since the menu's commands act on that row.
    if (category != cbFolders->Last()) {
        FMenuCategory = category;
        // The right button too: that is where a desktop looks for a menu.
        if (buttons & (Qt::LeftButton | Qt::RightButton))
            pmCategories->popup(PlacesMenuPoint(x, y));
        return;
    }
    // The right button does nothing on the command row, which has no menu.
    if (!(buttons & Qt::RightButton)) AddSearchPlace();
}

// The keyboard's counterpart to a click, by row index: the command row opens the folder picker,
// another row opens the menu just below itself, 20 pixels in from its left edge.
void TMainForm::cbFoldersRowActivated(int index) {
    if (ModalDialogOpen()) return;
    if (index < 0 || index >= cbFolders->Count()) return;
    TButtonCategory* category = cbFolders->Category(index);
    if (category == cbFolders->Last()) {
        AddSearchPlace();
        return;
    }
    FMenuCategory = category;
    const QRect row = cbFolders->RowRect(index);
    pmCategories->popup(cbFolders->viewport()->mapToGlobal(row.bottomLeft() + QPoint(20, 0)));
}

void TMainForm::cbFoldersRowRemovalRequested(int index) {
    if (ModalDialogOpen()) return;
    // Also turns away the command row, which can't be removed.
    if (index < 0 || index + 1 >= cbFolders->Count()) return;
    FMenuCategory = cbFolders->Category(index);
    mnuRemoveDirClick();
}

QPoint TMainForm::PlacesMenuPoint(int x, int y) const {
    // The window's outer edge, the panel's place in the client area below the menu bar, one
    // border and the caption height.
    const QPoint panel = cbFolders->mapTo(centralWidget(), QPoint(0, 0));
    const int border = 1;
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const QRect frame = frameGeometry();
    return QPoint(x + frame.left() + panel.x() + border, y + frame.top() + panel.y() + caption);
}

void TMainForm::mnuSpecifyFolderClick() { AddSearchPlace(); }

std::string TMainForm::PickerStart() const {
    // The selected place (or the one selected last, before the click on the last row), while
    // it is still listed and exists; else the home folder.
    std::string place;
    // The index may be on no row or on the command row. Then the last current place is used,
    // provided a row still has that caption.
    const int current = cbFolders->CurrentIndex();
    if (current >= 0 && current + 1 < cbFolders->Count())
        place = cbFolders->Category(current)->Caption;
    else
        for (int i = 0; i + 1 < cbFolders->Count(); ++i)
            if (cbFolders->Category(i)->Caption == cbFolders->LastCurrentPlace())
                place = cbFolders->LastCurrentPlace();
    struct stat info {};
    // stat follows symbolic links, so a link to a folder passes. An empty place is turned away
    // here too, which the call to back() below relies on.
    if (place.empty() || stat(place.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return GetDefaultDrive();
    return place.back() == '/' ? place : place + '/';
}

void TMainForm::AddSearchPlace() {
    std::string folder =
        FDialogs->BrowseForFolder(this, Phrase(TPhraseId::ChooseFolderTitle), PickerStart());
    // An empty answer means no folder was chosen. A folder that is already listed isn't turned
    // away: it gets a second row.
    if (folder.empty()) return;
    InsertPlace(folder);
}

void TMainForm::mnuChangeDirClick() {
    if (FMenuCategory == nullptr) return;
    std::string folder = FDialogs->BrowseForFolder(this, Phrase(TPhraseId::ChooseFolderTitle),
                                                   FolderOf(FMenuCategory->Caption));
    if (folder.empty()) return;
    // The place's protection and exclusion go with it to the new folder.
    const std::string old = FMenuCategory->Caption;
    // Read before the entries change, because ShowFolderEntries sets these flags anew from the
    // lists.
    const bool wasProtected = FMenuCategory->Protected, wasExcluded = FMenuCategory->Excluded;
    cbFolders->SetCaption(FMenuCategory, folder);
    FMenuCategory->ForThisRun = false;  // chosen in the window, so it is kept
    // Asked after the caption has changed, with this row left out: the old folder's entries stay
    // if another place row still names it.
    if (!OtherPlaceNames(FMenuCategory, old)) {
        if (wasProtected) RemoveEntries(FProtectedFolders, old);
        if (wasExcluded) RemoveEntries(FExcludedFolders, old);
    }
    // Entries are added for the new folder but not taken away, so protection it already had
    // survives a change from an unprotected place.
    if (wasProtected) SetEntry(FProtectedFolders, folder, true);
    if (wasExcluded) SetEntry(FExcludedFolders, folder, true);
    ShowFolderEntries();
    if (wasProtected || FMenuCategory->Protected) ApplyProtection();
}

void TMainForm::AddPlacesForThisRun(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        bool known = false;
        for (int i = 0; i + 1 < cbFolders->Count() && !known; ++i)
            known = cbFolders->IsPlace(i) && cbFolders->Category(i)->Caption == folder;
        // A folder already listed with the same caption keeps its row and its ForThisRun value.
        if (!known) InsertPlace(folder, false)->ForThisRun = true;
    }
    // One rebuild after the loop instead of one per folder.
    if (!FProtectedFolders.empty() || !FExcludedFolders.empty()) ShowFolderEntries();
}

void TMainForm::AddDroppedPlaces(const std::vector<std::string>& paths) {
    if (ModalDialogOpen()) return;
    for (const std::string& path : paths) {
        const std::string folder = PlaceOfPath(path);
        // Paths for which PlaceOfPath gives an empty string are skipped, and the others are still
        // added.
        if (!folder.empty()) InsertPlace(folder, false);
    }
    if (!FProtectedFolders.empty() || !FExcludedFolders.empty()) ShowFolderEntries();
}

void TMainForm::mnuRemoveDirClick() {
    if (FMenuCategory == nullptr) return;
    // The row is about to be deleted, and the next mouse move would otherwise recolour it through
    // a dangling pointer.
    if (FHotCategory == FMenuCategory) FHotCategory = nullptr;
    const std::string folder = FMenuCategory->Caption;
    const bool inner = FMenuCategory->Inner;
    // Copied so that the end of the method can tell whether protection changed; the result rows
    // are gone through again just in that case.
    const std::vector<std::string> protection = FProtectedFolders;
    if (!inner) cbFolders->Delete(cbFolders->IndexOf(FMenuCategory));
    // Must be cleared before ShowFolderEntries, which reads FMenuCategory->Inner and would touch
    // the deleted row.
    FMenuCategory = nullptr;
    // A place takes its protection and exclusion with it, unless another place row still
    // names the folder; an inner row is nothing else.
    if (inner || !OtherPlaceNames(nullptr, folder)) {
        RemoveEntries(FProtectedFolders, folder);
        RemoveEntries(FExcludedFolders, folder);
    }
    ShowFolderEntries();
    if (FProtectedFolders != protection) ApplyProtection();
}

bool TMainForm::MenuPlaceExcluded() const {
    return FMenuCategory != nullptr && FMenuCategory->Excluded;
}

void TMainForm::mnuExcludeDirClick() {
    if (FMenuCategory == nullptr || FMenuCategory == cbFolders->Last()) return;
    // Toggles by the flag on the row. For an inner row that was merely excluded this removes its
    // last entry, so the rebuild drops the row and leaves FMenuCategory null; it isn't read after
    // that.
    SetEntry(FExcludedFolders, FMenuCategory->Caption, !FMenuCategory->Excluded);
    ShowFolderEntries();
    UpdateCommands();
}

bool TMainForm::MenuPlaceInner() const { return FMenuCategory != nullptr && FMenuCategory->Inner; }

bool TMainForm::MenuPlaceProtected() const {
    return FMenuCategory != nullptr && FMenuCategory->ShownProtected();
}

bool TMainForm::MenuPlaceProtectedAbove() const {
    return FMenuCategory != nullptr && !FMenuCategory->ProtectedBy.empty();
}

// Sets the text of the protect command for the menu's row: the plain phrase, or one that names the
// outer folder when the protection comes from there.
void TMainForm::ShowMenuPlaceProtection() {
    QAction* item = Command("mnuProtectDir");
    if (item == nullptr) return;
    if (!MenuPlaceProtectedAbove()) {
        item->setText(Phrase(TPhraseId::ProtectedPlace));
        return;
    }
    // The folder's own "&" is no access mark.
    std::string folder = FMenuCategory->ProtectedBy;
    // Doubles each "&" and steps over the pair, so the added one isn't doubled again: "/R&D/"
    // becomes "/R&&D/" and the search goes on at the "D".
    for (size_t at = folder.find('&'); at != std::string::npos; at = folder.find('&', at + 2))
        folder.insert(at, 1, '&');
    item->setText(PhraseWith(TPhraseId::ProtectedByOuterFolder, {folder}));
}

void TMainForm::mnuProtectDirClick() {
    if (FMenuCategory == nullptr || FMenuCategory == cbFolders->Last()) return;
    // Its protection is the outer folder's: turned off on that folder's row, not here.
    if (MenuPlaceProtectedAbove()) return;
    // Uses the row's own flag, not ShownProtected(). Rows with protection from outside have
    // already returned above.
    SetEntry(FProtectedFolders, FMenuCategory->Caption, !FMenuCategory->Protected);
    ShowFolderEntries();
    UpdateCommands();
    ApplyProtection();
}

void TMainForm::cbFoldersRowProtectionRequested(int index) {
    if (index < 0 || index + 1 >= cbFolders->Count()) return;
    FMenuCategory = cbFolders->Category(index);
    mnuProtectDirClick();
}

// The captions of the place rows that aren't excluded, in panel order. Excluded folders inside a
// place aren't subtracted here.
std::vector<std::string> TMainForm::SearchedPlaces() const {
    std::vector<std::string> places;
    for (int i = 0; i + 1 < cbFolders->Count(); ++i)
        if (cbFolders->IsPlace(i) && !cbFolders->Category(i)->Excluded)
            places.push_back(cbFolders->Category(i)->Caption);
    return places;
}

void TMainForm::ApplyProtection() {
    TResultsModel& items = FResultsView->Items();
    if (items.Count() == 0) return;
    // Has to come before the flags are sized: they are matched to the rows by index, and flushing
    // can change the number of rows.
    items.FlushRemovals();
    TProtectedPlaces places(ProtectedPlaces());
    std::vector<bool> flags(size_t(items.Count()), false);
    // With no protected places the flags stay false and are still handed over, which clears
    // protection set earlier.
    if (!places.Empty())
        for (size_t i = 0; i < flags.size(); ++i) flags[i] = places.Covers(items.Rows()[i].Folder);
    items.SetProtection(flags);
}

}  // namespace twinfold
