// SPDX-License-Identifier: MIT
// File > Open results: a result file read on a worker, every file in it checked against what
// the file says of it, and the rows that still hold shown with their marks.
#include <QTimer>

#include "engine/find_utility.h"
#include "engine/protected_places.h"
#include "i18n/translator.h"
#include "operations/result_file_check.h"
#include "ui/common/display_text.h"
#include "ui/common/short_string.h"
#include "ui/main_window/main_form.h"
#include "ui/results/result_row_texts.h"
#include "ui/results/results_view.h"

namespace twinfold {

namespace {

constexpr int kLoadProgressMs = 100;

}  // namespace

// A phrase with "%1" to "%9" filled in from values in one pass; for the status line, which
// takes the phrases' own text.
std::string FilledPhrase(TPhraseId id, std::initializer_list<std::string> values) {
    const std::string text = Translator.GetPhrase(id);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' &&
            size_t(text[i + 1] - '1') < values.size()) {
            out += *(values.begin() + (text[i + 1] - '1'));
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool TMainForm::ResultFileLoading() const { return FResultLoad && !FResultLoadFinished; }

void TMainForm::mnuOpenResultsClick() {
    if (SearchRunning() || DeletionRunning() || ResultFileLoading()) return;
    // The filter is the dialog's own and stays untranslated.
    const std::string fileName =
        FDialogs->OpenFileName(this, FOpenFileName, "JSON files|*.json|All files|*");
    if (fileName.empty()) return;
    FOpenFileName = fileName;
    OpenResultFile(fileName);
}

void TMainForm::OpenResultFile(const std::string& path) {
    if (SearchRunning() || DeletionRunning() || ResultFileLoading()) return;
    FResultLoad = std::make_unique<TResultFileLoad>();
    FResultLoadFinished = false;
    FResultLoad->FPath = path;
    FResultLoad->OnTerminate = [this](TThread&) { ResultFileLoaded(); };
    if (!FResultLoadTimer) {
        FResultLoadTimer = new QTimer(this);
        FResultLoadTimer->setInterval(kLoadProgressMs);
        connect(FResultLoadTimer, &QTimer::timeout, this, [this] { ShowResultFileProgress(); });
    }
    // The rows shown belong to another result from now on: no command acts on them meanwhile.
    FResultsView->Items().Clear();
    FSkippedFolders.clear();
    SetStatusAlarm(false);
    ShowResultFileProgress();
    FResultLoadTimer->start();
    FResultLoad->Resume();
    UpdateCommands();
}

void TMainForm::ShowResultFileProgress() {
    if (!FResultLoad) return;
    SetStatus(" " + FilledPhrase(TPhraseId::CheckingResultFiles,
                                 {std::to_string(FResultLoad->FDone.load()),
                                  std::to_string(FResultLoad->FTotal.load())}));
}

void TMainForm::ResultFileLoaded() {
    TResultFileLoad& load = *FResultLoad;
    FResultLoadFinished = true;
    FResultLoadTimer->stop();
    UpdateCommands();
    std::string error = load.FError;
    if (error.empty() && load.FatalError()) error = load.FatalErrorText();
    if (!error.empty()) {
        SetStatusAlarm(true);
        SetStatus(" " + ShortString(Translator.GetPhrase(TPhraseId::OperationAborted)));
        ShowMessageLater(
            PhraseWith(TPhraseId::ResultFileNotRead, {load.FPath}) + "\n" + DisplayText(error),
            TMessageKind::Error);
        return;
    }
    if (load.FChecked.Stopped) return;
    std::vector<TResultRow> rows = std::move(load.FChecked.Rows);
    FillRowTexts(rows);
    FResultsView->Items().Clear();
    FResultsView->Items().SetItems(std::move(rows));
    ApplyProtection();
    FResultSearch = load.FHasRecord ? load.FRecord : TSearchRecord();
    UpdateCommands();
    SetComposedStatus([path = load.FPath, files = FResultsView->Items().Count(),
                       summary = SummarizeResults(FResultsView->Items().Rows()),
                       leftOut = load.FChecked.LeftOut] {
        std::string text = " " + FilledPhrase(TPhraseId::ResultsOfFile, {path}) +
                           std::to_string(files) + Translator.GetPhrase(TPhraseId::FilesWereFound);
        if (summary.Groups > 0)
            text += Translator.GetPhrase(TPhraseId::GroupsCount) + std::to_string(summary.Groups) +
                    Translator.GetPhrase(TPhraseId::CopiesSize) + SizeInWords(summary.CopyBytes);
        if (leftOut > 0)
            text += "; " + FilledPhrase(TPhraseId::ChangedOrGoneLeftOut, {std::to_string(leftOut)});
        return text;
    });
    FResultsView->SelectFirstShownRow();
}

}  // namespace twinfold
