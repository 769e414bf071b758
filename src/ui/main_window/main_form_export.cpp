// SPDX-License-Identifier: MIT
// The "Save to list" command: the marked files' paths, group by group, into a text file the
// user names.
#include "i18n/translator.h"
#include "operations/group_list_writer.h"
#include "ui/common/display_text.h"
#include "ui/main_window/main_form.h"
#include "ui/results/list_file.h"
#include "ui/results/results_view.h"

namespace twinfold {

void TMainForm::btnSaveToListClick() {
    FResultsView->Items().FlushRemovals();  // rows of files a running deletion removed
    if (FResultsView->Items().Count() == 0) {
        FDialogs->MessageBox(this, Phrase(TPhraseId::ListIsEmpty), Caption(),
                             TMessageKind::Warning);
        return;
    }
    std::string list;
    TGroupListWriter writer("\r\n", [&list](std::string_view text) {
        list.append(text);
        return true;
    });
    if (!FResultsView->WriteMarkedFiles(writer)) {
        FDialogs->MessageBox(this, Phrase(TPhraseId::SelectFilesToSave), Caption(),
                             TMessageKind::Information);
        return;
    }
    // The filter is the dialog's own and stays untranslated.
    const std::string fileName =
        FDialogs->SaveFileName(this, FSaveFileName, "txt", "Text files|*.txt");
    if (fileName.empty()) return;
    FSaveFileName = fileName;
    std::string error;
    writer.Finish();
    if (!SaveListText(fileName, list, error)) {
        FDialogs->MessageBox(
            this,
            DisplayText(Translator.GetPhrase(TPhraseId::ListNotSaved) + fileName + "\r\n" + error),
            Caption(), TMessageKind::Error);
    }
}

}  // namespace twinfold
