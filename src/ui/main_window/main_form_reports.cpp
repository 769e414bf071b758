// SPDX-License-Identifier: MIT
// The list of folders and files the last search could not read, in the report window.
#include "engine/find_utility.h"
#include "i18n/translator.h"
#include "operations/removal_worker.h"
#include "ui/dialogs/report_window.h"
#include "ui/main_window/main_form.h"

namespace twinfold {

// Turns the folders that could not be listed, or only in part, and then the files that could not
// be read, into one line each of path and system error text, and hands the lines to the report
// window. Both lists are the ones the search's completion handler stored.
void TMainForm::mnuSkippedFoldersClick() {
    if (!HasSkippedFolders()) return;
    std::vector<std::string> lines;
    lines.reserve(FSkippedFolders.size() + FUnreadFiles.size());
    for (const TListingFailure& failure : FSkippedFolders) {
        lines.push_back(failure.Folder + "  " +
                        (failure.Partial ? Translator.GetPhrase(TPhraseId::ListedOnlyInPart) : "") +
                        TFilesOperation::SystemErrorText(failure.Error));
    }
    for (const TUnreadFile& file : FUnreadFiles)
        lines.push_back(file.Path + "  " + TFilesOperation::SystemErrorText(file.Error));
    // With no unread files the heading speaks of folders alone, so it matches the lines below it.
    frmInformation->ShowReport(FUnreadFiles.empty() ? TPhraseId::SkippedFoldersHeading
                                                    : TPhraseId::SkippedFoldersAndFilesHeading,
                               lines);
}

}  // namespace twinfold
