// SPDX-License-Identifier: MIT
// The marking commands: each applies one marking rule (result_marking.h) to the rows.
#include "engine/result_marking.h"
#include "ui/main_window/main_form.h"
#include "ui/results/results_view.h"

namespace twinfold {

void TMainForm::mnuSelectAllClick() { FResultsView->Items().SetAllChecked(true); }

void TMainForm::mnuUnselectAllClick() { FResultsView->Items().SetAllChecked(false); }

void TMainForm::mnuInvertSelectionClick() { FResultsView->Items().InvertChecked(); }

void TMainForm::mnuSelectDuplicates1Click() {
    TResultsModel& items = FResultsView->Items();
    if (items.Count() > 0) items.SetCheckedStates(MarkDuplicates(items.Rows()));
}

void TMainForm::mnuSelectDuplicates2Click() {
    TResultsModel& items = FResultsView->Items();
    if (items.Count() > 0) items.SetCheckedStates(MarkDuplicatesWithTheSameName(items.Rows()));
}

}  // namespace twinfold
