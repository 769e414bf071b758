// SPDX-License-Identifier: MIT
// The marking commands: each applies one marking rule (result_marking.h) or the keep rules
// (keep_rules.h) to the rows; the status line tells what is marked whenever marks change.
// While the list's filter is on, a rule sees the shown rows as the whole list, and the rows
// it hides keep their marks.
#include "engine/result_marking.h"
#include "support/functions.h"
#include "ui/common/display_text.h"
#include "ui/common/keep_rule_texts.h"
#include "ui/main_window/main_form.h"
#include "ui/places/places_panel.h"
#include "ui/results/results_view.h"

namespace twinfold {

// Most commands here turn the rows of the results list into check marks and hand them to the model
// in one call. The duplicate commands take the marks from a marking function, and both keep
// commands end in MarkKeeping, which also writes the status line itself. FKeepRules holds the
// rules last accepted in the dialog; they are the start for its next opening and for the
// single-criterion commands.
void TMainForm::mnuSelectAllClick() { FResultsView->Items().SetAllChecked(true); }

void TMainForm::mnuUnselectAllClick() { FResultsView->Items().SetAllChecked(false); }

void TMainForm::mnuInvertSelectionClick() { FResultsView->Items().InvertChecked(); }

void TMainForm::mnuSelectDuplicates1Click() {
    TResultsModel& items = FResultsView->Items();
    if (items.Count() > 0) items.SetShownCheckedStates(MarkDuplicates(items.ShownRows()));
}

void TMainForm::mnuSelectDuplicates2Click() {
    TResultsModel& items = FResultsView->Items();
    if (items.Count() > 0)
        items.SetShownCheckedStates(MarkDuplicatesWithTheSameName(items.ShownRows()));
}

void TMainForm::mnuSelectKeepingClick() {
    std::vector<std::string> places;
    for (int i = 0; i + 1 < cbFolders->Count(); ++i)
        if (cbFolders->IsPlace(i)) places.push_back(cbFolders->Category(i)->Caption);
    TKeepRules rules = FKeepRules;
    if (!FDialogs->ChooseKeepRules(this, KeepingDialogCaption(), rules, places)) return;
    FKeepRules = std::move(rules);
    MarkKeeping(FKeepRules);
}

void TMainForm::mnuSelectKeepingRuleClick(TKeepCriterion criterion) {
    TKeepRules rules = FKeepRules;
    // Only the order is replaced, and only in the copy: the copy marks and the chosen place still
    // apply, and the stored order survives.
    rules.Order = {criterion};
    MarkKeeping(rules);
}

void TMainForm::MarkKeeping(const TKeepRules& rules) {
    TResultsModel& items = FResultsView->Items();
    if (items.Count() == 0) return;
    items.FlushRemovals();
    const TKeepMarks marks = twinfold::MarkKeeping(items.ShownRows(), rules);
    items.SetShownCheckedStates(marks.Marks);
    // Made again in the new words after a switch of language, as every status text of phrases.
    SetComposedStatus([this, unmarked = marks.GroupsLeftUnmarked] {
        std::string status = MarkedStatus();
        if (unmarked > 0)
            status +=
                Translator.GetPhrase(TPhraseId::GroupsLeftUnmarked) + std::to_string(unmarked);
        return status;
    });
}

std::string TMainForm::MarkedStatus() const {
    const TResultsModel& items = FResultsView->Items();
    const TResultsModel::TMarkedTotals marked = items.Marked();
    return " " + PhraseWith(TPhraseId::FilesMarkedStatus,
                            {std::to_string(marked.Files), std::to_string(items.Count()),
                             SizeInWords(marked.Bytes)})
                     .toStdString();
}

void TMainForm::ShowMarkedStatus() {
    SetComposedStatus([this] { return MarkedStatus(); });
}

}  // namespace twinfold
