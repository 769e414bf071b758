// SPDX-License-Identifier: MIT
// Layout, texts and links of the about box.
#include "ui/dialogs/about_box.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "i18n/translator.h"
#include "platform/program_folder.h"
#include "ui/common/build_settings.h"
#include "ui/common/display_text.h"
#include "ui/common/program_icon.h"
#include "ui/desktop/shell_helpers.h"
#include "ui/dialogs/help_window.h"
#include "ui/dialogs/link_label.h"

namespace twinfold {

namespace {

QFont BoxFont() {
    QFont font;
    font.setFamilies({"MS Sans Serif", "Liberation Sans", "DejaVu Sans"});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

bool HasWebSite() { return WebSiteAddress[0] != '\0'; }

// The first link's caption: the site's name, else its host; without a site the links open
// the help page, and say so.
QString WebSiteCaption() {
    if (!HasWebSite()) return Phrase(TPhraseId::HelpWindowTitle);
    if (WebSiteName[0] != '\0') return QString::fromUtf8(WebSiteName);
    const QString address = QString::fromUtf8(WebSiteAddress);
    const qsizetype scheme = address.indexOf("://");
    return scheme < 0 ? address : address.mid(scheme + 3);
}

}  // namespace

TfrmAbout::TfrmAbout(QWidget* mainWindow, const QString& helpPagePath) : QDialog(mainWindow) {
    setObjectName("frmAbout");
    // A fixed border and no border icons: OK (or Escape) closes the box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(289, 177);
    setFont(BoxFont());
    setWindowModality(Qt::WindowModal);

    auto* Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(0, 0, 289, 137);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);

    BrandIcon = new QLabel(Panel1);
    BrandIcon->setObjectName("BrandIcon");
    BrandIcon->setGeometry(37, 5, 32, 32);
    BrandIcon->setPixmap(ProgramIcon().pixmap(32, 32));
    BrandIcon->setAccessibleName("Twinfold");

    Label1 = new QLabel("Twinfold", Panel1);
    Label1->setObjectName("Label1");
    Label1->setGeometry(75, 8, 195, 23);
    QFont title;
    title.setFamilies({"Tahoma", "DejaVu Sans Condensed", "DejaVu Sans"});
    title.setPixelSize(19);
    title.setBold(true);
    title.setItalic(true);
    Label1->setFont(title);
    QPalette maroon = Label1->palette();
    maroon.setColor(QPalette::WindowText, QColor(128, 0, 0));
    Label1->setPalette(maroon);

    QFont bold = font();
    bold.setBold(true);
    Label2 = new QLabel(Panel1);
    Label2->setObjectName("Label2");
    Label2->setFont(bold);
    Label2->move(78, 40);

    Label3 = new QLabel(QString::fromUtf8(MakerNotice), Panel1);
    Label3->setObjectName("Label3");
    Label3->setFont(bold);
    Label3->move(30, 64);
    Label3->adjustSize();

    QFont link = bold;
    link.setUnderline(true);
    lblWebSite = new TLinkLabel(1, QString(), Panel1);
    lblWebSite->setObjectName("lblWebSite");
    FHelpPagePath = helpPagePath;
    lblTechnicalSupport = new TLinkLabel(2, QString(), Panel1);
    lblTechnicalSupport->setObjectName("lblTechnicalSupport");
    lblContactUs = new TLinkLabel(3, QString(), Panel1);
    lblContactUs->setObjectName("lblContactUs");
    // A long notice pushes the site's name to its right rather than under it.
    lblWebSite->move(std::max(144, Label3->geometry().right() + 6), 64);
    lblTechnicalSupport->move(33, 90);
    lblContactUs->move(33, 114);
    for (TLinkLabel* label : {lblWebSite, lblTechnicalSupport, lblContactUs}) {
        label->setFont(link);
        connect(label, &TLinkLabel::Clicked, this, &TfrmAbout::lblWebSiteClick);
    }

    btnOk = new QPushButton("&OK", this);
    btnOk->setObjectName("btnOk");
    btnOk->setGeometry(105, 145, 80, 25);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    setTabOrder(btnOk, lblWebSite);
    setTabOrder(lblWebSite, lblTechnicalSupport);
    setTabOrder(lblTechnicalSupport, lblContactUs);
    FormShow();
}

void TfrmAbout::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void TfrmAbout::FormShow() {
    setWindowTitle(Phrase(TPhraseId::AboutTitle));
    Label2->setText(Phrase(TPhraseId::VersionLabel) + ProgramVersion);
    lblWebSite->setText(WebSiteCaption());
    lblTechnicalSupport->setText(
        Phrase(HasWebSite() ? TPhraseId::TechnicalSupportLink : TPhraseId::HelpSupportLink));
    lblContactUs->setText(
        Phrase(HasWebSite() ? TPhraseId::ContactLink : TPhraseId::HelpContactLink));
    btnOk->setText(Phrase(TPhraseId::AboutOk));
    // Each link's hint is what it opens: the web page, or the help page (as found now) and
    // its section.
    const QString address = QString::fromUtf8(WebSiteAddress);
    const std::string found = FindShippedFile(kHelpPage);
    const QString help = found.empty() ? FHelpPagePath : DisplayText(found);
    lblWebSite->setToolTip(address.isEmpty() ? help : address);
    for (auto [label, number] : {std::pair{lblTechnicalSupport, 20u}, {lblContactUs, 24u}}) {
        const TWebPage page = WebPage(number, address);
        label->setToolTip(page.Address.isEmpty() ? help + "#" + page.HelpSection : page.Address);
    }
    for (QLabel* label :
         {Label2, static_cast<QLabel*>(lblWebSite), static_cast<QLabel*>(lblTechnicalSupport),
          static_cast<QLabel*>(lblContactUs)})
        label->adjustSize();
    btnOk->setFocus();
}

void TfrmAbout::lblWebSiteClick(int tag) {
    switch (tag) {
        case 1:
            Q_EMIT OpenWebPage(21);
            break;
        case 2:
            Q_EMIT OpenWebPage(20);
            break;
        case 3:
            Q_EMIT OpenWebPage(24);
            break;
        default:
            break;
    }
}

}  // namespace twinfold
