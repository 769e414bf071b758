// SPDX-License-Identifier: MIT
// The results list: rows of files grouped by content, with check boxes and group colours;
// folders elided in the middle, the date column as wide as its caption. Owns its model; only
// the main thread touches it.
#pragma once

#include <QTreeView>
#include <string>

#include "ui/results_model.h"

namespace twinfold {

class TExtendedListView : public QTreeView {
    Q_OBJECT

public:
    explicit TExtendedListView(QWidget* owner);

    TResultsModel& Items() { return *FItems; }
    const TResultsModel& Items() const { return *FItems; }

    // The selected row, or -1.
    int ItemIndex() const;
    void SetItemIndex(int index);

    // Folder and name of the selected row; false (and both empty) when none is selected.
    bool GetSelectedFile(std::string& folder, std::string& name) const;

private:
    void UpdateHighlight();
    void FitDateCaption();

    TResultsModel* FItems;
};

}  // namespace twinfold
