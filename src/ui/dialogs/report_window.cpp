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

// Shows a heading and a list of lines in a window that is filled again for each report. ShowReport
// stores the heading phrase and the lines, then shows the window; showEvent calls FormShow, which
// looks up the texts. Looking them up at each showing, not in the constructor, lets a reused
// window follow a change of language.
constexpr int kClientWidth = 643;
constexpr int kClientHeight = 331;

// The size is in pixels, not points, to match the fixed pixel heights of the panels.
QFont TahomaOfHeight(int pixels) {
    QFont font = TahomaFont();
    font.setPixelSize(pixels);
    return font;
}

}  // namespace

TfrmInformation::TfrmInformation(QWidget* owner) : QDialog(owner) {
    setObjectName("frmInformation");
    setModal(false);
    setSizeGripEnabled(true);
    setFont(TahomaOfHeight(11));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    pnlLabel = new QLabel(this);
    pnlLabel->setObjectName("pnlLabel");
    pnlLabel->setFixedHeight(33);
    pnlLabel->setAlignment(Qt::AlignCenter);
    pnlLabel->setTextFormat(Qt::PlainText);
    pnlLabel->setFont(TahomaOfHeight(19));

    mmInfo = new QPlainTextEdit(this);
    mmInfo->setObjectName("mmInfo");
    mmInfo->setReadOnly(true);

    pnlButtons = new TAnchoredPanel(kClientWidth, this);
    pnlButtons->setObjectName("pnlButtons");
    pnlButtons->setFixedHeight(32);
    btnOK = new QPushButton("&Ok", pnlButtons);
    btnOK->setObjectName("btnOK");
    // Laid out for a panel kClientWidth wide: the right edge is at 560 + 75 = 635, 8 pixels short
    // of 643.
    btnOK->setGeometry(560, 4, 75, 25);
    pnlButtons->AnchorRight(btnOK);
    connect(btnOK, &QPushButton::clicked, this, &TfrmInformation::btnOKClick);

    stack->addWidget(pnlLabel);
    // Only the text stretches. At the starting height it gets 331 - 33 - 32 = 266 pixels.
    stack->addWidget(mmInfo, 1);
    stack->addWidget(pnlButtons);
    resize(kClientWidth, kClientHeight);
}

void TfrmInformation::ShowReport(TPhraseId headingPhrase, const std::vector<std::string>& lines) {
    // Must be set before show, because FormShow reads it while the window is being shown.
    FHeadingPhrase = headingPhrase;
    QStringList text;
    text.reserve(qsizetype(lines.size()));
    for (const std::string& line : lines) text << DisplayText(line);
    mmInfo->setPlainText(text.join('\n'));
    // A window already visible gets no new show event from show, so its texts are renewed here.
    if (isVisible()) FormShow();  // the heading of this report, in the current language
    show();
    raise();
    activateWindow();
}

QString TfrmInformation::Heading() const { return pnlLabel->text(); }

QString TfrmInformation::Lines() const { return mmInfo->toPlainText(); }

// Closing only hides the window, as it is not set to delete itself, so the next report can use it
// again.
void TfrmInformation::btnOKClick() { close(); }

void TfrmInformation::showEvent(QShowEvent* event) {
    // Renews the texts before the base class handles the event, so the window does not appear with
    // old ones.
    FormShow();
    QDialog::showEvent(event);
}

void TfrmInformation::FormShow() {
    setWindowTitle(Phrase(TPhraseId::InformationTitle));
    pnlLabel->setText(Phrase(FHeadingPhrase));
    // Gives screen readers the heading as the name of the text field; it has to follow the new
    // heading text.
    mmInfo->setAccessibleName(pnlLabel->text());
    btnOK->setText(Phrase(TPhraseId::ReportOk));
}

}  // namespace twinfold
