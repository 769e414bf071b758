// SPDX-License-Identifier: MIT
// The dialog of "Select duplicates, keeping...": the criteria as a list of check boxes in the
// order they apply (moved up and down), the copy marks one per line, and the chosen place.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "engine/keep_rules.h"

class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace twinfold {

class TKeepRulesDialog : public QDialog {
    Q_OBJECT

public:
    // Starts from rules: its criteria checked, in their order, above the others. places are
    // offered for the chosen place.
    TKeepRulesDialog(const TKeepRules& rules, const std::vector<std::string>& places,
                     QWidget* parent = nullptr);

    // What the dialog shows now.
    TKeepRules Rules() const;

    // The current criterion one step up (-1) or down (1).
    void MoveCurrent(int step);

private:
    void UpdateButtons();

    QListWidget* lstCriteria = nullptr;
    QPushButton* moveUpButton_ = nullptr;
    QPushButton* moveDownButton_ = nullptr;
    QPlainTextEdit* copyMarksEdit_ = nullptr;
    QComboBox* chosenPlaceBox_ = nullptr;
};

}  // namespace twinfold
