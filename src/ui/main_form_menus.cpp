// SPDX-License-Identifier: MIT
// The main menu and the file-mask presets.
#include <QAction>
#include <QLineEdit>
#include <QMenuBar>

#include "ui/keypad_shortcuts.h"
#include "ui/main_form.h"
#include "ui/menu_tags.h"
#include "ui/pictures.h"

namespace twinfold {

namespace {

// Builds the main window's menu bar once and turns the file-mask presets into text for the mask
// box. CreateMenus makes each menu with AddMenu and fills it with AddItem, stores the pointers in
// the form's members and connects the triggered signals to the form's handlers. A preset's tag is
// its index in this table, which mnuImageFilesClick uses to pick the mask, so the order here and
// the order of the tagged actions must change together. A mask is one string with its patterns
// parted by semicolons.
const char* const kPresetMasks[] = {
    "*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.pcx",
    "*.vob;*.avi;*.mpg;*.mov;*.wmv;*.3gp;*.mpeg;*.wmmp;*.vro;*.trp;*.swf;*.rm;*.asf",
    "*.aa3;*.iff;*.mp3;*.mpa;*.omf;*.ra;*.wav;*.wma",
    "*.doc;*.dot;*.rtf;*.wps;*.mcw;*.docx;*.adt;*.xls;*.xlsx",
    "*.zip;*.rar;*.arj;*.tar.gz;*.zipx",
    "*.*",
};

}  // namespace

// The menu creates the action and is its parent, so the action is deleted with the menu. The
// object name is set apart from the caption, so a lookup by name does not depend on the text
// shown.
QAction* TMainForm::AddItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(name);
    return item;
}

// A null parent means a top-level menu, which goes to the menu bar and belongs to the window;
// otherwise it becomes a submenu of parent. Adding a menu does not hand over its ownership in Qt,
// so the constructor's parent argument is what gets it deleted.
QMenu* TMainForm::AddMenu(QMenu* parent, const char* name, const QString& caption) {
    QMenu* menu = new TShortcutMenu(caption, parent ? static_cast<QWidget*>(parent) : this);
    menu->setObjectName(name);
    if (parent)
        parent->addMenu(menu);
    else
        menuBar()->addMenu(menu);
    return menu;
}

// The order of the calls is the order on screen, separators included. A submenu's parent must
// exist before it, as mnuParameters does before mnuFileMask.
void TMainForm::CreateMenus() {
    mnuFile = AddMenu(nullptr, "mnuFile", "File");
    mnuProperties = AddItem(mnuFile, "mnuProperties", "Properties..");
    mnuView = AddItem(mnuFile, "mnuView", "View");
    mnuView->setVisible(false);
    mnuLaunch = AddItem(mnuFile, "mnuLaunch", "Launch..");
    connect(mnuProperties, &QAction::triggered, this, &TMainForm::mnuPropertiesClick);
    connect(mnuLaunch, &QAction::triggered, this, &TMainForm::mnuLaunchClick);
    mnuFile->addSeparator();
    mnuExit = AddItem(mnuFile, "mnuExit", "Exit");
    connect(mnuExit, &QAction::triggered, this, &TMainForm::mnuExitClick);

    mnuParameters = AddMenu(nullptr, "mnuParameters", "Parameters");
    mnuFileMask = AddMenu(mnuParameters, "mnuFileMask", "File mask");
    mnuImageFiles = AddItem(mnuFileMask, "mnuImageFiles", "Image files");
    mnuVideoFiles = AddItem(mnuFileMask, "mnuVideoFiles", "Video files");
    mnuMusicalFiles = AddItem(mnuFileMask, "mnuMusicalFiles", "Musical files");
    mnuDocuments = AddItem(mnuFileMask, "mnuDocuments", "Documents");
    mnuCompressedFiles = AddItem(mnuFileMask, "mnuCompressedFiles", "Compressed files");
    mnuAnyFiles = AddItem(mnuFileMask, "mnuAnyFiles", "Any files");
    int tag = 0;
    // Tags follow the order of this list: mnuImageFiles gets 0, mnuMusicalFiles gets 2 and so the
    // "*.aa3;*.iff;..." mask, mnuAnyFiles gets 5 and "*.*".
    for (QAction* preset : {mnuImageFiles, mnuVideoFiles, mnuMusicalFiles, mnuDocuments,
                            mnuCompressedFiles, mnuAnyFiles}) {
        SetTag(preset, tag++);
        // The signal does not tell which action sent it, so the lambda hands it on. The pointer is
        // captured by value because the loop variable is gone by the time the user clicks.
        connect(preset, &QAction::triggered, this, [this, preset] { mnuImageFilesClick(preset); });
    }
    mnuSpecifyFolder = AddItem(mnuParameters, "mnuSpecifyFolder", "Add new place for search in..");
    connect(mnuSpecifyFolder, &QAction::triggered, this, &TMainForm::mnuSpecifyFolderClick);
    mnuLanguages = AddMenu(mnuParameters, "mnuLanguages", "Languages");
    English1 = AddItem(mnuLanguages, "English1", "English");
    // Tag 0 stands for the built-in English; files of the Languages menu count from 1, their paths
    // being found at tag - 1.
    SetTag(English1, 0);
    connect(English1, &QAction::triggered, this, [this] { English1Click(English1); });

    mnuOperations = AddMenu(nullptr, "mnuOperations", "Operations");
    mnuStartSearch = AddItem(mnuOperations, "mnuStartSearch", "Start search");
    mnuStartSearch->setIcon(StartSearchImage());
    connect(mnuStartSearch, &QAction::triggered, this, &TMainForm::btnStartSearchClick);
    mnuDeleteFiles = AddItem(mnuOperations, "mnuDeleteFiles", "Delete files");
    mnuDeleteFiles->setIcon(DeleteFilesImage());
    connect(mnuDeleteFiles, &QAction::triggered, this, &TMainForm::btnDeleteFilesClick);
    mnuMoveToTrash = AddItem(mnuOperations, "mnuMoveToTrash", "Move files to trash");
    // The icon comes from the desktop's theme; where the theme has none, the item shows just its
    // text.
    mnuMoveToTrash->setIcon(QIcon::fromTheme("user-trash"));
    connect(mnuMoveToTrash, &QAction::triggered, this, &TMainForm::mnuMoveToTrashClick);
    mnuSaveToList = AddItem(mnuOperations, "mnuSaveToList", "Save to list..");
    mnuSaveToList->setIcon(SaveToListImage());
    connect(mnuSaveToList, &QAction::triggered, this, &TMainForm::btnSaveToListClick);
    mnuOperations->addSeparator();
    // Enabled by a completed search that could not read some folders.
    mnuSkippedFolders = AddItem(mnuOperations, "mnuSkippedFolders", "Show skipped folders...");
    // Starts disabled because no search has run yet; the handler also returns at once on an empty
    // list.
    mnuSkippedFolders->setEnabled(false);
    connect(mnuSkippedFolders, &QAction::triggered, this, &TMainForm::mnuSkippedFoldersClick);

    mnuMark = AddMenu(nullptr, "mnuMark", "Mark");
    mnuSelectAll = AddItem(mnuMark, "mnuSelectAll", "Select all files");
    mnuUnselectAll = AddItem(mnuMark, "mnuUnselectAll", "Unselect all files");
    mnuInvertSelection = AddItem(mnuMark, "mnuInvertSelection", "Invert selection");
    mnuSelectDuplicates1 = AddItem(mnuMark, "mnuSelectDuplicates1", "Select duplicates only");
    mnuSelectDuplicates2 =
        AddItem(mnuMark, "mnuSelectDuplicates2", "Select duplicates with the same name");
    connect(mnuSelectAll, &QAction::triggered, this, &TMainForm::mnuSelectAllClick);
    connect(mnuUnselectAll, &QAction::triggered, this, &TMainForm::mnuUnselectAllClick);
    connect(mnuInvertSelection, &QAction::triggered, this, &TMainForm::mnuInvertSelectionClick);
    // This handler and the next start from the marks already set and only add to them, so files
    // marked earlier stay marked.
    connect(mnuSelectDuplicates1, &QAction::triggered, this, &TMainForm::mnuSelectDuplicates1Click);
    connect(mnuSelectDuplicates2, &QAction::triggered, this, &TMainForm::mnuSelectDuplicates2Click);

    mnuHelp = AddMenu(nullptr, "mnuHelp", "Help");
    mnuContents = AddItem(mnuHelp, "mnuContents", "Contents");
    // F1 works wherever the focus is in the window, edit boxes and lists included.
    mnuContents->setShortcut(QKeySequence(Qt::Key_F1));
    mnuContents->setShortcutContext(Qt::WindowShortcut);
    mnuHomePage = AddItem(mnuHelp, "mnuHomePage", "Korvane home page");
    mnuFeedback = AddItem(mnuHelp, "mnuFeedback", "Feedback and Technical support");
    mnuHelp->addSeparator();
    mnuAbout = AddItem(mnuHelp, "mnuAbout", "About");
    connect(mnuContents, &QAction::triggered, this, &TMainForm::mnuContentsClick);
    connect(mnuHomePage, &QAction::triggered, this, &TMainForm::mnuHomePageClick);
    connect(mnuFeedback, &QAction::triggered, this, &TMainForm::mnuFeedbackClick);
    connect(mnuAbout, &QAction::triggered, this, &TMainForm::mnuAboutClick);
}

// Serves the six presets, told apart by the sender's tag. The chosen mask replaces the whole text
// of the box and is not added to it.
void TMainForm::mnuImageFilesClick(QAction* sender) {
    int tag = Tag(sender);
    // With six masks the tags 0 to 5 pass; -1 or 6 leaves the box as it was.
    if (tag < 0 || tag >= int(std::size(kPresetMasks))) return;
    edFileMask->setText(kPresetMasks[tag]);
}

}  // namespace twinfold
