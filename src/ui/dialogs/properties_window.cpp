// SPDX-License-Identifier: MIT
// Layout and texts of the properties window.
#include "ui/dialogs/properties_window.h"

#include <sys/sysmacros.h>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/translator.h"
#include "support/size_and_time_texts.h"
#include "ui/common/display_text.h"
#include "ui/desktop/shell_helpers.h"

namespace twinfold {

namespace {

// Shows one file's properties as rows of caption and value, in a dialog whose texts can be renewed
// while it is open. The constructor builds the widgets and records each row's caption label with
// its phrase; ApplyPhrases then fills in the texts that depend on the language, and can be called
// again. A file that no longer exists gets a bold notice and only its name and folder, so gone_ or
// sizeValue_ stays null depending on the case. Value labels are named after their phrase's number,
// which is how ValueOf finds them.
QString Named(const std::string& name, unsigned id) {
    return name.empty() ? QString::number(id) : QString("%1 (%2)").arg(DisplayText(name)).arg(id);
}

}  // namespace

TPropertiesWindow::TPropertiesWindow(const TFileProperties& file, QWidget* parent)
    : QDialog(parent) {
    setObjectName("frmProperties");
    // The window deletes itself when closed, so it has to be created with new, and a plain pointer
    // to it is invalid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // Kept because ApplyPhrases builds the title and the size text anew each time.
    name_ = file.Name;
    size_ = file.Size;

    auto* stack = new QVBoxLayout(this);
    if (!file.Exists) {
        auto* gone = gone_ = new QLabel(this);
        gone->setObjectName("lblGone");
        QFont bold = gone->font();
        bold.setBold(true);
        gone->setFont(bold);
        stack->addWidget(gone);
    }
    auto* rows = new QFormLayout;
    rows->setLabelAlignment(Qt::AlignRight);
    // Adds a row whose caption stays empty until ApplyPhrases, and returns the value label for a
    // caller that fills it later.
    auto add = [this, rows](TPhraseId phrase, const QString& value) {
        auto* shown = new QLabel(value, this);
        shown->setObjectName(QString("value%1").arg(PhraseNumber(phrase)));
        // A file name that looks like markup is shown as it is.
        shown->setTextFormat(Qt::PlainText);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        shown->setWordWrap(true);
        auto* label = new QLabel(this);
        label->setBuddy(shown);
        rows->addRow(label, shown);
        labels_.emplace_back(label, phrase);
        return shown;
    };
    add(TPhraseId::PropertyName, DisplayText(file.Name));
    add(TPhraseId::PropertyFolder, DisplayText(file.Folder));
    if (file.Exists) {
        // Left empty here because the text contains a translated unit; ApplyPhrases writes it.
        sizeValue_ = add(TPhraseId::PropertySize, QString());
        add(TPhraseId::PropertyType,
            file.ContentType.empty()
                ? QString()
                : file.TypeDescription + " (" + QString::fromStdString(file.ContentType) + ")");
        add(TPhraseId::PropertyModified, QString::fromStdString(LocalTimeText(file.Modified)));
        add(TPhraseId::PropertyStatusChanged,
            QString::fromStdString(LocalTimeText(file.StatusChanged)));
        add(TPhraseId::PropertyOwner, Named(file.OwnerName, file.Owner));
        add(TPhraseId::PropertyGroup, Named(file.GroupName, file.Group));
        add(TPhraseId::PropertyPermissions, QString::fromStdString(PermissionText(file.Mode)));
        add(TPhraseId::PropertyLinks, QString::number(file.Links));
        add(TPhraseId::PropertyDevice,
            QString("%1:%2").arg(major(file.Device)).arg(minor(file.Device)));
        add(TPhraseId::PropertyInode, QString::number(file.Inode));
    }
    stack->addLayout(rows);

    auto* buttons = new QDialogButtonBox(this);
    // The reject role makes a click emit rejected, which closes the dialog.
    QPushButton* close = close_ = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    close->setObjectName("btnClose");
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    stack->addWidget(buttons);
    // Has to follow the creation of the close button, which it uses unchecked, and precede
    // adjustSize, which measures the finished texts.
    ApplyPhrases();
    setMinimumWidth(420);
    adjustSize();
}

void TPropertiesWindow::ApplyPhrases() {
    setWindowTitle(Phrase(TPhraseId::PropertiesOf) + DisplayText(name_));
    if (gone_) gone_->setText(Phrase(TPhraseId::PropertiesFileGone));
    for (const auto& [label, phrase] : labels_) label->setText(Phrase(phrase));
    // Null for a file that is gone. Nothing is put between the number and the unit, so a space
    // there has to come from the phrase.
    if (sizeValue_)
        sizeValue_->setText(QString::fromStdString(FormatGroupedNumber(uint64_t(size_))) +
                            Phrase(TPhraseId::Bytes) + " (" +
                            QString::fromStdString(FormatFileSize(size_)) + ")");
    close_->setText(Phrase(TPhraseId::PropertiesClose));
}

QString TPropertiesWindow::ValueOf(int phraseNumber) const {
    // A row that was not added, such as the inode of a missing file, gives an empty string.
    auto* value = findChild<QLabel*>(QString("value%1").arg(phraseNumber));
    return value ? value->text() : QString();
}

}  // namespace twinfold
