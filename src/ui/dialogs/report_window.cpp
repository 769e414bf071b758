// SPDX-License-Identifier: MIT
// Layout, texts and showing of the report window.
#include "ui/dialogs/report_window.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/translator.h"
#include "ui/common/anchored_panel.h"
#include "ui/common/display_text.h"

namespace twinfold {

namespace {

// The button row's fixed positions are measured against this width, and the window opens at it.
constexpr int kClientWidth = 643;
constexpr int kClientHeight = 331;

// Sized in pixels like the fixed heights and positions below, so the text keeps its proportion to
// them whatever the screen's resolution.
QFont TahomaOfHeight(int pixels) {
    QFont font = TahomaFont();
    font.setPixelSize(pixels);
    return font;
}

}  // namespace

TReportWindow::TReportWindow(QWidget* owner) : QDialog(owner) {
    setObjectName("frmInformation");
    setModal(false);
    setSizeGripEnabled(true);
    setFont(TahomaOfHeight(11));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    headingLabel_ = new QLabel(this);
    headingLabel_->setObjectName("pnlLabel");
    headingLabel_->setFixedHeight(33);
    headingLabel_->setAlignment(Qt::AlignCenter);
    headingLabel_->setTextFormat(Qt::PlainText);
    headingLabel_->setFont(TahomaOfHeight(19));

    reportText_ = new QPlainTextEdit(this);
    reportText_->setObjectName("mmInfo");
    reportText_->setReadOnly(true);

    buttonsPanel_ = new TAnchoredPanel(kClientWidth, this);
    buttonsPanel_->setObjectName("pnlButtons");
    buttonsPanel_->setFixedHeight(32);
    okButton_ = new QPushButton("&Ok", buttonsPanel_);
    okButton_->setObjectName("btnOK");
    // The right edge falls at 560 + 75 = 635, which leaves 8 of the 643 pixels free.
    okButton_->setGeometry(560, 4, 75, 25);
    buttonsPanel_->AnchorRight(okButton_);
    connect(okButton_, &QPushButton::clicked, this, &TReportWindow::OnOk);

    stack->addWidget(headingLabel_);
    // Only the text has a stretch factor, so it takes all the height the two fixed rows leave: 331
    // - 33 - 32 = 266 at first.
    stack->addWidget(reportText_, 1);
    stack->addWidget(buttonsPanel_);
    resize(kClientWidth, kClientHeight);
}

// The phrase is stored before anything is shown, because FormShow reads it from the field. The new
// text replaces the previous report, and an empty list leaves the box empty.
void TReportWindow::ShowReport(TPhraseId headingPhrase, const std::vector<std::string>& lines) {
    headingPhrase_ = headingPhrase;
    QStringList text;
    text.reserve(qsizetype(lines.size()));
    for (const std::string& line : lines) text << DisplayText(line);
    reportText_->setPlainText(text.join('\n'));
    // Calling show() on a visible window sends no show event, so showEvent would not refresh the
    // texts here.
    if (isVisible()) FormShow();  // the heading of this report, in the current language
    show();
    raise();
    activateWindow();
}

QString TReportWindow::Heading() const { return headingLabel_->text(); }

QString TReportWindow::Lines() const { return reportText_->toPlainText(); }

// Closing only hides the window, so the next ShowReport can use it again.
void TReportWindow::OnOk() { close(); }

void TReportWindow::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

// The heading stays empty until this first runs. The accessible name is copied from the label, so
// it has to follow the label's new text.
void TReportWindow::FormShow() {
    setWindowTitle(Phrase(TPhraseId::InformationTitle));
    headingLabel_->setText(Phrase(headingPhrase_));
    reportText_->setAccessibleName(headingLabel_->text());
    okButton_->setText(Phrase(TPhraseId::ReportOk));
}

}  // namespace twinfold
