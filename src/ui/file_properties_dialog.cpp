// SPDX-License-Identifier: MIT
// Layout and texts of the properties window.
#include "ui/file_properties_dialog.h"

#include <sys/sysmacros.h>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/translator.h"
#include "support/functions.h"
#include "ui/display_text.h"
#include "ui/shell_helpers.h"

namespace twinfold {

namespace {

// Builds a file's properties window from numbered phrases. These numbers do two jobs: Phrase turns
// them into label texts, and the rows use them in the object names of their values. The
// constructor fills the window once, and ValueOf later finds a value by the same number: kSize
// names its label "value106", so ValueOf(106) returns the size shown. Changing a number therefore
// changes both the text and the lookup.
enum TPhraseNumber {
    kCaption = 103,
    kName = 104,
    kFolder = 105,
    kSize = 106,
    kBytes = 107,
    kType = 108,
    kModified = 109,
    kStatusChanged = 110,
    kOwner = 111,
    kGroup = 112,
    kPermissions = 113,
    kLinks = 114,
    kDevice = 115,
    kInode = 116,
    kGone = 117,
    kClose = 118,
};

// An id without a known name is shown alone: 1000 gives "1000", while "root" with 0 gives "root
// (0)".
QString Named(const std::string& name, unsigned id) {
    return name.empty() ? QString::number(id) : QString("%1 (%2)").arg(DisplayText(name)).arg(id);
}

}  // namespace

TfrmProperties::TfrmProperties(const TFileProperties& file, QWidget* parent) : QDialog(parent) {
    setObjectName("frmProperties");
    // The window frees itself on closing, so it must live on the heap and not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Phrase(kCaption) + DisplayText(file.Name));

    auto* stack = new QVBoxLayout(this);
    // For a missing file the notice stands above the rows, and the details below are left out
    // because there is nothing to read them from.
    if (!file.Exists) {
        auto* gone = new QLabel(Phrase(kGone), this);
        gone->setObjectName("lblGone");
        QFont bold = gone->font();
        bold.setBold(true);
        gone->setFont(bold);
        stack->addWidget(gone);
    }
    auto* rows = new QFormLayout;
    rows->setLabelAlignment(Qt::AlignRight);
    // Each row goes through here, which keeps the label's phrase and the value's object name on
    // one number.
    auto add = [this, rows](int phrase, const QString& value) {
        auto* shown = new QLabel(value, this);
        shown->setObjectName(QString("value%1").arg(phrase));
        // Keeps a name such as "<b>x" from being read as rich text.
        shown->setTextFormat(Qt::PlainText);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Long names and folders wrap instead of forcing the window wide.
        shown->setWordWrap(true);
        auto* label = new QLabel(Phrase(phrase), this);
        label->setBuddy(shown);
        rows->addRow(label, shown);
    };
    add(kName, DisplayText(file.Name));
    add(kFolder, DisplayText(file.Folder));
    if (file.Exists) {
        // Joins the grouped byte count, the phrase for bytes and, in brackets, the formatted size.
        add(kSize, QString::fromStdString(FormatGroupedNumber(uint64_t(file.Size))) +
                       Phrase(kBytes) + " (" + QString::fromStdString(FormatFileSize(file.Size)) +
                       ")");
        // Without a content type the description is left out too, and the row stays with an empty
        // value.
        add(kType, file.ContentType.empty() ? QString()
                                            : file.TypeDescription + " (" +
                                                  QString::fromStdString(file.ContentType) + ")");
        add(kModified, QString::fromStdString(LocalTimeText(file.Modified)));
        add(kStatusChanged, QString::fromStdString(LocalTimeText(file.StatusChanged)));
        add(kOwner, Named(file.OwnerName, file.Owner));
        add(kGroup, Named(file.GroupName, file.Group));
        add(kPermissions, QString::fromStdString(PermissionText(file.Mode)));
        add(kLinks, QString::number(file.Links));
        // Shows the device as major:minor, so major 259 and minor 2 read "259:2".
        add(kDevice, QString("%1:%2").arg(major(file.Device)).arg(minor(file.Device)));
        add(kInode, QString::number(file.Inode));
    }
    stack->addLayout(rows);

    auto* buttons = new QDialogButtonBox(this);
    // Clicking this button reaches QDialog::reject through the box's rejected signal, and that
    // also triggers the deletion on close.
    QPushButton* close = buttons->addButton(Phrase(kClose), QDialogButtonBox::RejectRole);
    close->setObjectName("btnClose");
    // Enter closes the window.
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    stack->addWidget(buttons);
    setMinimumWidth(420);
    adjustSize();
}

QString TfrmProperties::ValueOf(int phrase) const {
    // Searches the children by object name; a row left out for a missing file gives null, hence
    // the empty string.
    auto* value = findChild<QLabel*>(QString("value%1").arg(phrase));
    return value ? value->text() : QString();
}

}  // namespace twinfold
