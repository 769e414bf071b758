// SPDX-License-Identifier: MIT
// The desktop implementation of the window's modal dialogs.
#include "ui/dialogs/modal_dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "engine/search_jobs.h"
#include "ui/common/display_text.h"
#include "ui/desktop/shell_helpers.h"
#include "ui/dialogs/filters_dialog.h"
#include "ui/dialogs/keep_rules_dialog.h"

namespace twinfold {

// Puts the program's questions to the user and turns the outcome into plain values: an answer, a
// path's bytes, or a bool with the caller's variable changed. The folder picker is handed on to a
// desktop helper; the others run here as modal dialogs that block until answered. Where a value is
// edited, the dialog starts from the caller's value and the argument is written only after
// acceptance, so cancelling leaves it alone. Both file dialogs read the same "|"-separated filter
// text and convert paths with QFile's encoding in both directions.
std::string TDesktopDialogs::BrowseForFolder(QWidget* owner, const QString& title,
                                             const std::string& initialFolder) {
    // The qualified name is needed: a bare BrowseForFolder would find this method and call itself
    // without end.
    return twinfold::BrowseForFolder(owner, title, initialFolder);
}

TMessageAnswer TDesktopDialogs::MessageBox(QWidget* owner, const QString& text,
                                           const QString& title, TMessageKind kind) {
    QMessageBox box(owner);
    box.setWindowTitle(title);
    // Compositions join their lines with CR LF; a label wants LF alone.
    box.setText(QString(text).replace("\r\n", "\n"));
    switch (kind) {
        case TMessageKind::Information:
            box.setIcon(QMessageBox::Information);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case TMessageKind::Warning:
            box.setIcon(QMessageBox::Warning);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case TMessageKind::Error:
            box.setIcon(QMessageBox::Critical);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case TMessageKind::Question:
            box.setIcon(QMessageBox::Question);
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            // Enter, Escape and closing the box all give No, so Yes takes a deliberate choice.
            box.setDefaultButton(QMessageBox::No);
            box.setEscapeButton(QMessageBox::No);
            break;
    }
    int answer = box.exec();
    // A box with only OK has one outcome, however it was closed.
    if (kind != TMessageKind::Question) return TMessageAnswer::Ok;
    return answer == QMessageBox::Yes ? TMessageAnswer::Yes : TMessageAnswer::No;
}

TMessageAnswer TDesktopDialogs::Question(QWidget* owner, const QString& text, const QString& title,
                                         const QString& otherAnswer) {
    QMessageBox box(owner);
    box.setWindowTitle(title);
    box.setText(QString(text).replace("\r\n", "\n"));
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // The box owns this button. It has no standard code, so the answer is found by comparing
    // clickedButton with the pointer.
    QPushButton* other = box.addButton(otherAnswer, QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    box.exec();
    if (box.clickedButton() == other) return TMessageAnswer::Other;
    // Whatever is neither the third button nor Yes, Escape included, comes back as No.
    return box.clickedButton() == box.button(QMessageBox::Yes) ? TMessageAnswer::Yes
                                                               : TMessageAnswer::No;
}

bool TDesktopDialogs::ChooseKeepRules(QWidget* owner, const QString& title, TKeepRules& rules,
                                      const std::vector<std::string>& places) {
    TKeepRulesDialog dialog(rules, places, owner);
    dialog.setWindowTitle(title);
    if (dialog.exec() != QDialog::Accepted) return false;
    rules = dialog.Rules();
    return true;
}

std::string TDesktopDialogs::SaveFileName(QWidget* owner, const std::string& initialName,
                                          const QString& defaultExtension, const QString& filter) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // An existing file is returned without a question, so a caller that must not overwrite has to
    // check for itself.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(defaultExtension);
    // "Text files|*.txt|CSV files|*.csv" in Qt's form, "Text files (*.txt)", one filter each;
    // the chosen filter's extension is the one a bare name gets.
    const QStringList parts = filter.split('|');
    QStringList filters, extensions;
    // Steps through pairs of description and pattern; a last part without a partner is dropped.
    // The example above splits into four parts, so i is 0 and then 2, and extensions becomes
    // "txt", "csv". A filter without "|" forms no pair and is passed to the dialog unchanged.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters << parts[i] + " (" + parts[i + 1] + ")";
        extensions << QString(parts[i + 1]).remove("*.");
    }
    dialog.setNameFilters(filters.isEmpty() ? QStringList{filter} : filters);
    // The index of the chosen filter also finds its extension, so the two lists must stay
    // parallel. They are captured by reference, which holds because exec runs while this
    // function's locals are alive.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& chosen) {
        const qsizetype index = filters.indexOf(chosen);
        if (index >= 0) dialog.setDefaultSuffix(extensions[index]);
    });
    if (!initialName.empty()) dialog.selectFile(QFile::decodeName(initialName.c_str()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    // With the default suffix "txt", "report" becomes "report.txt", unless a file called "report"
    // exists, which is then taken as meant.
    QString chosen = dialog.selectedFiles().first();
    // Some platform dialogs leave the default extension to the caller.
    if (QFileInfo(chosen).suffix().isEmpty() && !QFileInfo(chosen).exists())
        chosen += "." + dialog.defaultSuffix();
    return QFile::encodeName(chosen).toStdString();
}

std::string TDesktopDialogs::OpenFileName(QWidget* owner, const std::string& initialName,
                                          const QString& filter) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList parts = filter.split('|');
    QStringList filters;
    // The same pairs as in SaveFileName, but without extensions, since nothing is appended to the
    // name of an existing file.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + " (" + parts[i + 1] + ")";
    dialog.setNameFilters(filters.isEmpty() ? QStringList{filter} : filters);
    if (!initialName.empty()) dialog.selectFile(QFile::decodeName(initialName.c_str()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return QFile::encodeName(dialog.selectedFiles().first()).toStdString();
}

bool TDesktopDialogs::EditFilters(QWidget* owner, TScanFilters& filters) {
    TfrmFilters dialog(filters, owner);
    if (dialog.exec() != QDialog::Accepted) return false;
    filters = dialog.Filters();
    return true;
}

bool TDesktopDialogs::EditJobs(QWidget* owner, int& jobs) {
    // The menu command's phrase serves as the title, without its mnemonic mark and trailing dots:
    // "&Requests..." becomes "Requests".
    QString title = Phrase(TPhraseId::RequestsInFlightCommand);
    title.remove('&');
    if (title.endsWith("...")) title.chop(3);
    bool ok = false;
    // Cancelling returns the starting number, so only ok tells a cancel from a confirmed,
    // unchanged value.
    const int chosen = QInputDialog::getInt(owner, title, Phrase(TPhraseId::RequestsInFlightLabel),
                                            jobs, 0, kMaxJobs, 1, &ok);
    if (!ok) return false;
    jobs = chosen;
    return true;
}

}  // namespace twinfold
