// SPDX-License-Identifier: MIT
// The program's own properties window of a file, shown when no file manager takes the
// request: name, folder, size, type, times, owner, group, permissions, links, device, inode.
#pragma once

#include <QDialog>
#include <utility>
#include <vector>

#include "i18n/phrase_ids.h"

class QLabel;
class QPushButton;

#include "ui/desktop/file_properties.h"

namespace twinfold {

class TPropertiesWindow : public QDialog {
    Q_OBJECT

public:
    // Not modal; deletes itself when closed. Texts come from the current language.
    TPropertiesWindow(const TFileProperties& properties, QWidget* parent);

    // The value shown for a label's phrase number, for tests; empty when there is no row.
    QString ValueOf(int phraseNumber) const;

    // Takes the texts of the current language again, as after a switch of language.
    void ApplyPhrases();

private:
    std::string name_;
    int64_t size_ = 0;
    QLabel* gone_ = nullptr;
    QLabel* sizeValue_ = nullptr;
    QPushButton* close_ = nullptr;
    std::vector<std::pair<QLabel*, TPhraseId>> labels_;
};

}  // namespace twinfold
