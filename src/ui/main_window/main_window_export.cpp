// SPDX-License-Identifier: MIT
// The "Save to list" command: the marked files' paths, group by group, into a text file the
// user names; or, when the name ends in .csv or .json, every row with its mark in that format.
#include <cctype>
#include <cstring>

#include "i18n/translator.h"
#include "operations/group_list_writer.h"
#include "ui/common/display_text.h"
#include "ui/main_window/main_window.h"
#include "ui/results/list_file.h"
#include "ui/results/results_view.h"

namespace twinfold {

namespace {

TListFormat FormatOfName(const std::string& fileName) {
    auto endsWith = [&](const char* extension) {
        const size_t n = std::strlen(extension);
        if (fileName.size() < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(fileName[fileName.size() - n + i])) !=
                extension[i])
                return false;
        return true;
    };
    if (endsWith(".csv")) return TListFormat::Csv;
    if (endsWith(".json")) return TListFormat::Json;
    return TListFormat::Text;
}

}  // namespace

void TMainWindow::OnSaveList() {
    resultsView_->Items().FlushRemovals();  // rows of files a running deletion removed
    if (resultsView_->Items().Count() == 0) {
        dialogs_->MessageBox(this, Phrase(TPhraseId::ListIsEmpty), Caption(),
                             TMessageKind::Warning);
        return;
    }
    std::string list;
    TGroupListWriter writer("\r\n", [&list](std::string_view text) {
        list.append(text);
        return true;
    });
    if (!resultsView_->WriteMarkedFiles(writer)) {
        dialogs_->MessageBox(this, Phrase(TPhraseId::SelectFilesToSave), Caption(),
                             TMessageKind::Information);
        return;
    }
    // The filter is the dialog's own and stays untranslated.
    const std::string fileName = dialogs_->SaveFileName(
        this, saveFileName_, "txt", "Text files|*.txt|CSV files|*.csv|JSON files|*.json");
    if (fileName.empty()) return;
    saveFileName_ = fileName;
    writer.Finish();
    if (const TListFormat format = FormatOfName(fileName); format != TListFormat::Text) {
        list.clear();
        TGroupListWriter rows(
            "\r\n",
            [&list](std::string_view text) {
                list.append(text);
                return true;
            },
            format);
        rows.SetSearch(resultSearch_);
        resultsView_->WriteRows(rows);
        rows.Finish();
    }
    std::string error;
    if (!SaveListText(fileName, list, error)) {
        dialogs_->MessageBox(
            this,
            DisplayText(Translator.GetPhrase(TPhraseId::ListNotSaved) + fileName + "\r\n" + error),
            Caption(), TMessageKind::Error);
        return;
    }
    SetStatusAlarm(false);
    SetComposedStatus(
        [fileName] { return Translator.GetPhrase(TPhraseId::ListSavedTo) + fileName; });
}

}  // namespace twinfold
