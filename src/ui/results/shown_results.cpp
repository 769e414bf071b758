// SPDX-License-Identifier: MIT
// The filter and the group order of the results list.
#include "ui/results/shown_results.h"

#include <algorithm>
#include <numeric>

#include "platform/name_collation.h"
#include "ui/results/results_model.h"

namespace twinfold {

namespace {

// Puts the rows the model shows in an order decided by group, not by row, and gives them
// alternating group colours. SetOrder makes the stored ranks stale and sorts; the first lessThan
// after that has RankGroups fill rankOfId_, which later comparisons only look up. Colours are just
// as lazy: data asks OddGroup, which rebuilds its table once a change of the shown rows or of the
// order has cleared coloursValid_. Both caches are mutable because const methods fill them.
struct TGroupKey {
    size_t FirstRow = 0;
    int64_t Size = 0;
    uint64_t Newest = 0;
    size_t Files = 0;
};

}  // namespace

TShownResults::TShownResults(TResultsModel* rows, QObject* parent)
    : QSortFilterProxyModel(parent), rows_(rows) {
    // Marks change often and all at once; neither they nor anything else a row shows moves
    // it, so rows are filtered and ordered only when asked.
    setDynamicSortFilter(false);
    setSourceModel(rows);
    // All rows at once: rows inserted range by range (a filter taken away from a long list)
    // cost the view seconds.
    connect(rows, &TResultsModel::FilterChanged, this, [this] { invalidate(); });
    auto recolour = [this] { coloursValid_ = false; };
    connect(this, &QAbstractItemModel::modelReset, this, recolour);
    connect(this, &QAbstractItemModel::layoutChanged, this, recolour);
    connect(this, &QAbstractItemModel::rowsInserted, this, recolour);
    connect(this, &QAbstractItemModel::rowsRemoved, this, recolour);
}

bool TShownResults::StartsDescending(TGroupOrder order) {
    return order == TGroupOrder::Date || order == TGroupOrder::Size || order == TGroupOrder::Count;
}

void TShownResults::SetOrder(TGroupOrder order, bool descending) {
    order_ = order;
    // The list's own order has no reverse, so descending is dropped for it.
    descending_ = order != TGroupOrder::List && descending;
    // A new order leaves the model's generation unchanged, so the stored one is overwritten to
    // make lessThan rank again.
    rankedGeneration_ = UINT64_MAX;
    // Column 0 stands for "the groups' order": lessThan looks at the rank alone.
    sort(order == TGroupOrder::List ? -1 : 0, Qt::AscendingOrder);
    coloursValid_ = false;
    Q_EMIT OrderChanged();
}

bool TShownResults::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    return !sourceParent.isValid() && rows_->IsShown(sourceRow);
}

// Ranks every row of the model, hidden ones too, so a group's size, newest date and file count do
// not depend on the filter.
void TShownResults::RankGroups() const {
    rankedGeneration_ = rows_->Generation();
    const std::vector<TResultRow>& rows = rows_->Rows();
    std::vector<TGroupKey> groups;
    for (size_t row = 0; row < rows.size(); ++row) {
        // A group is a run of neighbouring rows with equal Group; its first row gives the size,
        // and also the name and folder it is ordered by.
        if (row == 0 || rows[row].Group != rows[row - 1].Group)
            groups.push_back({row, rows[row].Size(), 0, 0});
        TGroupKey& group = groups.back();
        group.Newest = std::max(group.Newest, rows[row].LastWrite().Ticks());
        ++group.Files;
    }
    auto compare = [&](const TGroupKey& a, const TGroupKey& b) -> int {
        const TResultRow& first = rows[a.FirstRow];
        const TResultRow& other = rows[b.FirstRow];
        switch (order_) {
            case TGroupOrder::Name:
                return CompareNames(first.Name, other.Name);
            case TGroupOrder::Folder:
                return CompareNames(first.Folder, other.Folder);
            case TGroupOrder::Date:
                // Three-way result: newest 5 against 9 gives -1, 9 against 5 gives 1, equal values
                // give 0.
                return a.Newest < b.Newest ? -1 : a.Newest > b.Newest;
            case TGroupOrder::Size:
                return a.Size < b.Size ? -1 : a.Size > b.Size;
            case TGroupOrder::Count:
                return a.Files < b.Files ? -1 : a.Files > b.Files;
            case TGroupOrder::List:
                break;
        }
        return 0;
    };
    std::vector<size_t> order(groups.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Equal keys keep the list's order, in both directions.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        // Descending turns the test round instead of reversing the sorted result, which would also
        // reverse groups with equal keys.
        const int result = compare(groups[a], groups[b]);
        return descending_ ? result > 0 : result < 0;
    });
    uint32_t maxId = 0;
    for (size_t row = 0; row < rows.size(); ++row) maxId = std::max(maxId, rows_->RowId(int(row)));
    // Ids that no present row has keep UINT32_MAX, which sorts last.
    rankOfId_.assign(size_t(maxId) + 1, UINT32_MAX);
    // With 2, 3 and 2 files, ordered by Count descending, order is 1, 0, 2: the second group gets
    // rank 0, the first 1 and the third 2.
    for (size_t rank = 0; rank < order.size(); ++rank) {
        const TGroupKey& group = groups[order[rank]];
        for (size_t row = group.FirstRow; row < group.FirstRow + group.Files; ++row)
            rankOfId_[rows_->RowId(int(row))] = uint32_t(rank);
    }
}

bool TShownResults::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    if (rankedGeneration_ != rows_->Generation()) RankGroups();
    const uint32_t leftId = rows_->RowId(left.row()), rightId = rows_->RowId(right.row());
    const uint32_t leftRank = leftId < rankOfId_.size() ? rankOfId_[leftId] : UINT32_MAX;
    const uint32_t rightRank = rightId < rankOfId_.size() ? rankOfId_[rightId] : UINT32_MAX;
    // The direction is already in the ranks, so the sort itself is always ascending; equal ranks
    // mean one group, whose files stay in the model's order.
    if (leftRank != rightRank) return leftRank < rightRank;
    return left.row() < right.row();
}

bool TShownResults::OddGroup(int shownRow) const {
    if (!coloursValid_) {
        const int count = rowCount();
        oddGroup_.assign(size_t(count), true);
        bool odd = false;
        int32_t previous = 0;
        for (int row = 0; row < count; ++row) {
            const int32_t group = rows_->Item(mapToSource(index(row, 0)).row()).Group;
            // Shown groups 7, 7, 3, 9 give true, true, false, true. The first row is tested apart
            // because its group could equal the initial 0.
            if (row == 0 || group != previous) odd = !odd;
            previous = group;
            oddGroup_[size_t(row)] = odd;
        }
        coloursValid_ = true;
    }
    return shownRow < int(oddGroup_.size()) && oddGroup_[size_t(shownRow)];
}

QVariant TShownResults::data(const QModelIndex& index, int role) const {
    if (role != Qt::BackgroundRole || !index.isValid())
        return QSortFilterProxyModel::data(index, role);
    // The highlight is looked up by the model's row, the group colour by the shown one.
    const int row = mapToSource(index).row();
    if (row < 0) return {};
    return TResultsModel::Background(rows_->IsHighlighted(row), OddGroup(index.row()));
}

}  // namespace twinfold
