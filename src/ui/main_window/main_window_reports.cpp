// SPDX-License-Identifier: MIT
// The list of folders and files the last search could not read, in the report window.
#include "engine/search_thread.h"
#include "i18n/translator.h"
#include "operations/outcome_texts.h"
#include "ui/dialogs/report_window.h"
#include "ui/main_window/main_window.h"

namespace twinfold {

// Builds one line for each failure, folders before files, with the system's words for the error
// after two spaces. Nothing opens when there is nothing to tell.
void TMainWindow::OnSkippedFolders() {
    if (!HasSkippedFolders()) return;
    std::vector<std::string> lines;
    lines.reserve(skippedFolders_.size() + unreadFiles_.size());
    for (const TListingFailure& failure : skippedFolders_) {
        // A folder that was read in part says so before its error, as some of its files may still
        // be among the results.
        lines.push_back(failure.Folder + "  " +
                        (failure.Partial ? Translator.GetPhrase(TPhraseId::ListedOnlyInPart) : "") +
                        SystemErrorText(failure.Error));
    }
    for (const TUnreadFile& file : unreadFiles_)
        lines.push_back(file.Path + "  " + SystemErrorText(file.Error));
    // The heading mentions files only when some are listed.
    reportWindow_->ShowReport(unreadFiles_.empty() ? TPhraseId::SkippedFoldersHeading
                                                   : TPhraseId::SkippedFoldersAndFilesHeading,
                              lines);
}

}  // namespace twinfold
