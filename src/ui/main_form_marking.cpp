// SPDX-License-Identifier: MIT
// The marking commands: all, none, inverted, all but the first of each group, and within a
// group every file whose name equals the one before it (case ignored).
#include "platform/name_collation.h"
#include "ui/main_form.h"
#include "ui/unitExtenedListView.h"

namespace twinfold {

void TMainForm::mnuSelectAllClick() { FResultsView->Items().SetAllChecked(true); }

void TMainForm::mnuUnselectAllClick() { FResultsView->Items().SetAllChecked(false); }

void TMainForm::mnuInvertSelectionClick() { FResultsView->Items().InvertChecked(); }

void TMainForm::mnuSelectDuplicates1Click() {
    TResultsModel& items = FResultsView->Items();
    if (items.Count() == 0) return;
    std::vector<bool> checked(size_t(items.Count()));
    int group = -1;
    for (int i = 0; i < items.Count(); ++i) {
        const TListItem& item = items.Item(i);
        checked[size_t(i)] = item.Checked;
        if (item.Data == group)
            checked[size_t(i)] = true;
        else
            group = item.Data;
    }
    items.SetCheckedStates(checked);
}

void TMainForm::mnuSelectDuplicates2Click() {
    TResultsModel& items = FResultsView->Items();
    if (items.Count() == 0) return;
    std::vector<bool> checked(size_t(items.Count()));
    int group = -1;
    std::string reference;
    for (int i = 0; i < items.Count(); ++i) {
        const TListItem& item = items.Item(i);
        checked[size_t(i)] = item.Checked;
        if (item.Data != group) {
            group = item.Data;
            reference = item.Caption;
        } else if (CompareNames(reference, item.Caption) == 0) {
            checked[size_t(i)] = true;
        } else {
            reference = item.Caption;
        }
    }
    items.SetCheckedStates(checked);
}

}  // namespace twinfold
