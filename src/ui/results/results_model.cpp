// SPDX-License-Identifier: MIT
// Texts, marks and group colours of the result rows.
#include "ui/results/results_model.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <algorithm>
#include <numeric>

#include "ui/common/display_text.h"
#include "ui/common/pictures.h"
#include "ui/results/result_columns.h"

namespace twinfold {

namespace {
// Background() uses these for the current row and for odd and even groups. The first has the same
// value as the Highlight colour that the view's constructor puts in its palette, so a change here
// needs the same change there.
const QColor kSelectedColour(0, 128, 0);
const QColor kOddGroupColour(0, 255, 0);
const QColor kEvenGroupColour(255, 255, 0);

// FNV-1a over the bytes of the full path, fed in pieces, so that no path is put together and
// a folder shared by consecutive rows is hashed once.
class TPathHash {
public:
    // The state after one piece is the start for the next, so adding "/a/" and then "b" gives the
    // same value as adding "/a/b" at once. The cast keeps bytes above 127 from being sign-extended
    // into the upper bits of the hash.
    void Add(const char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            value_ ^= static_cast<unsigned char>(data[i]);
            value_ *= 1099511628211ULL;
        }
    }
    void Add(const std::string& text) { Add(text.data(), text.size()); }
    uint64_t Value() const { return value_; }

private:
    uint64_t value_ = 14695981039346656037ULL;
};

// Gives the hash state after the folder and its closing slash, ready for a name to be added. "/a"
// and "/a/" both end in the state of "/a/", so with the name "b" either matches
// HashOfFullPath("/a/b"). The two functions must agree byte for byte, or lookups by path miss
// their rows.
TPathHash FolderHash(const std::string& folder) {
    TPathHash hash;
    hash.Add(folder);
    if (folder.empty() || folder.back() != '/') hash.Add("/", 1);
    return hash;
}

// The picture is made at the first call and kept, because data() asks for it at each repaint of a
// protected row. A pixmap also needs the running GUI application, which a constant at namespace
// scope would be built before.
const QPixmap& LockPicture() {
    static const QPixmap lock = LockImage();
    return lock;
}

QFont RowFont(bool bold, bool italic) {
    QFont font;
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

uint64_t HashOfFullPath(const std::string& path) {
    TPathHash hash;
    hash.Add(path);
    return hash.Value();
}

}  // namespace

TResultsModel::TResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

// At this moment id and row number are the same; they part only when FlushRemovals closes gaps.
// Everything indexed by row or id is sized again here, inside the reset, so that no view reads old
// numbers. The emptied pathSlots_ makes the next lookup build a new index, and removals still
// pending for the old rows are dropped. The filter itself stays and is applied to the new rows.
void TResultsModel::SetItems(std::vector<TResultRow> items) {
    beginResetModel();
    items_ = std::move(items);
    ids_.resize(items_.size());
    std::iota(ids_.begin(), ids_.end(), 0u);
    rowOfId_.resize(items_.size());
    std::iota(rowOfId_.begin(), rowOfId_.end(), 0);
    removalMarked_.assign(items_.size(), false);
    pathSlots_.clear();
    pendingRemovals_ = 0;
    selectedRow_ = -1;
    focusedRow_ = -1;
    ++generation_;
    ApplyFilter();
    endResetModel();
}

void TResultsModel::SetFilterText(const QString& text) {
    if (text == filterText_) return;
    filterText_ = text;
    ApplyFilter();
    Q_EMIT FilterChanged();
}

void TResultsModel::SetFolderFilter(const std::string& folder) {
    if (folder == folderFilter_) return;
    folderFilter_ = folder;
    ApplyFilter();
    Q_EMIT FilterChanged();
}

// Works out shown_ afresh from both filters. An empty shown_ means that every row is shown, which
// IsShown, ShownCount and ShownRows rely on, so it is filled only while a filter is on. The copy
// in shownRows_ is dropped first, since it belongs to the old filter.
void TResultsModel::ApplyFilter() {
    shownRows_.clear();
    if (!Filtering()) {
        shown_.clear();
        return;
    }
    shown_.assign(items_.size(), false);
    // The folder pass runs first; the text pass below can then only take rows away from what it
    // let through. Without a text the folder's answer is final.
    if (!folderFilter_.empty()) {
        for (size_t row = 0; row < items_.size(); ++row)
            shown_[row] = items_[row].Folder.starts_with(folderFilter_);
        if (filterText_.isEmpty()) return;
    }
    // Rows of a group often share a folder with the row before: its text is made once. A
    // match across the folder's end holds its "/", so only such a text needs the whole path.
    const bool acrossFolders = filterText_.contains('/');
    // Points at the folder of the last row examined, null before the first. Only a change of
    // folder makes the text and its match again.
    const std::string* folder = nullptr;
    QString folderText;
    bool folderMatches = false;
    for (size_t row = 0; row < items_.size(); ++row) {
        if (!folderFilter_.empty() && !shown_[row]) continue;
        const TResultRow& item = items_[row];
        if (folder == nullptr || *folder != item.Folder) {
            folder = &item.Folder;
            folderText = DisplayText(item.Folder);
            if (!folderText.endsWith('/')) folderText += '/';
            folderMatches = folderText.contains(filterText_, Qt::CaseInsensitive);
        }
        // A match inside the folder settles all its rows without looking at their names: "pho"
        // shows everything in "/a/photos/". For "os/im" neither that folder nor the name "img.jpg"
        // matches alone, but the two joined do.
        if (folderMatches) {
            shown_[row] = true;
            continue;
        }
        const QString name = DisplayText(item.Name);
        shown_[row] =
            name.contains(filterText_, Qt::CaseInsensitive) ||
            (acrossFolders && (folderText + name).contains(filterText_, Qt::CaseInsensitive));
    }
}

int TResultsModel::ShownCount() const {
    if (shown_.empty()) return Count();
    return int(std::count(shown_.begin(), shown_.end(), true));
}

// Without a filter this is the list itself and nothing is copied. With one, each call fills
// shownRows_ again, so a reference from an earlier call then sees the new contents.
const std::vector<TResultRow>& TResultsModel::ShownRows() {
    if (shown_.empty()) return items_;
    shownRows_.clear();
    for (size_t row = 0; row < items_.size(); ++row)
        if (shown_[row]) shownRows_.push_back(items_[row]);
    return shownRows_;
}

// Spreads the marks over the shown rows in list order. With rows 0 and 2 shown out of three, the
// first mark goes to row 0 and the second to row 2, while row 1 keeps the mark that MarksOf read.
// If there are fewer marks than shown rows, the rest keep theirs too.
void TResultsModel::SetShownCheckedStates(const TMarks& shownStates) {
    if (shown_.empty()) {
        SetCheckedStates(shownStates);
        return;
    }
    TMarks states = MarksOf(items_);
    for (size_t row = 0, shown = 0; row < items_.size() && shown < shownStates.size(); ++row)
        if (shown_[row]) states[row] = shownStates[shown++];
    shownRows_.clear();  // the copy a rule read; its marks are old now
    SetCheckedStates(states);
}

void TResultsModel::Clear() { SetItems({}); }

// A protected row can lose a mark here but not gain one. An index out of range or an unchanged
// mark sends no signal.
void TResultsModel::SetChecked(int index, bool checked) {
    if (index < 0 || index >= Count()) return;
    TResultRow& row = items_[size_t(index)];
    if (row.Checked == checked || (checked && row.Protected)) return;
    row.Checked = checked;
    QModelIndex cell = this->index(index, 0);
    Q_EMIT dataChanged(cell, cell, {Qt::CheckStateRole});
    Q_EMIT MarksChanged();
}

// MarkAll need not care about protection for the rule to hold: the marks end in SetCheckedStates,
// which refuses them on protected rows.
void TResultsModel::SetAllChecked(bool checked) {
    SetShownCheckedStates(MarkAll(ShownRows(), checked));
}

void TResultsModel::InvertChecked() { SetShownCheckedStates(InvertMarks(ShownRows())); }

// Bulk marks pass through here, so this is where protection is enforced for them. Rows beyond the
// end of states keep their marks, and the change is announced once, after the last row.
void TResultsModel::SetCheckedStates(const TMarks& states) {
    size_t n = std::min(states.size(), items_.size());
    for (size_t i = 0; i < n; ++i) items_[i].Checked = states[i] && !items_[i].Protected;
    AnnounceAllChecks();
}

// The whole width is announced because the bold font applies to every cell, though the lock and
// the check box are in column 0 only. MarksChanged follows only if a mark was really lost.
void TResultsModel::SetProtection(const std::vector<bool>& protectedRows) {
    if (items_.empty()) return;
    bool marksChanged = false;
    const size_t n = std::min(protectedRows.size(), items_.size());
    for (size_t i = 0; i < n; ++i) {
        TResultRow& row = items_[i];
        row.Protected = protectedRows[i];
        if (row.Protected && row.Checked) {
            row.Checked = false;
            marksChanged = true;
        }
    }
    Q_EMIT dataChanged(index(0, 0), index(Count() - 1, kResultColumnCount - 1),
                       {Qt::CheckStateRole, Qt::DecorationRole, Qt::FontRole});
    if (marksChanged) Q_EMIT MarksChanged();
}

TResultsModel::TMarkedTotals TResultsModel::Marked() const {
    TMarkedTotals totals;
    for (const TResultRow& row : items_)
        if (row.Checked) {
            ++totals.Files;
            totals.Bytes += row.FreedBytes();
        }
    return totals;
}

TResultsModel::TMarkedTotals TResultsModel::MarkedShown() const {
    TMarkedTotals totals;
    for (size_t row = 0; row < items_.size(); ++row)
        if (items_[row].Checked && IsShown(int(row))) {
            ++totals.Files;
            totals.Bytes += items_[row].Size();
        }
    return totals;
}

int TResultsModel::EmptyFiles() const {
    return int(std::count_if(items_.begin(), items_.end(),
                             [](const TResultRow& row) { return row.Size() == 0; }));
}

int TResultsModel::MarkedEmptyFiles() const {
    int count = 0;
    for (size_t row = 0; row < items_.size(); ++row)
        count += items_[row].Checked && items_[row].Size() == 0 && IsShown(int(row));
    return count;
}

// Starts from the current marks of all rows and clears some of them, so hidden rows and files with
// content come through SetCheckedStates unchanged.
void TResultsModel::UnmarkEmptyFiles() {
    TMarks marks = MarksOf(items_);
    for (size_t row = 0; row < items_.size(); ++row)
        if (items_[row].Size() == 0 && IsShown(int(row))) marks[row] = false;
    SetCheckedStates(marks);
}

// An empty list has no first and last cell to name, hence the early return. Check boxes are in
// column 0, so only that column is announced.
void TResultsModel::AnnounceAllChecks() {
    if (items_.empty()) return;
    Q_EMIT dataChanged(index(0, 0), index(Count() - 1, 0), {Qt::CheckStateRole});
    Q_EMIT MarksChanged();
}

// Built at the first MarkRemoved or UpdateIdentity after the rows were replaced. Its entries are
// ids, not row numbers, so FlushRemovals can move rows and needs to update only rowOfId_.
void TResultsModel::BuildPathIndex() {
    // Open addressing with linear probing, filled in id order: rows of equal hash are met
    // in list order when probing.
    size_t slots = 16;
    while (slots < 2 * items_.size()) slots *= 2;
    // The size is a power of two, so that a mask can stand in for a remainder, and at least twice
    // the number of rows: 100 rows get 256 slots, as 128 is less than 200. At least half of the
    // slots therefore stay 0, and that is what ends each probe.
    pathSlots_.assign(slots, 0);
    pathHashOfId_.assign(rowOfId_.size(), 0);
    const std::string* folder = nullptr;
    TPathHash folderHash;
    for (size_t row = 0; row < items_.size(); ++row) {
        if (!folderFilter_.empty() && !shown_[row]) continue;
        const TResultRow& item = items_[row];
        if (folder == nullptr || *folder != item.Folder) {
            folder = &item.Folder;
            folderHash = FolderHash(*folder);
        }
        // A copy of the state after the folder, so adding the name leaves folderHash ready for the
        // next row of that folder.
        TPathHash hash = folderHash;
        hash.Add(item.Name);
        const uint32_t id = ids_[row];
        pathHashOfId_[id] = hash.Value();
        size_t slot = hash.Value() & (slots - 1);
        while (pathSlots_[slot] != 0) slot = (slot + 1) & (slots - 1);
        pathSlots_[slot] = id + 1;
    }
}

// Only notes the removal; the row stays in the list until FlushRemovals. An equal hash is just a
// candidate, and the full path decides. Rows already marked are passed over, so a second call with
// the same path takes the next row that has it, or returns false.
bool TResultsModel::MarkRemoved(const std::string& fullPath) {
    if (items_.empty()) return false;
    if (pathSlots_.empty()) BuildPathIndex();
    const uint64_t hash = HashOfFullPath(fullPath);
    const size_t mask = pathSlots_.size() - 1;
    for (size_t slot = hash & mask; pathSlots_[slot] != 0; slot = (slot + 1) & mask) {
        const uint32_t id = pathSlots_[slot] - 1;
        if (pathHashOfId_[id] != hash) continue;
        const int row = rowOfId_[id];
        if (row < 0 || removalMarked_[id] || items_[size_t(row)].FullPath() != fullPath) continue;
        removalMarked_[id] = true;
        ++pendingRemovals_;
        return true;
    }
    return false;
}

// Unlike MarkRemoved, the loop goes on after a match, so several rows with this path are all
// updated. Inode and device are compared before the path, as they are cheaper and rule out a
// different file that now has the same name.
void TResultsModel::UpdateIdentity(const std::string& fullPath, const TFileIdentity& identity) {
    if (items_.empty()) return;
    if (pathSlots_.empty()) BuildPathIndex();
    const uint64_t hash = HashOfFullPath(fullPath);
    const size_t mask = pathSlots_.size() - 1;
    for (size_t slot = hash & mask; pathSlots_[slot] != 0; slot = (slot + 1) & mask) {
        const uint32_t id = pathSlots_[slot] - 1;
        const int row = rowOfId_[id];
        if (pathHashOfId_[id] != hash || row < 0) continue;
        TResultRow& item = items_[size_t(row)];
        if (item.Identity.Inode == identity.Inode && item.Identity.Device == identity.Device &&
            item.FullPath() == fullPath)
            item.Identity = identity;
    }
}

// Closes the gaps in one pass and notes in newRow where each row went: if the middle one of three
// rows leaves, newRow is 0, -1, 1. The order of rows is kept. Returns false, without any signal,
// when nothing was pending.
bool TResultsModel::FlushRemovals() {
    if (pendingRemovals_ == 0) return false;
    Q_EMIT layoutAboutToBeChanged();
    std::vector<int> newRow(items_.size(), -1);
    size_t kept = 0;
    for (size_t row = 0; row < items_.size(); ++row) {
        const uint32_t id = ids_[row];
        if (removalMarked_[id]) {
            rowOfId_[id] = -1;
            continue;
        }
        // Until the first gap a row is already in its place, and moving it onto itself could empty
        // its strings. The flag in shown_ travels with its row, so the filter need not run again.
        if (kept != row) {
            items_[kept] = std::move(items_[row]);
            ids_[kept] = id;
            if (!shown_.empty()) shown_[kept] = shown_[row];
        }
        newRow[row] = int(kept);
        rowOfId_[id] = int(kept);
        ++kept;
    }
    items_.resize(kept);
    ids_.resize(kept);
    if (!shown_.empty()) shown_.resize(kept);
    shownRows_.clear();
    pendingRemovals_ = 0;

    // Qt's persistent indexes, among them the view's selection, still hold old row numbers. They
    // are translated after items_ has shrunk, because index() checks against the new row count.
    // Rows that left become invalid indexes.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        const int row = old.row() < int(newRow.size()) ? newRow[size_t(old.row())] : -1;
        after.append(row < 0 ? QModelIndex() : index(row, old.column()));
    }
    changePersistentIndexList(before, after);
    auto moved = [&](int row) { return row < 0 || row >= int(newRow.size()) ? -1 : newRow[row]; };
    selectedRow_ = moved(selectedRow_);
    focusedRow_ = moved(focusedRow_);
    Q_EMIT layoutChanged();
    return true;
}

// Compares only neighbours, so the rows of a group must stand together. The first flush takes out
// rows already marked, which would otherwise still count as partners. With groups 1, 1, 2, 3, 3
// only the third row leaves.
void TResultsModel::RemoveLoneRows() {
    FlushRemovals();
    for (size_t row = 0; row < items_.size(); ++row) {
        const bool sameAsBefore = row > 0 && items_[row - 1].Group == items_[row].Group;
        const bool sameAsAfter =
            row + 1 < items_.size() && items_[row + 1].Group == items_[row].Group;
        if (sameAsBefore || sameAsAfter) continue;
        removalMarked_[ids_[row]] = true;
        ++pendingRemovals_;
    }
    FlushRemovals();
}

void TResultsModel::Renumber() {
    if (items_.empty()) return;
    int counter = 1;
    int previous = items_[0].Group;
    items_[0].Group = counter;
    // The old number is read before it is overwritten, since the next row is compared with it: 2,
    // 2, 5, 7 becomes 1, 1, 2, 3. Background() colours by odd and even numbers, so this makes
    // neighbouring groups alternate again.
    for (size_t row = 1; row < items_.size(); ++row) {
        if (items_[row].Group != previous) ++counter;
        previous = items_[row].Group;
        items_[row].Group = counter;
    }
    Q_EMIT dataChanged(index(0, 0), index(Count() - 1, kResultColumnCount - 1),
                       {Qt::BackgroundRole, Qt::ForegroundRole});
}

void TResultsModel::CaptionsChanged() {
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, kResultColumnCount - 1);
}

// The new rows are stored before anything is announced, because data() reads them when the view
// repaints. Both old and new rows are announced, so the old ones lose the colour; -1 is ignored by
// AnnounceRowColour.
void TResultsModel::SetHighlightedRows(int selectedRow, int focusedRow) {
    int oldSelected = selectedRow_, oldFocused = focusedRow_;
    selectedRow_ = selectedRow;
    focusedRow_ = focusedRow;
    for (int row : {oldSelected, oldFocused, selectedRow, focusedRow}) AnnounceRowColour(row);
}

QBrush TResultsModel::Background(bool highlighted, bool oddGroup) {
    if (highlighted) return QBrush(kSelectedColour);
    return QBrush(oddGroup ? kOddGroupColour : kEvenGroupColour);
}

QBrush TResultsModel::Foreground(bool highlighted) {
    // Black on the light group colours, white on the dark green of the current row: each at
    // least 4.5:1, whatever text colour the desktop's theme has.
    return QBrush(highlighted ? Qt::white : Qt::black);
}

void TResultsModel::AnnounceRowColour(int row) {
    if (row < 0 || row >= Count()) return;
    Q_EMIT dataChanged(index(row, 0), index(row, kResultColumnCount - 1),
                       {Qt::BackgroundRole, Qt::ForegroundRole});
}

int TResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int TResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kResultColumnCount;
}

// Works from the row and the column table without changing anything. Column 0 carries the check
// box, or the lock in its place, and the spoken notes. An empty value leaves the choice to the
// view, so a protected row gets no check box at all.
QVariant TResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) return {};
    const TResultRow& item = items_[size_t(index.row())];
    const TColumnDefinition& column = ResultColumns()[size_t(index.column())];
    // Empty files are one group like any other, but removing them frees nothing and they
    // are often markers (.nomedia): their rows say so.
    const bool empty = item.Size() == 0;
    switch (role) {
        case Qt::DisplayRole:
            if (empty && column.Column == TResultColumn::Size)
                return PlainPhrase(TPhraseId::EmptySize);
            return DisplayText(column.Text(item));
        case Qt::ToolTipRole:  // the whole text of a cell that is cut
            if (empty)
                return PlainPhrase(TPhraseId::EmptyFilesFreeNothing) + "\n" +
                       DisplayText(column.Text(item));
            return DisplayText(column.Text(item));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(column.Alignment);
        case Qt::CheckStateRole:
            if (index.column() != 0 || item.Protected) return {};
            return item.Checked ? Qt::Checked : Qt::Unchecked;
        case Qt::DecorationRole:
            if (index.column() != 0 || !item.Protected) return {};
            return LockPicture();
        // Bold stands for protected and italic for empty; a row can be both. Other rows return
        // nothing and keep the view's own font.
        case Qt::FontRole:
            if (!item.Protected && !empty) return {};
            return RowFont(item.Protected, empty);
        case Qt::AccessibleDescriptionRole: {
            if (index.column() != 0) return {};
            QStringList notes;
            if (item.Protected) notes << PlainPhrase(TPhraseId::ProtectedPlace);
            if (empty) notes << PlainPhrase(TPhraseId::EmptyFilesFreeNothing);
            if (notes.isEmpty()) return {};
            return notes.join("; ");
        }
        case Qt::BackgroundRole:
            return Background(IsHighlighted(index.row()), item.Group % 2 != 0);
        case Qt::ForegroundRole:
            return Foreground(IsHighlighted(index.row()));
        default:
            return {};
    }
}

// The way in for a click on a check box. False tells the view that nothing was accepted, as for a
// protected row; true also covers a mark that was already as asked.
bool TResultsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole ||
        index.row() >= Count() || items_[size_t(index.row())].Protected)
        return false;
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QVariant TResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kResultColumnCount)
        return {};
    return Phrase(ResultColumns()[size_t(section)].Caption);
}

// Without the checkable flag Qt does not let the user toggle the box, so protected rows are left
// out here as well as in setData.
Qt::ItemFlags TResultsModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= Count()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0 && !items_[size_t(index.row())].Protected) f |= Qt::ItemIsUserCheckable;
    return f;
}

}  // namespace twinfold
