// SPDX-License-Identifier: MIT
// The places panel's commands: hover colours, the places menu, adding, changing, removing,
// protecting and excluding, and the folders that come from outside; the rows of protected
// places.
#include <QMenu>
#include <QStyle>

#include "engine/protected_places.h"
#include "ui/common/display_text.h"
#include "ui/desktop/shell_helpers.h"
#include "ui/main_window/main_form.h"
#include "ui/main_window/outside_places.h"
#include "ui/places/places_panel.h"
#include "ui/results/results_view.h"

namespace twinfold {

namespace {
// Handles the rows of the places panel and carries their protection over to the result rows. The
// last row is a command that adds a place, so new places go in before it and loops over places
// stop one short. Mouse and row handlers store the row concerned in FMenuCategory, on which the
// menu commands then act, while FHotCategory is the row lit under the pointer. Both are plain
// pointers to rows, so removing a row has to clear them. Changes that touch a protected place end
// in ApplyProtection.
const QColor kPlaceColor(255, 255, 0);
const QColor kPlaceHotColor(0, 255, 0);
const QColor kCommandRowColor(255, 234, 255);
const QColor kCommandRowHotColor(255, 0, 0);

// The folder part of a path, with the trailing "/".
std::string FolderOf(const std::string& path) {
    // "/data/photos" gives "/data/", and a path without any slash gives "/".
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("/") : path.substr(0, slash + 1);
}
}  // namespace

QColor TMainForm::RestColor(const TButtonCategory* category) const {
    return category == cbFolders->Last() ? kCommandRowColor : kPlaceColor;
}

TButtonCategory* TMainForm::InsertPlace(const std::string& folder) {
    // Count() - 1 is the index of the command row, which moves down by one: with 3 rows the new
    // place gets index 2 and the command row index 3.
    return cbFolders->Insert(cbFolders->Count() - 1, folder, kPlaceColor);
}

void TMainForm::InsertPlaces(std::vector<std::string> folders) {
    cbFolders->Insert(cbFolders->Count() - 1, std::move(folders), kPlaceColor);
}

void TMainForm::cbFoldersMouseMove(int x, int y) {
    TButtonCategory* category = cbFolders->CategoryAt(x, y);
    // Moves within one row, or outside all rows, end here without any repainting.
    if (category == FHotCategory) return;
    // The old row gets its resting colour back before the new one is lit, so at most one row stays
    // lit.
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
    // Any button pressed on a place makes it the menu's place, but the menu is opened from here
    // only while the left button is down.
    if (category != cbFolders->Last()) {
        FMenuCategory = category;
        if (buttons & Qt::LeftButton) pmCategories->popup(PlacesMenuPoint(x, y));
        return;
    }
    if (!(buttons & Qt::RightButton)) AddSearchPlace();
}

void TMainForm::cbFoldersRowActivated(int index) {
    if (ModalDialogOpen()) return;
    // The command row passes this check, unlike in the removal and protection handlers, because
    // activating it adds a place.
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
    // The command row is refused here because mnuRemoveDirClick does not check for it and would
    // delete it.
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
    // For a frame at (100, 50), a panel at (0, 40) and a caption of 24, the point (10, 5) becomes
    // (111, 119); the border is added to x only.
    return QPoint(x + frame.left() + panel.x() + border, y + frame.top() + panel.y() + caption);
}

void TMainForm::mnuSpecifyFolderClick() { AddSearchPlace(); }

void TMainForm::AddSearchPlace() {
    std::string folder =
        FDialogs->BrowseForFolder(this, Phrase(TPhraseId::ChooseFolderTitle), GetDefaultDrive());
    // An empty answer means no folder was chosen, and the panel stays as it is.
    if (folder.empty()) return;
    InsertPlace(folder);
}

void TMainForm::mnuChangeDirClick() {
    if (FMenuCategory == nullptr) return;
    // The dialog starts in the folder that holds the present place, so its neighbours are at hand.
    std::string folder = FDialogs->BrowseForFolder(this, Phrase(TPhraseId::ChooseFolderTitle),
                                                   FolderOf(FMenuCategory->Caption));
    if (folder.empty()) return;
    cbFolders->SetCaption(FMenuCategory, folder);
    FMenuCategory->ForThisRun = false;  // chosen in the window, so it is kept
    // The row keeps its protection under the new folder, so other result rows may now be covered.
    if (FMenuCategory->Protected) ApplyProtection();
}

void TMainForm::AddPlacesForThisRun(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        bool known = false;
        // A folder already listed keeps its row and its ForThisRun value, so a stored place is
        // still saved. A folder given twice is added once, as the second pass finds the row made
        // by the first.
        for (int i = 0; i + 1 < cbFolders->Count() && !known; ++i)
            known = cbFolders->Category(i)->Caption == folder;
        if (!known) InsertPlace(folder)->ForThisRun = true;
    }
}

void TMainForm::AddDroppedPlaces(const std::vector<std::string>& paths) {
    if (ModalDialogOpen()) return;
    for (const std::string& path : paths) {
        const std::string folder = PlaceOfPath(path);
        if (!folder.empty()) InsertPlace(folder);
    }
}

void TMainForm::mnuRemoveDirClick() {
    if (FMenuCategory == nullptr) return;
    // Otherwise the next mouse move would recolour a row that no longer exists.
    if (FHotCategory == FMenuCategory) FHotCategory = nullptr;
    // Read before the deletion, because the row cannot be asked afterwards.
    const bool wasProtected = FMenuCategory->Protected;
    cbFolders->Delete(cbFolders->IndexOf(FMenuCategory));
    FMenuCategory = nullptr;
    // The place is gone from ProtectedPlaces by now, so its result rows lose their protection
    // unless another protected place covers them.
    if (wasProtected) ApplyProtection();
}

bool TMainForm::MenuPlaceExcluded() const {
    return FMenuCategory != nullptr && FMenuCategory->Excluded;
}

void TMainForm::mnuExcludeDirClick() {
    if (FMenuCategory == nullptr || FMenuCategory == cbFolders->Last()) return;
    cbFolders->SetExcluded(FMenuCategory, !FMenuCategory->Excluded);
    // Brings the checked state of the menu's commands in line with the row just toggled.
    UpdateCommands();
}

std::vector<std::string> TMainForm::ExcludedPlaces() const {
    std::vector<std::string> places;
    for (int i = 0; i + 1 < cbFolders->Count(); ++i)
        if (cbFolders->Category(i)->Excluded) places.push_back(cbFolders->Category(i)->Caption);
    return places;
}

bool TMainForm::MenuPlaceProtected() const {
    return FMenuCategory != nullptr && FMenuCategory->Protected;
}

void TMainForm::mnuProtectDirClick() {
    if (FMenuCategory == nullptr || FMenuCategory == cbFolders->Last()) return;
    cbFolders->SetProtected(FMenuCategory, !FMenuCategory->Protected);
    UpdateCommands();
    // Must follow SetProtected, since the protected places are read back from the panel's rows.
    ApplyProtection();
}

void TMainForm::cbFoldersRowProtectionRequested(int index) {
    if (index < 0 || index + 1 >= cbFolders->Count()) return;
    FMenuCategory = cbFolders->Category(index);
    mnuProtectDirClick();
}

// Protection plays no part here: a protected place is listed too, unless it is also excluded.
std::vector<std::string> TMainForm::SearchedPlaces() const {
    std::vector<std::string> places;
    for (int i = 0; i + 1 < cbFolders->Count(); ++i)
        if (!cbFolders->Category(i)->Excluded) places.push_back(cbFolders->Category(i)->Caption);
    return places;
}

std::vector<std::string> TMainForm::ProtectedPlaces() const {
    std::vector<std::string> places;
    for (int i = 0; i + 1 < cbFolders->Count(); ++i)
        if (cbFolders->Category(i)->Protected) places.push_back(cbFolders->Category(i)->Caption);
    return places;
}

void TMainForm::ApplyProtection() {
    TResultsModel& items = FResultsView->Items();
    if (items.Count() == 0) return;
    // Done before the flags are sized, so that there is one flag for each remaining row, at the
    // same index.
    items.FlushRemovals();
    TProtectedPlaces places(ProtectedPlaces());
    std::vector<bool> flags(size_t(items.Count()), false);
    if (!places.Empty())
        for (size_t i = 0; i < flags.size(); ++i) flags[i] = places.Covers(items.Rows()[i].Folder);
    // Also reached with no protected place left: the flags are then all false and clear the
    // earlier protection.
    items.SetProtection(flags);
}

}  // namespace twinfold
