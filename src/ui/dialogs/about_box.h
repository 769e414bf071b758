// SPDX-License-Identifier: MIT
// The about box: the program's icon, name and version, the maker's notice and three links.
// One instance lives with the main window and is shown modally on demand.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace twinfold {

class TLinkLabel;

class TfrmAbout : public QDialog {
    Q_OBJECT

public:
    // helpPagePath: where the help page is, for the links' hints when the build names no web
    // site (the links then open the help page) and the page is not found when the box shows.
    explicit TfrmAbout(QWidget* mainWindow, const QString& helpPagePath = {});

    TLinkLabel* SupportLink() const { return lblTechnicalSupport; }
    TLinkLabel* ContactLink() const { return lblContactUs; }

Q_SIGNALS:
    // The web page of a link: 21 the home page, 20 support, 24 contact.
    void OpenWebPage(uint32_t number);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void lblWebSiteClick(int tag);

    QLabel* BrandIcon = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    TLinkLabel* lblWebSite = nullptr;
    TLinkLabel* lblTechnicalSupport = nullptr;
    TLinkLabel* lblContactUs = nullptr;
    QPushButton* btnOk = nullptr;
    QString FHelpPagePath;
};

}  // namespace twinfold
