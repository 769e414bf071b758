// SPDX-License-Identifier: MIT
// The help window: the help page shipped with the program (Twinfold.html), shown inside the
// program, so that no browser is needed. Links to the web go to the desktop. A main window of
// its own, so that the desktop and assistive technology see it as a window with its title.
#pragma once

#include <QMainWindow>
#include <functional>
#include <string>

class QTextBrowser;

namespace twinfold {

// The help page's file name, looked for among the shipped files.
inline constexpr char kHelpPage[] = "Twinfold.html";

class THelpWindow : public QMainWindow {
    Q_OBJECT

public:
    // openAddress receives the links that leave the page (http, https, mailto).
    explicit THelpWindow(std::function<void(const QUrl&)> openAddress);

    // Loads the page (unless it is the one shown), scrolls to the section (an anchor name, or
    // empty for the top) and shows the window. False, with the system's reason, when the page
    // cannot be read.
    bool ShowPage(const std::string& path, const QString& section, QString& error);
    // After a language switch: the new title, and the page of that language (path) in place
    // of the one shown, at its top; the page shown stays when the new one cannot be read.
    void SwitchLanguage(const std::string& path);

    QTextBrowser* Browser() const { return browser_; }
    const std::string& PagePath() const { return pagePath_; }

private:
    bool LoadPage(const std::string& path, QString& error);
    void ApplyTitle();
    void LinkClicked(const QUrl& link);
    void ScrollTo(const QString& section);

    QTextBrowser* browser_;
    std::function<void(const QUrl&)> openAddress_;
    std::string pagePath_;
};

// Reads a whole file that must be a regular file; never waits on a FIFO or a device.
bool ReadRegularFile(const std::string& path, std::string& content, int& error);

}  // namespace twinfold
