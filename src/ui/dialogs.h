// SPDX-License-Identifier: MIT
// Every modal question the main window asks (folder picker, message boxes) goes through
// this interface, so that tests can answer it with a script and drive the real window.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace twinfold {

enum class TMessageKind { Information, Warning, Question };
enum class TMessageAnswer { Ok, Yes, No };

class TDialogs {
public:
    virtual ~TDialogs() = default;

    // The chosen folder with a trailing "/", or empty when the user cancelled.
    virtual std::string BrowseForFolder(QWidget* owner, const QString& title,
                                        const std::string& initialFolder) = 0;

    // Information and Warning show OK; Question shows Yes and No with No as the default.
    virtual TMessageAnswer MessageBox(QWidget* owner, const QString& text, const QString& title,
                                      TMessageKind kind) = 0;
};

// The desktop's own dialogs.
class TDesktopDialogs : public TDialogs {
public:
    std::string BrowseForFolder(QWidget* owner, const QString& title,
                                const std::string& initialFolder) override;
    TMessageAnswer MessageBox(QWidget* owner, const QString& text, const QString& title,
                              TMessageKind kind) override;
};

}  // namespace twinfold
