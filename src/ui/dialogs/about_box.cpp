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

// Lays out a window-modal box of fixed pixel size once, then refreshes its texts each time it is
// shown. The constructor creates the labels, links and button and ends with FormShow, which
// showEvent calls again. Whether the build names a web site decides the links' captions and their
// hints. A click reaches OnLinkClick as a tag and leaves as a page number in the OpenWebPage
// signal, so the box itself opens nothing.
QFont BoxFont() {
    QFont font;
    font.setFamilies({"MS Sans Serif", "Liberation Sans", "DejaVu Sans"});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

// An empty address means the build names no site; FormShow and WebSiteCaption both choose their
// texts by this.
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

TAboutBox::TAboutBox(QWidget* mainWindow, const QString& helpPagePath) : QDialog(mainWindow) {
    setObjectName("frmAbout");
    // A fixed border and no border icons: OK (or Escape) closes the box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // There is no layout: every child is placed by pixel coordinates. The panel takes the upper
    // 137 pixels and leaves a strip of 40 for the button, which spans 145 to 170.
    setFixedSize(289, 177);
    setFont(BoxFont());
    setWindowModality(Qt::WindowModal);

    auto* frame = new QFrame(this);
    frame->setObjectName("Panel1");
    frame->setGeometry(0, 0, 289, 137);
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setLineWidth(1);

    iconLabel_ = new QLabel(frame);
    iconLabel_->setObjectName("BrandIcon");
    iconLabel_->setGeometry(37, 5, 32, 32);
    iconLabel_->setPixmap(ProgramIcon().pixmap(32, 32));
    // A label that shows only a pixmap has no text for a screen reader to speak, so the name is
    // given here.
    iconLabel_->setAccessibleName("Twinfold");

    titleLabel_ = new QLabel("Twinfold", frame);
    titleLabel_->setObjectName("Label1");
    titleLabel_->setGeometry(75, 8, 195, 23);
    QFont title;
    title.setFamilies({"Tahoma", "DejaVu Sans Condensed", "DejaVu Sans"});
    title.setPixelSize(19);
    title.setBold(true);
    title.setItalic(true);
    titleLabel_->setFont(title);
    QPalette maroon = titleLabel_->palette();
    maroon.setColor(QPalette::WindowText, QColor(128, 0, 0));
    titleLabel_->setPalette(maroon);

    // Copies the box's font, so it has to come after setFont above; the links' font is derived
    // from this one in turn.
    QFont bold = font();
    bold.setBold(true);
    versionLabel_ = new QLabel(frame);
    versionLabel_->setObjectName("Label2");
    versionLabel_->setFont(bold);
    versionLabel_->move(78, 40);

    makerLabel_ = new QLabel(QString::fromUtf8(MakerNotice), frame);
    makerLabel_->setObjectName("Label3");
    makerLabel_->setFont(bold);
    makerLabel_->move(30, 64);
    // The label must have its final width before the site link is placed from its right edge. It
    // starts at 30: a width of 100 ends at 129 and the link stays at 144, while a width of 150
    // ends at 179 and moves the link to 185.
    makerLabel_->adjustSize();

    QFont link = bold;
    link.setUnderline(true);
    webSiteLink_ = new TLinkLabel(1, QString(), frame);
    webSiteLink_->setObjectName("lblWebSite");
    helpPagePath_ = helpPagePath;
    supportLink_ = new TLinkLabel(2, QString(), frame);
    supportLink_->setObjectName("lblTechnicalSupport");
    contactLink_ = new TLinkLabel(3, QString(), frame);
    contactLink_->setObjectName("lblContactUs");
    // A long notice pushes the site's name to its right rather than under it.
    webSiteLink_->move(std::max(144, makerLabel_->geometry().right() + 6), 64);
    supportLink_->move(33, 90);
    contactLink_->move(33, 114);
    for (TLinkLabel* label : {webSiteLink_, supportLink_, contactLink_}) {
        label->setFont(link);
        connect(label, &TLinkLabel::Clicked, this, &TAboutBox::OnLinkClick);
    }

    okButton_ = new QPushButton("&OK", this);
    okButton_->setObjectName("btnOk");
    okButton_->setGeometry(105, 145, 80, 25);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    // Each call links one pair, so the order of the calls matters: they build the chain OK, web
    // site, support, contact.
    setTabOrder(okButton_, webSiteLink_);
    setTabOrder(webSiteLink_, supportLink_);
    setTabOrder(supportLink_, contactLink_);
    // Has to stay last, because it writes to the labels and the button and reads helpPagePath_,
    // all set above.
    FormShow();
}

// The texts are refreshed before the base class handles the event, so they follow the phrases and
// the help page as they are at this showing, not as they were at construction.
void TAboutBox::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

// May run any number of times: it only overwrites texts, hints and sizes, and adds no widgets or
// connections.
void TAboutBox::FormShow() {
    setWindowTitle(Phrase(TPhraseId::AboutTitle));
    versionLabel_->setText(Phrase(TPhraseId::VersionLabel) + ProgramVersion);
    webSiteLink_->setText(WebSiteCaption());
    supportLink_->setText(
        Phrase(HasWebSite() ? TPhraseId::TechnicalSupportLink : TPhraseId::HelpSupportLink));
    contactLink_->setText(
        Phrase(HasWebSite() ? TPhraseId::ContactLink : TPhraseId::HelpContactLink));
    okButton_->setText(Phrase(TPhraseId::AboutOk));
    // Each link's hint is what it opens: the web page, or the help page (as found now) and
    // its section.
    const QString address = QString::fromUtf8(WebSiteAddress);
    // Looked up again at each showing; the path given to the constructor serves only when nothing
    // is found.
    const std::string found = FindShippedFile(kHelpPage);
    const QString help = found.empty() ? helpPagePath_ : DisplayText(found);
    webSiteLink_->setToolTip(address.isEmpty() ? help : address);
    for (auto [label, number] : {std::pair{supportLink_, 20u}, {contactLink_, 24u}}) {
        // With no site, page 20 has an empty Address and the section "support", so the hint is the
        // help page followed by "#support". With a site it is the address followed by
        // "/tsupport.html".
        const TWebPage page = WebPage(number, address);
        label->setToolTip(page.Address.isEmpty() ? help + "#" + page.HelpSection : page.Address);
    }
    // Comes after all the texts are set: without a layout the labels would keep their former width
    // and cut off a longer caption.
    for (QLabel* label : {versionLabel_, static_cast<QLabel*>(webSiteLink_),
                          static_cast<QLabel*>(supportLink_), static_cast<QLabel*>(contactLink_)})
        label->adjustSize();
    // The box is reused, so a link focused at the last showing could otherwise still have the
    // focus; Enter and Space should meet OK first.
    okButton_->setFocus();
}

// Tags 1, 2 and 3 are those given to the links in the constructor. Support and contact must map to
// the numbers FormShow uses for their hints, 20 and 24, or a hint would name another page than the
// click asks for.
void TAboutBox::OnLinkClick(int tag) {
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
