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

#include "engine/find_utility.h"
#include "engine/folder_figures.h"
#include "engine/protected_places.h"
#include "engine/result_rows.h"
#include "i18n/translator.h"
#include "operations/last_result.h"
#include "support/functions.h"
#include "ui/common/display_text.h"
#include "ui/common/short_string.h"
#include "ui/main_window/main_form.h"
#include "ui/places/places_panel.h"
#include "ui/results/folders_view.h"
#include "ui/results/result_row_texts.h"
#include "ui/results/results_view.h"

namespace twinfold {

namespace {

std::vector<TResultRow> RowsWithTexts(TFindUtility& search,
                                      const std::vector<std::string>& protectedPlaces) {
    std::vector<TResultRow> rows = BuildResultRows(search.FFileList);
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

void TMainForm::btnStartSearchClick() {
    if (DeletionRunning() || ResultFileLoading()) return;
    if (FSearchThread) {
        if (!FSearchThread->FFinished) return;
        FSearchThread.reset();
    }
    if (cbFolders->PlaceCount() == 0) {
        FDialogs->MessageBox(this, Phrase(TPhraseId::NoPlaces), Caption(),
                             TMessageKind::Information);
        return;
    }
    FSearchThread = std::make_unique<TFindUtility>(true);
    for (int i = 0; i + 1 < cbFolders->Count(); ++i)
        if (cbFolders->IsPlace(i))
            FSearchThread->FFolders.push_back(cbFolders->Category(i)->Caption);
    FSearchThread->FOnFolder = [this](TFindUtility&, const std::string& folder) {
        ShowSearchFolder(folder);
    };
    FSearchThread->FOnCompare = [this](TFindUtility&, const std::string& first,
                                       const std::string& second) {
        ShowComparedFiles(first, second);
    };
    FSearchThread->SetFileMask(edFileMask->text().toStdString());
    FSearchThread->FFilters = SearchFilters();
    FSearchThread->Jobs = FJobs;
    // The worker builds the rows by value into a slot of their own: sorting, texts and the
    // protected places for a large result would otherwise hold the window up for half a
    // second.
    FPreparedItems = std::make_shared<std::vector<TResultRow>>();
    FSearchProtection = ProtectedPlaces();
    // The folders view's figures, made there too from the folders the walk gathered.
    FSearchThread->FCollectFolders = true;
    FPreparedFolders = std::make_shared<std::vector<TFolderRow>>();
    FSearchThread->FOnResultsReady = [slot = FPreparedItems, folders = FPreparedFolders,
                                      protection = FSearchProtection](TFindUtility& search) {
        *slot = RowsWithTexts(search, protection);
        {
            auto records = search.FFileList.LockList();
            *folders = MakeFolderRows(search.FolderTree(),
                                      ComputeFolderFigures(search.FolderTree(), records));
        }
        // The last result outlives the window; a search that found nothing leaves the one
        // before it.
        std::string error;
        if (!slot->empty() &&
            !WriteResultFile(LastResultPath(), *slot,
                             MakeSearchRecord(search.FFolders, search.FMaskText, search.FFilters),
                             error))
            std::fprintf(stderr, "twinfold: the result could not be kept in %s: %s\n",
                         LastResultPath().c_str(), error.c_str());
    };
    FSearchThread->OnTerminate = [this](TThread&) { SearchTerminated(); };
    FSearchThread->ProgressInterval = kProgressIntervalMs;
    if (FOnSearchStarting) FOnSearchStarting(*FSearchThread);
    SetStatusAlarm(false);
    FSearchThread->Resume();
    ShowSearchProgress(true);
    UpdateSearchButton();
    UpdateCommands();
}

void TMainForm::mnuStopSearchClick() {
    if (!SearchRunning()) return;
    // The worker ends at its next stop check; meanwhile its calls into the window still run,
    // the completion handler among them.
    FSearchThread->Terminate();
    FSearchThread->WaitFor();
}

void TMainForm::UpdateSearchButton() {
    btnStartSearch->setText(
        Phrase(SearchRunning() ? TPhraseId::StopSearchButton : TPhraseId::StartSearchButton));
}

// Shown once the completion handler that asks for it has returned: the worker waits for the
// handler, and a modal box there would keep it (and the window's own wait for it at closing)
// until answered.
void TMainForm::ShowMessageLater(const QString& text, TMessageKind kind) {
    QMetaObject::invokeMethod(
        this, [this, text, kind] { FDialogs->MessageBox(this, text, Caption(), kind); },
        Qt::QueuedConnection);
}

void TMainForm::ShowSearchFolder(const std::string& folder) { SetStatus(" " + folder); }

void TMainForm::ShowComparedFiles(const std::string& first, const std::string& second) {
    SetStatus(" " + first + Translator.GetPhrase(TPhraseId::CompareWith) + second);
}

void TMainForm::ShowSearchProgress(bool shown) {
    if (shown) {
        pbSearch->setRange(0, kProgressSteps);
        pbSearch->setValue(0);
        pbSearch->hide();
        ShowSearchCounts();
        sbCounts->show();
        FProgressTimer->start();
    } else {
        FProgressTimer->stop();
        // Emptied too: a hidden label still tells assistive technology its text.
        sbCounts->clear();
        sbCounts->hide();
        pbSearch->hide();
    }
}

void TMainForm::ShowSearchCounts() {
    if (!FSearchThread) return;
    const TFindUtility& search = *FSearchThread;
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
        pbSearch->setValue(total == 0 ? kProgressSteps
                                      : int(double(done) / double(total) * kProgressSteps));
        pbSearch->show();
    }
    sbCounts->setText(QString::fromStdString(text + " "));
}

void TMainForm::SearchTerminated() {
    TFindUtility& search = *FSearchThread;
    search.FFinished = true;
    ShowSearchProgress(false);
    UpdateSearchButton();
    UpdateCommands();
    // A search that ended on an error (its worker keeps the exception) has no result either.
    if (search.FAborted || search.FatalError()) {
        FPreparedItems.reset();
        FPreparedFolders.reset();
        SetStatusAlarm(true);
        // The list still shows what the search before found.
        SetComposedStatus([earlier = FResultsView->Items().Count() > 0] {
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
    std::shared_ptr<std::vector<TResultRow>> prepared = std::move(FPreparedItems);
    FResultsView->Items().Clear();
    // Groups of identical files always have two members, so an empty slot means the worker
    // did not get to fill it.
    const std::vector<std::string> protection = ProtectedPlaces();
    FResultsView->Items().SetItems(
        prepared && !prepared->empty() ? std::move(*prepared) : RowsWithTexts(search, protection));
    std::shared_ptr<std::vector<TFolderRow>> folders = std::move(FPreparedFolders);
    FFoldersView->SetRows(folders ? std::move(*folders) : std::vector<TFolderRow>());
    FFolderRowsOf = FResultsView->Items().Count();
    // The panel may have changed while the worker made the rows.
    if (protection != FSearchProtection) ApplyProtection();
    FSkippedFolders = search.ListingFailures();
    FUnreadFiles = search.UnreadFiles();
    FResultSearch = MakeSearchRecord(search.FFolders, search.FMaskText, search.FFilters);
    UpdateCommands();
    // What the filters left out, in the words of the language shown when the text is made.
    auto filtered = [this, filters = search.FFilters, leftOut = search.FilesLeftOut(),
                     folders = search.FoldersLeftOut(), places = search.FFolders] {
        return FilteredOut(filters, leftOut, folders, places);
    };
    SetComposedStatus([filtered, files = FResultsView->Items().Count(),
                       summary = SummarizeResults(FResultsView->Items().Rows()),
                       skipped = FSkippedFolders.size(), unread = FUnreadFiles.size(),
                       empty = FResultsView->Items().EmptyFiles()] {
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
    FResultsView->SelectFirstShownRow();
}

}  // namespace twinfold
