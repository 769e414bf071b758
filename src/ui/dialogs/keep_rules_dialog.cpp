// SPDX-License-Identifier: MIT
// The keep rules dialog's layout, and the rules read back from it.
#include "ui/dialogs/keep_rules_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/common/display_text.h"
#include "ui/common/keep_rule_texts.h"

namespace twinfold {
namespace {

// Lets the user tick and order the criteria, edit the copy marks as lines of text and pick or type
// a place, then turns the widgets back into a TKeepRules. The constructor fills the widgets from
// the given rules; after that the widgets hold the only state, which MoveCurrent reorders and
// Rules reads afresh on each call. List items carry the criterion's number and combo entries the
// place's original bytes, because neither can be relied on to come back from the shown text. Ok
// and Cancel only end the dialog, so the caller asks for Rules after acceptance.
constexpr int kCriterionRole = Qt::UserRole;
// The same number as the role above without a clash: that one is used on the list's items, this
// one on the combo box's entries.
constexpr int kBytesRole = Qt::UserRole;

std::string LineBytes(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

TKeepRulesDialog::TKeepRulesDialog(const TKeepRules& rules, const std::vector<std::string>& places,
                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName("dlgKeepRules");
    auto* layout = new QGridLayout(this);

    lstCriteria = new QListWidget(this);
    lstCriteria->setObjectName("lstCriteria");
    lstCriteria->setAccessibleName(KeepingDialogCaption());
    // The rules' own criteria come first, then those they lack, in the order of AllKeepCriteria.
    // With criteria 1, 2, 3, 4 and the order 3, 1 the list shows 3, 1, 2, 4, with only the first
    // two checked.
    std::vector<TKeepCriterion> shown = rules.Order;
    for (TKeepCriterion criterion : AllKeepCriteria())
        if (std::find(shown.begin(), shown.end(), criterion) == shown.end())
            shown.push_back(criterion);
    for (TKeepCriterion criterion : shown) {
        auto* item = new QListWidgetItem(PlainPhrase(KeepCriterionPhrase(criterion)), lstCriteria);
        item->setData(kCriterionRole, int(criterion));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        const bool chosen =
            std::find(rules.Order.begin(), rules.Order.end(), criterion) != rules.Order.end();
        item->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
    }
    lstCriteria->setCurrentRow(0);
    // Every criterion readable whole, in any language.
    lstCriteria->setMinimumWidth(lstCriteria->sizeHintForColumn(0) + 2 * lstCriteria->frameWidth() +
                                 lstCriteria->verticalScrollBar()->sizeHint().width());
    layout->addWidget(lstCriteria, 0, 0, 3, 1);

    moveUpButton_ = new QPushButton(Phrase(TPhraseId::MoveUp), this);
    moveUpButton_->setObjectName("btnMoveUp");
    moveDownButton_ = new QPushButton(Phrase(TPhraseId::MoveDown), this);
    moveDownButton_->setObjectName("btnMoveDown");
    // A move does not take the focus from the list, so that the arrows go on from there.
    connect(moveUpButton_, &QPushButton::clicked, this, [this] { MoveCurrent(-1); });
    connect(moveDownButton_, &QPushButton::clicked, this, [this] { MoveCurrent(1); });
    // Connected only once both buttons exist, since UpdateButtons uses them. The first row was
    // made current before this, so the constructor calls UpdateButtons itself at its end.
    connect(lstCriteria, &QListWidget::currentRowChanged, this, &TKeepRulesDialog::UpdateButtons);
    layout->addWidget(moveUpButton_, 0, 1);
    layout->addWidget(moveDownButton_, 1, 1);

    auto* marksLabel = new QLabel(Phrase(TPhraseId::KeepWithoutCopyMark) + ":", this);
    copyMarksEdit_ = new QPlainTextEdit(this);
    copyMarksEdit_->setObjectName("mmCopyMarks");
    // Tab goes on to the next field instead of putting a tab character into a mark.
    copyMarksEdit_->setTabChangesFocus(true);
    QStringList marks;
    for (const std::string& mark : rules.CopyMarks) marks << DisplayText(mark);
    copyMarksEdit_->setPlainText(marks.join('\n'));
    marksLabel->setBuddy(copyMarksEdit_);
    layout->addWidget(marksLabel, 3, 0, 1, 2);
    layout->addWidget(copyMarksEdit_, 4, 0, 1, 2);

    auto* placeLabel = new QLabel(Phrase(TPhraseId::KeepInChosenPlace) + ":", this);
    chosenPlaceBox_ = new QComboBox(this);
    chosenPlaceBox_->setObjectName("edChosenPlace");
    chosenPlaceBox_->setEditable(true);
    for (const std::string& place : places)
        chosenPlaceBox_->addItem(DisplayText(place), QByteArray::fromStdString(place));
    // Set after the entries are added, because the first entry added to an empty combo box becomes
    // current and would otherwise fill the edit field.
    chosenPlaceBox_->setEditText(DisplayText(rules.ChosenPlace));
    placeLabel->setBuddy(chosenPlaceBox_);
    layout->addWidget(placeLabel, 5, 0, 1, 2);
    layout->addWidget(chosenPlaceBox_, 6, 0, 1, 2);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons, 7, 0, 1, 2);
    UpdateButtons();
}

// Does nothing without a current row or when the step would leave the list: in a list of three,
// row 2 cannot move to row 3.
void TKeepRulesDialog::MoveCurrent(int step) {
    const int row = lstCriteria->currentRow();
    const int target = row + step;
    if (row < 0 || target < 0 || target >= lstCriteria->count()) return;
    // takeItem hands the item over to the caller until insertItem gives it back to the list; its
    // check mark and criterion number travel with it. Target needs no correction for the removed
    // row: moving row 0 down inserts at 1, behind the former row 1.
    QListWidgetItem* item = lstCriteria->takeItem(row);
    lstCriteria->insertItem(target, item);
    // Taking the item out made a neighbour current. Choosing the moved item again also emits
    // currentRowChanged, which refreshes the buttons for the new position.
    lstCriteria->setCurrentRow(target);
    lstCriteria->setFocus();
}

// With no current row, row is -1 and both buttons are off. In a list of four, row 3 turns off only
// the down button.
void TKeepRulesDialog::UpdateButtons() {
    const int row = lstCriteria->currentRow();
    moveUpButton_->setEnabled(row > 0);
    moveDownButton_->setEnabled(row >= 0 && row + 1 < lstCriteria->count());
}

// The order of the rows becomes the order of the criteria; unchecked ones are left out.
TKeepRules TKeepRulesDialog::Rules() const {
    TKeepRules rules;
    for (int i = 0; i < lstCriteria->count(); ++i) {
        const QListWidgetItem* item = lstCriteria->item(i);
        if (item->checkState() == Qt::Checked)
            rules.Order.push_back(TKeepCriterion(item->data(kCriterionRole).toInt()));
    }
    // Trimming only tests for a blank line. The mark itself keeps its leading and trailing spaces.
    for (const QString& line : copyMarksEdit_->toPlainText().split('\n'))
        if (!line.trimmed().isEmpty()) rules.CopyMarks.push_back(LineBytes(line));
    // A place offered keeps its own bytes, which its shown text may have lost.
    const QString place = chosenPlaceBox_->currentText();
    // The match is exact and case-sensitive, and typed text that equals an entry counts as that
    // entry. If two entries look the same, the first one's bytes are taken.
    const int offered = chosenPlaceBox_->findText(place);
    rules.ChosenPlace =
        offered >= 0 ? chosenPlaceBox_->itemData(offered, kBytesRole).toByteArray().toStdString()
                     : LineBytes(place);
    return rules;
}

}  // namespace twinfold
