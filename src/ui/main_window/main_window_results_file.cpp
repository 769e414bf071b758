// SPDX-License-Identifier: MIT
// File > Open results: a result file read on a worker, every file in it checked against what
// the file says of it, and the rows that still hold shown with their marks.
#include <sys/stat.h>

#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "engine/protected_places.h"
#include "engine/search_thread.h"
#include "i18n/translator.h"
#include "operations/last_result.h"
#include "operations/result_file_check.h"
#include "platform/ini_file.h"
#include "ui/common/display_text.h"
#include "ui/common/short_string.h"
#include "ui/main_window/main_window.h"
#include "ui/results/folders_view.h"
#include "ui/results/result_row_texts.h"
#include "ui/results/results_view.h"

namespace twinfold {

// Declared ahead because AgeText uses it before its definition.
std::string FilledPhrase(TPhraseId id, std::initializer_list<std::string> values);

namespace {

constexpr int kLoadProgressMs = 100;

// "3 hours ago", in the words of the language shown.
std::string AgeText(int64_t searched) {
    // A time in the future, as after the clock was set back, counts as zero seconds and reads as
    // just now.
    const int64_t seconds = std::max<int64_t>(0, int64_t(std::time(nullptr)) - searched);
    if (seconds < 60) return Translator.GetPhrase(TPhraseId::JustNow);
    if (seconds < 3600) return FilledPhrase(TPhraseId::MinutesAgo, {std::to_string(seconds / 60)});
    // Hours run up to 47, so days begin at 2: 172,799 seconds give 47 hours and 172,800 give 2
    // days. Divisions round down.
    if (seconds < 2 * 86400)
        return FilledPhrase(TPhraseId::HoursAgo, {std::to_string(seconds / 3600)});
    return FilledPhrase(TPhraseId::DaysAgo, {std::to_string(seconds / 86400)});
}

}  // namespace

// A phrase with "%1" to "%9" filled in from values in one pass; for the status line, which
// takes the phrases' own text.
std::string FilledPhrase(TPhraseId id, std::initializer_list<std::string> values) {
    const std::string text = Translator.GetPhrase(id);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A number with no value stays as written: with the single value "5", "%1 of %2" becomes
        // "5 of %2". Text put in is not scanned again, so a path that contains "%1" comes out
        // unchanged.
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

// The load object is kept after it ends, so its presence alone does not mean that it is running.
bool TMainWindow::ResultFileLoading() const { return resultLoad_ && !resultLoadFinished_; }

void TMainWindow::OnOpenResults() {
    if (SearchRunning() || OperationRunning() || ResultFileLoading()) return;
    // The filter is the dialog's own and stays untranslated.
    const std::string fileName =
        dialogs_->OpenFileName(this, openFileName_, "JSON files|*.json|All files|*");
    if (fileName.empty()) return;
    openFileName_ = fileName;
    OpenResultFile(fileName);
}

void TMainWindow::OpenResultFile(const std::string& path) {
    // Tested again here because the last result is opened without going through OnOpenResults, and
    // because the file dialog may have been open for a while.
    if (SearchRunning() || OperationRunning() || ResultFileLoading()) return;
    resultLoad_ = std::make_unique<TResultFileLoad>(path);
    resultLoadFinished_ = false;
    resultLoad_->SetOnTerminate([this](TThread&) { ResultFileLoaded(); });
    if (!resultLoadTimer_) {
        resultLoadTimer_ = new QTimer(this);
        resultLoadTimer_->setInterval(kLoadProgressMs);
        connect(resultLoadTimer_, &QTimer::timeout, this, [this] { ShowResultFileProgress(); });
    }
    // The rows shown stay until the file's rows replace them (a file that cannot be read
    // leaves them); no search or operation starts meanwhile.
    SetStatusAlarm(false);
    ShowResultFileProgress();
    resultLoadTimer_->start();
    // The worker is let go only after its end callback, the finished flag and the timer are set,
    // so even a very short load finds them ready.
    resultLoad_->Resume();
    UpdateCommands();
}

void TMainWindow::ShowResultFileProgress() {
    if (!resultLoad_) return;
    SetStatus(" " +
              FilledPhrase(TPhraseId::CheckingResultFiles, {std::to_string(resultLoad_->Done()),
                                                            std::to_string(resultLoad_->Total())}));
}

// Ends the load in one of three ways: an error is reported and the rows shown stay, a stopped
// check changes no rows, and otherwise the file's rows replace the list.
void TMainWindow::ResultFileLoaded() {
    TLoadedResultFile& load = resultLoad_->Loaded();
    const std::string& path = resultLoad_->Path();
    // Set before UpdateCommands, whose conditions may ask whether a file is still loading.
    resultLoadFinished_ = true;
    resultLoadTimer_->stop();
    UpdateCommands();
    std::string error = load.Error;
    // The reader's own error goes first; a failure of the thread itself is told only when there is
    // none.
    if (error.empty() && resultLoad_->FatalError()) error = resultLoad_->FatalErrorText();
    if (!error.empty()) {
        SetStatusAlarm(true);
        SetStatus(" " + ShortString(Translator.GetPhrase(TPhraseId::OperationAborted)));
        ShowMessageLater(
            PhraseWith(TPhraseId::ResultFileNotRead, {path}) + "\n" + DisplayText(error),
            TMessageKind::Error);
        return;
    }
    if (load.Checked.Stopped) return;
    std::vector<TResultRow> rows = std::move(load.Checked.Rows);
    // The display texts are filled in before the list takes the rows over.
    FillRowTexts(rows);
    resultsView_->Items().Clear();
    resultsView_->Items().SetItems(std::move(rows));
    // A result file holds no folder figures.
    foldersView_->Clear();
    folderRowsOf_ = -1;
    // Protection follows the places listed now and is set by row position, so it can only come
    // after the new rows are in.
    ApplyProtection();
    skippedFolders_.clear();
    // Kept along with the rows, since KeepLastResult writes this record beside them; a file
    // without one gets an empty record.
    resultSearch_ = load.HasRecord ? load.Record : TSearchRecord();
    UpdateCommands();
    // The values are captured as copies, path included, because the text is composed again when
    // the language changes, when the list or the load may be different.
    SetComposedStatus([path, files = resultsView_->Items().Count(),
                       summary = SummarizeResults(resultsView_->Items().Rows()),
                       leftOut = load.Checked.LeftOut] {
        std::string text = " " + FilledPhrase(TPhraseId::ResultsOfFile, {path}) +
                           std::to_string(files) + Translator.GetPhrase(TPhraseId::FilesWereFound);
        if (summary.Groups > 0)
            text += Translator.GetPhrase(TPhraseId::GroupsCount) + std::to_string(summary.Groups) +
                    Translator.GetPhrase(TPhraseId::CopiesSize) + SizeInWords(summary.CopyBytes);
        if (leftOut > 0)
            text += "; " + FilledPhrase(TPhraseId::ChangedOrGoneLeftOut, {std::to_string(leftOut)});
        return text;
    });
    resultsView_->SelectFirstShownRow();
}

void TMainWindow::OnLastResult() {
    const std::string path = LastResultPath();
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        dialogs_->MessageBox(this, Phrase(TPhraseId::NoLastResult), Caption(),
                             TMessageKind::Information);
        return;
    }
    OpenResultFile(path);
}

// Reads only the header to word the question; the rows are loaded and checked only after a Yes. A
// header that cannot be read, or one without a search, means no question at all.
void TMainWindow::OfferLastResult() {
    const std::string path = LastResultPath();
    RemoveStaleTemporaries(path);  // of a write that was killed
    TResultFile header;
    std::string error;
    if (!ReadResultFileHeader(path, header, error) || !header.HasSearch) return;
    std::string places;
    for (const std::string& place : header.Search.Places)
        places += (places.empty() ? "" : ", ") + place;
    // A list of the old shape, opened and kept, knows neither its places nor its time.
    struct stat info {};
    if (places.empty()) places = path;
    // The file's own modification time stands in for a missing search time; otherwise zero would
    // be counted as an age of many thousand days.
    if (header.Search.Searched <= 0 && stat(path.c_str(), &info) == 0)
        header.Search.Searched = int64_t(info.st_mtime);
    if (dialogs_->MessageBox(this,
                             PhraseWith(TPhraseId::OpenLastResultQuestion,
                                        {places, AgeText(header.Search.Searched)}),
                             Caption(), TMessageKind::Question) == TMessageAnswer::Yes)
        OpenResultFile(path);
}

// Pending removals are carried out first, so that removed rows are not written. An empty list
// writes nothing and leaves the file kept earlier as it is; a failed write is told on stderr only
// and does not interrupt the user.
void TMainWindow::KeepLastResult() {
    if (ResultFileLoading()) return;
    resultsView_->Items().FlushRemovals();
    const std::vector<TResultRow>& rows = resultsView_->Items().Rows();
    if (rows.empty()) return;
    std::string error;
    if (!WriteResultFile(LastResultPath(), rows, resultSearch_, error))
        std::fprintf(stderr, "twinfold: the result could not be kept in %s: %s\n",
                     LastResultPath().c_str(), error.c_str());
}

}  // namespace twinfold
