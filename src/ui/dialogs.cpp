// SPDX-License-Identifier: MIT
// The desktop implementation of the window's modal dialogs.
#include "ui/dialogs.h"

#include <QMessageBox>

#include "ui/shell_helpers.h"

namespace twinfold {

// Shows the real folder picker and message boxes behind the dialogs interface. The picker is
// passed on to a free function, while a message box is built for each call and its button turned
// into an answer. Both calls return only once the user has closed the dialog.
std::string TDesktopDialogs::BrowseForFolder(QWidget* owner, const QString& title,
                                             const std::string& initialFolder) {
    // The namespace is needed: the bare name would find this method and call itself without end.
    return twinfold::BrowseForFolder(owner, title, initialFolder);
}

TMessageAnswer TDesktopDialogs::MessageBox(QWidget* owner, const QString& text,
                                           const QString& title, TMessageKind kind) {
    QMessageBox box(owner);
    box.setWindowTitle(title);
    box.setText(text);
    switch (kind) {
        case TMessageKind::Information:
            box.setIcon(QMessageBox::Information);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case TMessageKind::Warning:
            box.setIcon(QMessageBox::Warning);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case TMessageKind::Question:
            box.setIcon(QMessageBox::Question);
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            // Enter and Escape both mean No, so Yes takes a deliberate choice.
            box.setDefaultButton(QMessageBox::No);
            box.setEscapeButton(QMessageBox::No);
            break;
    }
    int answer = box.exec();
    // A box with only OK answers Ok however it was closed.
    if (kind != TMessageKind::Question) return TMessageAnswer::Ok;
    return answer == QMessageBox::Yes ? TMessageAnswer::Yes : TMessageAnswer::No;
}

}  // namespace twinfold
