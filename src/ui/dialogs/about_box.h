// SPDX-License-Identifier: MIT
// The about box: the program's icon, name and version, the maker's notice and three links.
// One instance lives with the main window and is shown modally on demand.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace twinfold {

class TLinkLabel;

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    // helpPagePath: where the help page is, for the links' hints when the build names no web
    // site (the links then open the help page) and the page is not found when the box shows.
    explicit TAboutBox(QWidget* mainWindow, const QString& helpPagePath = {});

    TLinkLabel* SupportLink() const { return supportLink_; }
    TLinkLabel* ContactLink() const { return contactLink_; }

Q_SIGNALS:
    // The web page of a link: 21 the home page, 20 support, 24 contact.
    void OpenWebPage(uint32_t number);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void OnLinkClick(int tag);

    QLabel* iconLabel_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* versionLabel_ = nullptr;
    QLabel* makerLabel_ = nullptr;
    TLinkLabel* webSiteLink_ = nullptr;
    TLinkLabel* supportLink_ = nullptr;
    TLinkLabel* contactLink_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QString helpPagePath_;
};

}  // namespace twinfold
