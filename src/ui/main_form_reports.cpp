// SPDX-License-Identifier: MIT
// The list of folders the last search could not read, in the report window.
#include "engine/find_utility.h"
#include "operations/operation_utility.h"
#include "ui/main_form.h"
#include "ui/unit_information.h"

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
