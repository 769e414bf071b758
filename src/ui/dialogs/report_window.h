// SPDX-License-Identifier: MIT
// The report window: lists the files a deletion could not remove (and other lists of
// failures, such as the folders a search could not read). Created once with the main
// window, shown without blocking it, and reused; main thread only.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "i18n/phrase_ids.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace twinfold {

class TAnchoredPanel;

class TReportWindow : public QDialog {
    Q_OBJECT

public:
    explicit TReportWindow(QWidget* owner);

    // Replaces the lines, takes the heading from the phrase headingPhrase, and shows the
    // window; one that is open already comes to the front.
    void ShowReport(TPhraseId headingPhrase, const std::vector<std::string>& lines);

    // Takes the texts of the current language again (an open window's heading and button).
    void ApplyPhrases() {
        if (isVisible()) FormShow();
    }

    QString Heading() const;
    QString Lines() const;

public Q_SLOTS:
    void OnOk();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    TPhraseId headingPhrase_ = TPhraseId::DeletionReportHeading;
    QLabel* headingLabel_ = nullptr;
    QPlainTextEdit* reportText_ = nullptr;
    TAnchoredPanel* buttonsPanel_ = nullptr;
    QPushButton* okButton_ = nullptr;
};

}  // namespace twinfold
