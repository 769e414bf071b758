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

#include "support/functions.h"
#include "ui/common/display_text.h"

namespace twinfold {

namespace {

// Lets the user edit a size range and two switches, and hands back a changed copy of the filters.
// The constructor writes the given filters into the controls, with an empty box standing for no
// limit. On OK, accept reads the boxes back, and only when both sizes are valid and in order does
// it store them and close. Until then Filters returns what was passed in, so a cancelled window
// changes nothing.
constexpr int64_t kNoMaximum = std::numeric_limits<int64_t>::max();

// Whole kilobytes, megabytes and gigabytes are written with their unit, so that the text
// reads back exactly; anything else in bytes.
std::string ExactSizeText(int64_t size) {
    // The largest unit comes first, or 1073741824 would be written as "1048576 Kb" instead of "1
    // Gb". 2048 gives "2 Kb"; 1536 fits no unit exactly and stays "1536".
    for (const auto& [factor, unit] : {std::pair<int64_t, const char*>{int64_t(1) << 30, " Gb"},
                                       {int64_t(1) << 20, " Mb"},
                                       {int64_t(1) << 10, " Kb"}})
        if (size % factor == 0) return std::to_string(size / factor) + unit;
    return std::to_string(size);
}

}  // namespace

// Each end has its own value for no limit: zero or less for the smallest size, the largest int64_t
// for the largest. A maximum of 0 is therefore a real limit and is written out.
std::string SizeLimitText(int64_t size, bool isMax) {
    if ((isMax && size == kNoMaximum) || (!isMax && size <= 0)) return "";
    return ExactSizeText(size);
}

TfrmFilters::TfrmFilters(const TScanFilters& filters, QWidget* owner)
    : QDialog(owner), FFilters(filters) {
    setObjectName("frmFilters");
    setWindowTitle(Phrase(TPhraseId::FiltersTitle));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edMinSize = new QLineEdit(DisplayText(SizeLimitText(filters.MinSize, false)), this);
    edMinSize->setObjectName("edMinSize");
    edMaxSize = new QLineEdit(DisplayText(SizeLimitText(filters.MaxSize, true)), this);
    edMaxSize->setObjectName("edMaxSize");
    for (QLineEdit* edit : {edMinSize, edMaxSize})
        edit->setPlaceholderText(Phrase(TPhraseId::NoSizeLimit));
    auto* minLabel = new QLabel(Phrase(TPhraseId::SmallestSize), this);
    auto* maxLabel = new QLabel(Phrase(TPhraseId::LargestSize), this);
    minLabel->setBuddy(edMinSize);
    maxLabel->setBuddy(edMaxSize);
    form->addRow(minLabel, edMinSize);
    form->addRow(maxLabel, edMaxSize);
    layout->addLayout(form);
    cbIgnoreEmpty = new QCheckBox(Phrase(TPhraseId::IgnoreEmptyFiles), this);
    cbIgnoreEmpty->setObjectName("cbIgnoreEmpty");
    cbIgnoreEmpty->setChecked(filters.SkipEmpty);
    cbSkipHidden = new QCheckBox(Phrase(TPhraseId::SkipHidden), this);
    cbSkipHidden->setObjectName("cbSkipHidden");
    cbSkipHidden->setChecked(filters.SkipHidden);
    layout->addWidget(cbIgnoreEmpty);
    layout->addWidget(cbSkipHidden);
    lblError = new QLabel(this);
    lblError->setObjectName("lblError");
    lblError->setStyleSheet("color: #c00000");
    lblError->setWordWrap(true);
    lblError->hide();
    layout->addWidget(lblError);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes to the checking accept below, while Cancel goes straight to the base class and skips
    // the check.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmFilters::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TfrmFilters::accept() {
    // An empty box is no limit; anything else must read as a size, or the window stays.
    int64_t sizes[2] = {0, kNoMaximum};
    QLineEdit* edits[2] = {edMinSize, edMaxSize};
    for (int i = 0; i < 2; ++i) {
        const std::string text = edits[i]->text().trimmed().toStdString();
        if (text.empty()) continue;
        std::string error;
        // A size that reads well goes straight into sizes[i]. The first bad one ends the check
        // with the focus in its box, so the message is about one box at a time.
        if (!ParseSizeText(text, sizes[i], error)) {
            lblError->setText(Phrase(TPhraseId::SizeNotValid) + DisplayText(text + ": " + error));
            lblError->show();
            edits[i]->setFocus();
            return;
        }
    }
    // Equal sizes pass and select files of exactly that size. An empty largest box can't fail
    // here, as nothing exceeds its value.
    if (sizes[1] < sizes[0]) {
        lblError->setText(Phrase(TPhraseId::LargestBelowSmallest));
        lblError->show();
        edMaxSize->setFocus();
        return;
    }
    // Stored only after every check has passed, so a refused OK leaves no half-changed filters.
    FFilters.MinSize = sizes[0];
    FFilters.MaxSize = sizes[1];
    FFilters.SkipEmpty = cbIgnoreEmpty->isChecked();
    FFilters.SkipHidden = cbSkipHidden->isChecked();
    // The base class closes the window with the accepted result; the early returns above skip it
    // and so keep the window open.
    QDialog::accept();
}

}  // namespace twinfold
