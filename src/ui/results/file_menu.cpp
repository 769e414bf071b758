// SPDX-License-Identifier: MIT
// Building the file's menu and reading the choice.
#include "ui/results/file_menu.h"

#include "i18n/translator.h"
#include "ui/common/display_text.h"

namespace twinfold {

// Each entry, when triggered, stores its command in choice_, and Choose reads that field after the
// menu has closed. The constructor builds the entries once, from the applications it is given. No
// command is carried out here: the caller gets the choice and acts on it.
QAction* TFileMenu::Add(QMenu* menu, const char* name, TPhraseId phrase, TFileCommand command) {
    QAction* item = menu->addAction(Phrase(phrase));
    item->setObjectName(name);
    connect(item, &QAction::triggered, this, [this, command] { choice_ = {command, {}}; });
    return item;
}

TFileMenu::TFileMenu(const std::vector<TApplicationEntry>& applications, QWidget* parent)
    : QMenu(parent) {
    setObjectName("FileMenu");
    // The default action, drawn in bold, is what Enter and a double click do.
    setDefaultAction(Add(this, "mnuOpen", TPhraseId::OpenCommand, TFileCommand::Open));

    QMenu* openWith = addMenu(Phrase(TPhraseId::OpenWithMenu));
    openWith->setObjectName("mnuOpenWith");
    for (const TApplicationEntry& application : applications) {
        QAction* item = openWith->addAction(application.Icon, application.Name);
        item->setObjectName(QString::fromStdString(application.Id));
        // The id is copied into the handler because the caller's list need not outlive the
        // constructor.
        connect(item, &QAction::triggered, this, [this, id = application.Id] {
            choice_ = {TFileCommand::OpenWith, id};
        });
    }
    openWith->setEnabled(!applications.empty());

    addSeparator();
    Add(this, "mnuShowInFolder", TPhraseId::ShowInFolderCommand, TFileCommand::ShowInFolder);
    Add(this, "mnuCopyPath", TPhraseId::CopyPathCommand, TFileCommand::CopyPath);
    addSeparator();
    Add(this, "mnuFileProperties", TPhraseId::FilePropertiesCommand, TFileCommand::Properties);
}

TFileMenuChoice TFileMenu::Choose(const QPoint& at) {
    // Cleared first, so a menu opened again and then dismissed returns None and not the earlier
    // choice.
    choice_ = {};
    exec(at);
    return choice_;
}

}  // namespace twinfold
