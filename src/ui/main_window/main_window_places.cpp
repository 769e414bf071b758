// SPDX-License-Identifier: MIT
// The places panel's commands: hover colours, the places menu, adding, changing, removing,
// protecting and excluding, and the folders that come from outside, all made on the place
// list, which the panel then shows; the rows of protected places.
#include <sys/stat.h>

#include <QMenu>
#include <QStyle>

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
const QColor kPlaceHotColor(0, 255, 0);
const QColor kCommandRowHotColor(255, 0, 0);
}  // namespace

// Pointers to rows that are about to go are dropped before the panel rebuilds its rows, so nothing
// reads them afterwards. An inner row loses its object even when its folder stays, so the menu's
// row is found again by folder name once the new rows exist, while the hover waits for the next
// mouse move.
void TMainWindow::ShowPlaces() {
    // Inner rows are made afresh and a removed place's row goes; neither the menu nor the
    // hover may keep one of them.
    auto going = [this](const TPlaceRow* row) {
        // The last row is the add command and has no place behind it, so looking up its PlaceId
        // would tell nothing; it is kept.
        return row != nullptr && row != placesPanel_->Last() &&
               (row->Inner || placeList_.RowOfPlace(row->PlaceId) < 0);
    };
    // Copied as text now, since the row that holds the caption may not outlive the rebuild.
    std::string menuInner;
    if (menuRow_ != nullptr && menuRow_->Inner) menuInner = menuRow_->Caption;
    if (going(menuRow_)) menuRow_ = nullptr;
    if (going(hotRow_)) hotRow_ = nullptr;
    placesPanel_->ShowPlaces(placeList_.Rows());
    const std::vector<TPlaceListRow>& rows = placeList_.Rows();
    if (!menuInner.empty())
        for (size_t i = 0; i < rows.size() && menuRow_ == nullptr; ++i)
            if (rows[i].Inner && rows[i].Folder == menuInner) menuRow_ = placesPanel_->Row(int(i));
}

// Matches the menu's row to its list entry by position, as the panel shows the list's rows in
// order with the command row after them. With three places the command row has index 3, which is
// not below the size, so it gives null, as does having no menu row. The pointer leads into the
// list's own rows: use it before the list changes.
const TPlaceListRow* TMainWindow::MenuPlace() const {
    const int index = menuRow_ == nullptr ? -1 : placesPanel_->IndexOf(menuRow_);
    if (index < 0 || size_t(index) >= placeList_.Rows().size()) return nullptr;
    return &placeList_.Rows()[size_t(index)];
}

void TMainWindow::OnPlacesMouseMove(int x, int y) {
    TPlaceRow* category = placesPanel_->RowAt(x, y);
    if (category == hotRow_) return;
    // The old row gets its colour back before the new one is painted, so at most one row is hot.
    // The early return above spares repainting while the pointer moves within a row.
    if (hotRow_ != nullptr) placesPanel_->SetColor(hotRow_, placesPanel_->RestColor(hotRow_));
    if (category != nullptr)
        placesPanel_->SetColor(
            category, category == placesPanel_->Last() ? kCommandRowHotColor : kPlaceHotColor);
    hotRow_ = category;
}

void TMainWindow::OnPlacesMouseLeave() {
    if (hotRow_ == nullptr) return;
    placesPanel_->SetColor(hotRow_, placesPanel_->RestColor(hotRow_));
    hotRow_ = nullptr;
}

// Any button pressed on a place makes it the menu's row, but only the left or right one opens the
// menu. On the command row a press adds a place unless the right button is held.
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
    // The point is measured from the viewport, whose coordinates the row's rectangle uses; the
    // menu opens under the row, 20 pixels in.
    const QRect row = placesPanel_->RowRect(index);
    placesMenu_->popup(placesPanel_->viewport()->mapToGlobal(row.bottomLeft() + QPoint(20, 0)));
}

void TMainWindow::OnPlaceRowRemovalRequested(int index) {
    if (ModalDialogOpen()) return;
    // The command row cannot be removed: with a count of 4, indexes 0 to 2 pass and 3 is refused.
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
    // A click on the command row can make it the current one, and its caption is no folder. In
    // that case the place selected before is taken, but only if the list still has it.
    if (current >= 0 && current + 1 < placesPanel_->Count())
        place = placesPanel_->Row(current)->Caption;
    else
        for (const TPlaceListRow& row : placeList_.Rows())
            if (row.Folder == placesPanel_->LastCurrentPlace()) place = row.Folder;
    struct stat info {};
    // A place may have been deleted or unmounted since it was listed, so it must exist as a
    // directory at this moment.
    if (place.empty() || stat(place.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return GetDefaultDrive();
    return WithSlash(place);
}

void TMainWindow::AddSearchPlace() {
    std::string folder =
        dialogs_->BrowseForFolder(this, Phrase(TPhraseId::ChooseFolderTitle), PickerStart());
    if (folder.empty()) return;
    placeList_.Add({folder});
}

void TMainWindow::OnChangePlace() {
    if (menuRow_ == nullptr) return;
    std::string folder = dialogs_->BrowseForFolder(this, Phrase(TPhraseId::ChooseFolderTitle),
                                                   FolderOf(menuRow_->Caption));
    if (folder.empty()) return;
    // Read before the change, which may replace or drop the row; that is also why menuRow_ is
    // tested for null again below. Marks in the results need renewing if the place was protected
    // under its old folder or is under the new one.
    const bool wasProtected = menuRow_->Protected;
    placeList_.Change(size_t(placesPanel_->IndexOf(menuRow_)), folder);
    if (wasProtected || (menuRow_ != nullptr && menuRow_->Protected)) ApplyProtection();
}

void TMainWindow::AddPlacesForThisRun(const std::vector<std::string>& folders) {
    placeList_.AddForThisRun(folders);
}

void TMainWindow::AddDroppedPlaces(const std::vector<std::string>& paths) {
    if (ModalDialogOpen()) return;
    std::vector<std::string> folders;
    for (const std::string& path : paths) {
        std::string folder = PlaceOfPath(path);
        // An empty answer means the path yields no place, and it is skipped without holding up the
        // others.
        if (!folder.empty()) folders.push_back(std::move(folder));
    }
    placeList_.Add(std::move(folders));
}

void TMainWindow::OnRemovePlace() {
    if (menuRow_ == nullptr) return;
    const int row = placesPanel_->IndexOf(menuRow_);
    // A copy from before the removal, to compare with afterwards: the results are gone through
    // again only if the set of protected folders really changed.
    const std::vector<std::string> protection = placeList_.ProtectedFolders();
    // Cleared before the list changes, so that no redraw finds the menu still pointing at the
    // removed row; the index was taken above for this reason.
    menuRow_ = nullptr;
    placeList_.Remove(size_t(row));
    if (placeList_.ProtectedFolders() != protection) ApplyProtection();
}

bool TMainWindow::MenuPlaceExcluded() const { return MenuPlace() && MenuPlace()->Excluded; }

void TMainWindow::OnExcludePlace() {
    const TPlaceListRow* place = MenuPlace();
    if (place == nullptr) return;
    // The new state is worked out from the entry before the call changes the list, so place is not
    // read afterwards.
    placeList_.SetExcluded(size_t(placesPanel_->IndexOf(menuRow_)), !place->Excluded);
    UpdateCommands();
}

bool TMainWindow::MenuPlaceInner() const { return MenuPlace() && MenuPlace()->Inner; }

bool TMainWindow::MenuPlaceProtected() const {
    return MenuPlace() && MenuPlace()->ShownProtected();
}

// A place protected by an outer folder names that folder in ProtectedBy; its own Protected flag is
// a separate matter.
bool TMainWindow::MenuPlaceProtectedAbove() const {
    return MenuPlace() && !MenuPlace()->ProtectedBy.empty();
}

// With no outer protection the entry has its plain caption; otherwise it names the outer folder,
// so the user can see where the protection comes from.
void TMainWindow::ShowMenuPlaceProtection() {
    QAction* item = Command("mnuProtectDir");
    if (item == nullptr) return;
    if (!MenuPlaceProtectedAbove()) {
        item->setText(Phrase(TPhraseId::ProtectedPlace));
        return;
    }
    // The folder's own "&" is no access mark.
    std::string folder = MenuPlace()->ProtectedBy;
    // Qt shows "&&" as one "&". The search goes on two characters further, past the pair just
    // made, or it would double the same sign for ever: "R&D" becomes "R&&D" and the next search
    // starts at the "D".
    for (size_t at = folder.find('&'); at != std::string::npos; at = folder.find('&', at + 2))
        folder.insert(at, 1, '&');
    item->setText(PhraseWith(TPhraseId::ProtectedByOuterFolder, {folder}));
}

void TMainWindow::OnProtectPlace() {
    const TPlaceListRow* place = MenuPlace();
    if (place == nullptr) return;
    // Its protection is the outer folder's: turned off on that folder's row, not here.
    if (!place->ProtectedBy.empty()) return;
    // The list changes first; the menu's state and the result rows are then brought into line with
    // it.
    placeList_.SetProtected(size_t(placesPanel_->IndexOf(menuRow_)), !place->Protected);
    UpdateCommands();
    ApplyProtection();
}

void TMainWindow::OnPlaceRowProtectionRequested(int index) {
    if (index < 0 || index + 1 >= placesPanel_->Count()) return;
    // The request acts through the menu's row, so the rule about outer folders in OnProtectPlace
    // holds here too.
    menuRow_ = placesPanel_->Row(index);
    OnProtectPlace();
}

void TMainWindow::ApplyProtection() {
    TResultsModel& items = resultsView_->Items();
    if (items.Count() == 0) return;
    // Pending removals are carried out first, because the flags go by row position and must match
    // the rows that remain.
    items.FlushRemovals();
    TProtectedPlaces places(ProtectedPlaces());
    // All flags start as false and are set even when no place is protected; that is what clears
    // the protection left from before.
    std::vector<bool> flags(size_t(items.Count()), false);
    if (!places.Empty())
        for (size_t i = 0; i < flags.size(); ++i) flags[i] = places.Covers(items.Rows()[i].Folder);
    items.SetProtection(flags);
}

}  // namespace twinfold
