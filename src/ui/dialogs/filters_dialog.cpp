// SPDX-License-Identifier: MIT
// The filters window's controls and the check of the sizes typed into it.
#include "ui/dialogs/filters_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <limits>

#include "support/size_and_time_texts.h"
#include "ui/common/display_text.h"

namespace twinfold {

namespace {

// Edits a copy of the scan filters. The constructor fills the controls from the filters it is
// given, with SizeLimitText turning limits into text, and accept() reads the text back through
// ParseSizeText. The copy changes only once both sizes and their order have passed, so a cancelled
// or refused window leaves it as it was. No limit is 0 for the minimum and this value for the
// maximum, and both show as an empty box.
constexpr int64_t kNoMaximum = std::numeric_limits<int64_t>::max();

// Whole kilobytes, megabytes and gigabytes are written with their unit, so that the text
// reads back exactly; anything else in bytes.
std::string ExactSizeText(int64_t size) {
    // The largest unit is tried first and the first exact division wins: 1610612736 is no whole
    // number of gigabytes and becomes "1536 Mb", while 1536 fits no unit and stays "1536".
    for (const auto& [factor, unit] : {std::pair<int64_t, const char*>{int64_t(1) << 30, " Gb"},
                                       {int64_t(1) << 20, " Mb"},
                                       {int64_t(1) << 10, " Kb"}})
        if (size % factor == 0) return std::to_string(size / factor) + unit;
    return std::to_string(size);
}

}  // namespace

// The values that give an empty text match the ones accept() assumes for an empty box, so an
// unlimited side survives being shown and read back. A minimum below zero also shows as empty and
// is read back as 0.
std::string SizeLimitText(int64_t size, bool isMax) {
    if ((isMax && size == kNoMaximum) || (!isMax && size <= 0)) return "";
    return ExactSizeText(size);
}

TfrmFilters::TfrmFilters(const TScanFilters& filters, QWidget* owner)
    : QDialog(owner), filters_(filters) {
    setObjectName("frmFilters");
    setWindowTitle(Phrase(TPhraseId::FiltersTitle));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    minSizeEdit_ = new QLineEdit(DisplayText(SizeLimitText(filters.MinSize, false)), this);
    minSizeEdit_->setObjectName("edMinSize");
    maxSizeEdit_ = new QLineEdit(DisplayText(SizeLimitText(filters.MaxSize, true)), this);
    maxSizeEdit_->setObjectName("edMaxSize");
    // The placeholder is visible only while a box is empty, which is just when that side has no
    // limit.
    for (QLineEdit* edit : {minSizeEdit_, maxSizeEdit_})
        edit->setPlaceholderText(Phrase(TPhraseId::NoSizeLimit));
    auto* minLabel = new QLabel(Phrase(TPhraseId::SmallestSize), this);
    auto* maxLabel = new QLabel(Phrase(TPhraseId::LargestSize), this);
    // addRow makes a buddy by itself only when given a text, not a label widget. The buddy lets a
    // shortcut in the label's phrase move the focus to its box.
    minLabel->setBuddy(minSizeEdit_);
    maxLabel->setBuddy(maxSizeEdit_);
    form->addRow(minLabel, minSizeEdit_);
    form->addRow(maxLabel, maxSizeEdit_);
    layout->addLayout(form);
    ignoreEmptyBox_ = new QCheckBox(Phrase(TPhraseId::IgnoreEmptyFiles), this);
    ignoreEmptyBox_->setObjectName("cbIgnoreEmpty");
    ignoreEmptyBox_->setChecked(filters.SkipEmpty);
    skipHiddenBox_ = new QCheckBox(Phrase(TPhraseId::SkipHidden), this);
    skipHiddenBox_->setObjectName("cbSkipHidden");
    skipHiddenBox_->setChecked(filters.SkipHidden);
    layout->addWidget(ignoreEmptyBox_);
    layout->addWidget(skipHiddenBox_);
    errorLabel_ = new QLabel(this);
    errorLabel_->setObjectName("lblError");
    errorLabel_->setStyleSheet("color: #c00000");
    errorLabel_->setWordWrap(true);
    // Hidden until accept() refuses an entry, so it takes up no room in the layout before that.
    errorLabel_->hide();
    layout->addWidget(errorLabel_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes to the override below, which may keep the window open; Cancel goes straight to the
    // base class, and nothing typed is read.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmFilters::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TfrmFilters::accept() {
    // An empty box is no limit; anything else must read as a size, or the window stays.
    int64_t sizes[2] = {0, kNoMaximum};
    // Index 0 is the minimum and 1 the maximum in both arrays; the two must keep the same order.
    QLineEdit* edits[2] = {minSizeEdit_, maxSizeEdit_};
    for (int i = 0; i < 2; ++i) {
        const std::string text = edits[i]->text().trimmed().toStdString();
        // The size keeps its starting value, 0 or kNoMaximum. Text made only of spaces counts as
        // empty too, since it was trimmed.
        if (text.empty()) continue;
        std::string error;
        if (!ParseSizeText(text, sizes[i], error)) {
            errorLabel_->setText(Phrase(TPhraseId::SizeNotValid) +
                                 DisplayText(text + ": " + error));
            errorLabel_->show();
            edits[i]->setFocus();
            return;
        }
    }
    // Equal limits pass. An empty maximum holds the largest int64_t, so it can never fall below a
    // minimum; 2 Mb with 1 Mb is refused, as 1048576 is less than 2097152.
    if (sizes[1] < sizes[0]) {
        errorLabel_->setText(Phrase(TPhraseId::LargestBelowSmallest));
        errorLabel_->show();
        maxSizeEdit_->setFocus();
        return;
    }
    // Reached only after every check has passed. All four values are stored before the base class
    // closes the dialog, so they are in place when it reports acceptance.
    filters_.MinSize = sizes[0];
    filters_.MaxSize = sizes[1];
    filters_.SkipEmpty = ignoreEmptyBox_->isChecked();
    filters_.SkipHidden = skipHiddenBox_->isChecked();
    QDialog::accept();
}

}  // namespace twinfold
