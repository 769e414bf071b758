// SPDX-License-Identifier: MIT
// What the results list shows of the rows: the rows the filter lets through (the model says
// which), with the groups in the order the user chose (by name, date, size, folder or number
// of files, or the list's own order) and the files of a group kept together in their order.
// The group colours alternate in the order shown. Rows are read and marked through the
// model; an index of this proxy is never a row number of the model without mapToSource.
// Main thread only.
#pragma once

#include <QSortFilterProxyModel>
#include <cstdint>
#include <vector>

namespace twinfold {

class TResultsModel;

enum class TGroupOrder { List, Name, Date, Size, Folder, Count };

class TShownResults : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit TShownResults(TResultsModel* rows, QObject* parent = nullptr);

    // descending: Z to A, newest, largest, most files first.
    void SetOrder(TGroupOrder order, bool descending);
    TGroupOrder Order() const { return order_; }
    bool Descending() const { return descending_; }
    // The direction an order starts in when first chosen: names A to Z, the newest, the
    // largest and the groups with most files first.
    static bool StartsDescending(TGroupOrder order);

    QVariant data(const QModelIndex& index, int role) const override;

Q_SIGNALS:
    void OrderChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    void RankGroups() const;
    bool OddGroup(int shownRow) const;

    TResultsModel* rows_;
    TGroupOrder order_ = TGroupOrder::List;
    bool descending_ = false;
    // Each row's group's place in the chosen order, by row id (valid while the ids are: rows
    // that leave keep the order of the others).
    mutable std::vector<uint32_t> rankOfId_;
    mutable uint64_t rankedGeneration_ = UINT64_MAX;
    // Each shown row's group colour, made again when the shown rows change.
    mutable std::vector<bool> oddGroup_;
    mutable bool coloursValid_ = false;
};

}  // namespace twinfold
