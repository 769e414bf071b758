// SPDX-License-Identifier: MIT
// The search command: starts the search thread over the places with the mask, shows its
// progress on the status line, and fills the results list when it ends.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cctype>
#include <cstdio>

#include "engine/folder_figures.h"
#include "engine/protected_places.h"
#include "engine/result_rows.h"
#include "engine/search_thread.h"
#include "i18n/translator.h"
#include "operations/last_result.h"
#include "support/size_and_time_texts.h"
#include "ui/common/display_text.h"
#include "ui/common/short_string.h"
#include "ui/main_window/main_window.h"
#include "ui/results/folders_view.h"
#include "ui/results/result_row_texts.h"
#include "ui/results/results_view.h"

namespace twinfold {

namespace {

std::vector<TResultRow> RowsWithTexts(TSearchThread& search,
                                      const std::vector<std::string>& protectedPlaces) {
    std::vector<TResultRow> rows = BuildResultRows(search.FileList());
    FillRowTexts(rows);
    TProtectedPlaces places(protectedPlaces);
    if (!places.Empty())
        for (TResultRow& row : rows) row.Protected = places.Covers(row.Folder);
    return rows;
}

}  // namespace

namespace {

// Progress announcements at most this often, so a large search does not spend its time
// waiting for the window.
constexpr int kProgressIntervalMs = 50;
constexpr int kProgressSteps = 1000;  // the progress bar's range

}  // namespace

void TMainWindow::OnStartOrStopSearch() {
    if (OperationRunning() || ResultFileLoading()) return;
    if (searchThread_) {
        if (!searchThread_->Finished()) return;
        searchThread_.reset();
    }
    if (placeList_.PlaceCount() == 0) {
        dialogs_->MessageBox(this, Phrase(TPhraseId::NoPlaces), Caption(),
                             TMessageKind::Information);
        return;
    }
    TSearchRequest request;
    request.Places = placeList_.Places();
    // The worker marks the rows it makes by them.
    request.ProtectedPlaces = ProtectedPlaces();
    request.Mask = fileMaskEdit_->text().toStdString();
    request.Filters = SearchFilters();
    request.Jobs = jobs_;
    // The folders view's figures, made by the worker too from the folders the walk gathered.
    request.CollectFolders = true;
    request.ProgressInterval = kProgressIntervalMs;
    searchThread_ = std::make_unique<TSearchThread>(std::move(request));
    // The worker builds the rows by value into a slot of their own: sorting, texts and the
    // protected places for a large result would otherwise hold the window up for half a
    // second.
    preparedItems_ = std::make_shared<std::vector<TResultRow>>();
    preparedFolders_ = std::make_shared<std::vector<TFolderRow>>();
    TSearchEvents events;
    events.Folder = [this](TSearchThread&, const std::string& folder) { ShowSearchFolder(folder); };
    events.Compare = [this](TSearchThread&, const std::string& first, const std::string& second) {
        ShowComparedFiles(first, second);
    };
    events.ResultsReady = [slot = preparedItems_,
                           folders = preparedFolders_](TSearchThread& search) {
        const TSearchRequest& request = search.Request();
        *slot = RowsWithTexts(search, request.ProtectedPlaces);
        {
            auto records = search.FileList().LockList();
            *folders = MakeFolderRows(search.FolderTree(),
                                      ComputeFolderFigures(search.FolderTree(), records));
        }
        // The last result outlives the window; a search that found nothing leaves the one
        // before it.
        std::string error;
        if (!slot->empty() &&
            !WriteResultFile(LastResultPath(), *slot,
                             MakeSearchRecord(request.Places, request.Mask, request.Filters),
                             error))
            std::fprintf(stderr, "twinfold: the result could not be kept in %s: %s\n",
                         LastResultPath().c_str(), error.c_str());
    };
    searchThread_->SetEvents(std::move(events));
    searchThread_->SetOnTerminate([this](TThread&) { SearchTerminated(); });
    if (onSearchStarting_) onSearchStarting_(*searchThread_);
    SetStatusAlarm(false);
    searchThread_->Resume();
    ShowSearchProgress(true);
    UpdateSearchButton();
    UpdateCommands();
}

void TMainWindow::OnStopSearch() {
    if (!SearchRunning()) return;
    // The worker ends at its next stop check; meanwhile its calls into the window still run,
    // the completion handler among them.
    searchThread_->Terminate();
    searchThread_->WaitFor();
}

void TMainWindow::UpdateSearchButton() {
    searchButton_->setText(
        Phrase(SearchRunning() ? TPhraseId::StopSearchButton : TPhraseId::StartSearchButton));
}

// Shown once the completion handler that asks for it has returned: the worker waits for the
// handler, and a modal box there would keep it (and the window's own wait for it at closing)
// until answered.
void TMainWindow::ShowMessageLater(const QString& text, TMessageKind kind) {
    QMetaObject::invokeMethod(
        this, [this, text, kind] { dialogs_->MessageBox(this, text, Caption(), kind); },
        Qt::QueuedConnection);
}

void TMainWindow::ShowSearchFolder(const std::string& folder) { SetStatus(" " + folder); }

void TMainWindow::ShowComparedFiles(const std::string& first, const std::string& second) {
    SetStatus(" " + first + Translator.GetPhrase(TPhraseId::CompareWith) + second);
}

void TMainWindow::ShowSearchProgress(bool shown) {
    if (shown) {
        searchProgress_->setRange(0, kProgressSteps);
        searchProgress_->setValue(0);
        searchProgress_->hide();
        ShowSearchCounts();
        countsLabel_->show();
        progressTimer_->start();
    } else {
        progressTimer_->stop();
        // Emptied too: a hidden label still tells assistive technology its text.
        countsLabel_->clear();
        countsLabel_->hide();
        searchProgress_->hide();
    }
}

void TMainWindow::ShowSearchCounts() {
    if (!searchThread_) return;
    const TSearchThread& search = *searchThread_;
    // Read in this order: the totals are set before the walk is said to have ended.
    const bool walkEnded = search.WalkEnded();
    std::string text = PhraseWith(TPhraseId::SearchCounts,
                                  {FormatGroupedNumber(search.FoldersWalked()),
                                   FormatGroupedNumber(search.FilesFound()),
                                   walkEnded ? FormatGroupedNumber(search.Candidates()) : "…"})
                           .toStdString();
    if (walkEnded) {
        const uint64_t total = search.BytesToCompare();
        const uint64_t done = search.BytesComparedOrSettled();
        text += PhraseWith(TPhraseId::BytesCompared,
                           {SizeInWords(int64_t(done)), SizeInWords(int64_t(total))})
                    .toStdString();
        searchProgress_->setValue(total == 0 ? kProgressSteps
                                             : int(double(done) / double(total) * kProgressSteps));
        searchProgress_->show();
    }
    countsLabel_->setText(QString::fromStdString(text + " "));
}

void TMainWindow::SearchTerminated() {
    TSearchThread& search = *searchThread_;
    search.MarkFinished();
    ShowSearchProgress(false);
    UpdateSearchButton();
    UpdateCommands();
    // A search that ended on an error (its worker keeps the exception) has no result either.
    if (search.Aborted() || search.FatalError()) {
        preparedItems_.reset();
        preparedFolders_.reset();
        SetStatusAlarm(true);
        // The list still shows what the search before found.
        SetComposedStatus([earlier = resultsView_->Items().Count() > 0] {
            std::string text = " " + ShortString(Translator.GetPhrase(TPhraseId::OperationAborted));
            if (earlier) text += Translator.GetPhrase(TPhraseId::EarlierResultsStay);
            return text;
        });
        if (search.FatalError())
            ShowMessageLater(QString::fromStdString(Translator.GetPhrase(TPhraseId::SearchError) +
                                                    "\n" + search.FatalErrorText()),
                             TMessageKind::Warning);
        return;
    }
    std::shared_ptr<std::vector<TResultRow>> prepared = std::move(preparedItems_);
    resultsView_->Items().Clear();
    // Groups of identical files always have two members, so an empty slot means the worker
    // did not get to fill it.
    const std::vector<std::string> protection = ProtectedPlaces();
    resultsView_->Items().SetItems(
        prepared && !prepared->empty() ? std::move(*prepared) : RowsWithTexts(search, protection));
    std::shared_ptr<std::vector<TFolderRow>> folders = std::move(preparedFolders_);
    foldersView_->SetRows(folders ? std::move(*folders) : std::vector<TFolderRow>());
    folderRowsOf_ = resultsView_->Items().Count();
    // The protection may have changed while the worker made the rows.
    const TSearchRequest& request = search.Request();
    if (protection != request.ProtectedPlaces) ApplyProtection();
    skippedFolders_ = search.ListingFailures();
    unreadFiles_ = search.UnreadFiles();
    resultSearch_ = MakeSearchRecord(request.Places, request.Mask, request.Filters);
    UpdateCommands();
    // What the filters left out, in the words of the language shown when the text is made.
    auto filtered = [this, filters = request.Filters, leftOut = search.FilesLeftOut(),
                     folders = search.FoldersLeftOut(), places = request.Places] {
        return FilteredOut(filters, leftOut, folders, places);
    };
    SetComposedStatus([filtered, files = resultsView_->Items().Count(),
                       summary = SummarizeResults(resultsView_->Items().Rows()),
                       skipped = skippedFolders_.size(), unread = unreadFiles_.size(),
                       empty = resultsView_->Items().EmptyFiles()] {
        std::string text = " " + ShortString(Translator.GetPhrase(TPhraseId::OperationCompleted)) +
                           std::to_string(files) + CountPhrase(TPhraseId::FilesWereFound, files);
        if (summary.Groups > 0)
            text += Translator.GetPhrase(TPhraseId::GroupsCount) + std::to_string(summary.Groups) +
                    Translator.GetPhrase(TPhraseId::CopiesSize) + SizeInWords(summary.CopyBytes);
        if (empty > 0)
            text += "; " + Translator.GetPhrase(TPhraseId::EmptyFilesFreeNothing) + " (" +
                    std::to_string(empty) + ")";
        if (skipped > 0)
            text += Translator.GetPhrase(TPhraseId::FoldersNotRead) + std::to_string(skipped);
        if (unread > 0)
            text += Translator.GetPhrase(TPhraseId::FilesNotRead) + std::to_string(unread);
        return text + filtered();
    });
    resultsView_->SelectFirstShownRow();
}

}  // namespace twinfold
