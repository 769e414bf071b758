// SPDX-License-Identifier: MIT
// The file's menu of a result (right button on the results list), built from the desktop's
// data: Open, Open with (the applications registered for the file's type), Show in folder,
// Copy path, Properties.
#pragma once

#include <QMenu>
#include <functional>
#include <string>
#include <vector>

#include "i18n/phrase_ids.h"
#include "ui/desktop/desktop_shell.h"

namespace twinfold {

enum class TFileCommand { None, Open, OpenWith, ShowInFolder, CopyPath, Properties };

struct TFileMenuChoice {
    TFileCommand Command = TFileCommand::None;
    std::string ApplicationId;  // for OpenWith
};

// What the menu needs from its owner: the applications for a file, and the carrying out of a
// chosen command on the file (folder and name of the row).
struct TFileMenuHandlers {
    std::function<std::vector<TApplicationEntry>(const std::string& path)> ApplicationsFor;
    std::function<void(const TFileMenuChoice& choice, const std::string& folder,
                       const std::string& name)>
        Run;
};

class TFileMenu : public QMenu {
    Q_OBJECT

public:
    // Captions come from the current language.
    TFileMenu(const std::vector<TApplicationEntry>& applications, QWidget* parent);

    // Opens at the screen point and returns the choice once the menu has closed (None when
    // it was dismissed).
    TFileMenuChoice Choose(const QPoint& at);

private:
    QAction* Add(QMenu* menu, const char* name, TPhraseId phrase, TFileCommand command);

    TFileMenuChoice choice_;
};

}  // namespace twinfold
