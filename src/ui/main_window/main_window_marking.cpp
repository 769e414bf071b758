// SPDX-License-Identifier: MIT
// The marking commands: each applies one marking rule (result_marking.h) or the keep rules
// (keep_rules.h) to the rows; the status line tells what is marked whenever marks change.
// While the list's filter is on, a rule sees the shown rows as the whole list, and the rows
// it hides keep their marks.
#include "engine/result_marking.h"
#include "support/size_and_time_texts.h"
#include "ui/common/display_text.h"
#include "ui/common/keep_rule_texts.h"
#include "ui/main_window/main_window.h"
#include "ui/results/results_view.h"

namespace twinfold {

void TMainWindow::OnMarkAll() { resultsView_->Items().SetAllChecked(true); }

void TMainWindow::OnUnmarkAll() { resultsView_->Items().SetAllChecked(false); }

void TMainWindow::OnInvertMarks() { resultsView_->Items().InvertChecked(); }

void TMainWindow::MarkBy(const TMarkingRule& rule) {
    TResultsModel& items = resultsView_->Items();
    if (items.Count() > 0) items.SetShownCheckedStates(rule(items.ShownRows()));
}

void TMainWindow::OnMarkKeeping() {
    const std::vector<std::string> places = placeList_.Places();
    TKeepRules rules = keepRules_;
    if (!dialogs_->ChooseKeepRules(this, KeepingDialogCaption(), rules, places)) return;
    keepRules_ = std::move(rules);
    MarkKeeping(keepRules_);
}

void TMainWindow::OnMarkKeepingRule(TKeepCriterion criterion) {
    TKeepRules rules = keepRules_;
    rules.Order = {criterion};
    MarkKeeping(rules);
}

void TMainWindow::MarkKeeping(const TKeepRules& rules) {
    TResultsModel& items = resultsView_->Items();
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

std::string TMainWindow::MarkedStatus() const {
    const TResultsModel& items = resultsView_->Items();
    const TResultsModel::TMarkedTotals marked = items.Marked();
    return " " + PhraseWith(TPhraseId::FilesMarkedStatus,
                            {std::to_string(marked.Files), std::to_string(items.Count()),
                             SizeInWords(marked.Bytes)})
                     .toStdString();
}

void TMainWindow::ShowMarkedStatus() {
    SetComposedStatus([this] { return MarkedStatus(); });
}

}  // namespace twinfold
