// SPDX-License-Identifier: MIT
// The list of folders the last search could not read, in the report window.
#include "engine/find_utility.h"
#include "operations/removal_worker.h"
#include "ui/dialogs/report_window.h"
#include "ui/main_window/main_form.h"

namespace twinfold {

void TMainForm::mnuSkippedFoldersClick() {
    if (FSkippedFolders.empty()) return;
    std::vector<std::string> lines;
    lines.reserve(FSkippedFolders.size());
    for (const TListingFailure& failure : FSkippedFolders)
        lines.push_back(failure.Folder + "  " + TFilesOperation::SystemErrorText(failure.Error));
    frmInformation->ShowReport(TPhraseId::SkippedFoldersHeading, lines);
}

}  // namespace twinfold
