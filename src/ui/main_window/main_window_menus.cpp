// SPDX-License-Identifier: MIT
// The main menu, the places menu and the file-mask presets, built from the command and menu
// tables (main_window_commands.h).
#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <QShortcut>

#include "ui/common/display_text.h"
#include "ui/main_window/keypad_shortcuts.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/main_window_commands.h"
#include "ui/main_window/menu_tags.h"
#include "ui/places/places_panel.h"
#include "ui/results/results_view.h"

namespace twinfold {

namespace {

// By the presets' tags.
const char* const kPresetMasks[] = {
    "*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.pcx",
    "*.vob;*.avi;*.mpg;*.mov;*.wmv;*.3gp;*.mpeg;*.wmmp;*.vro;*.trp;*.swf;*.rm;*.asf",
    "*.aa3;*.iff;*.mp3;*.mpa;*.omf;*.ra;*.wav;*.wma",
    "*.doc;*.dot;*.rtf;*.wps;*.mcw;*.docx;*.adt;*.xls;*.xlsx",
    "*.zip;*.rar;*.arj;*.tar.gz;*.zipx",
    "*.*",
};

}  // namespace

QAction* TMainWindow::Command(const char* name) const {
    return findChild<QAction*>(QString::fromLatin1(name));
}

QMenu* TMainWindow::Menu(const char* name) const {
    return findChild<QMenu*>(QString::fromLatin1(name));
}

namespace {

QString CaptionOf(const TCommand& command) {
    return command.CaptionText ? command.CaptionText() : Phrase(command.Caption);
}

}  // namespace

QAction* TMainWindow::AddCommand(QMenu* menu, const TCommand& command) {
    QAction* item = menu->addAction(CaptionOf(command));
    item->setCheckable(command.CheckedWhen != nullptr);
    item->setObjectName(command.Name);
    if (command.Icon) item->setIcon(command.Icon());
    if (command.Tag >= 0) SetTag(item, command.Tag);
    item->setVisible(!command.Hidden);
    if (!command.Shortcut.isEmpty()) {
        QList<QKeySequence> shortcuts{command.Shortcut};
        if (!command.AlternateShortcut.isEmpty()) shortcuts << command.AlternateShortcut;
        item->setShortcuts(shortcuts);
        // Such a command's action is added to the list too, once the list exists
        // (AttachListShortcuts).
        item->setShortcutContext(command.InResultsList ? Qt::WidgetWithChildrenShortcut
                                                       : Qt::WindowShortcut);
        if (command.OnKeypad) keypadShortcuts_->Add(item);
    }
    const TCommand* entry = &command;
    connect(item, &QAction::triggered, this, [this, entry, item] {
        if (!ModalDialogOpen()) entry->Run(*this, *item);
    });
    return item;
}

QMenu* TMainWindow::AddMenu(const TMenuDefinition& definition, QMenu* parent) {
    QMenu* menu = nullptr;
    if (definition.Kind == TMenuKind::Popup) {
        menu = new QMenu(this);
    } else {
        menu = new TShortcutMenu(Phrase(definition.Title),
                                 parent ? static_cast<QWidget*>(parent) : this);
        if (parent)
            parent->addMenu(menu);
        else
            menuBar()->addMenu(menu);
    }
    menu->setObjectName(definition.Name);
    for (const char* entry : definition.Entries) {
        if (std::string_view(entry) == "-") {
            menu->addSeparator();
        } else if (const TCommand* command = FindCommand(entry)) {
            AddCommand(menu, *command);
        } else if (const TMenuDefinition* submenu = FindMenu(entry)) {
            AddMenu(*submenu, menu);
        }
    }
    return menu;
}

void TMainWindow::CreateMenus() {
    keypadShortcuts_ = new TKeypadShortcuts(this);
    for (const TMenuDefinition& definition : MainWindowMenus())
        if (definition.Kind != TMenuKind::Submenu) AddMenu(definition, nullptr);
    placesMenu_ = Menu("pmCategories");
    // The menu held the pointer; the row under it now may be another.
    connect(placesMenu_, &QMenu::aboutToHide, placesPanel_, &TPlacesPanel::RecheckHover,
            Qt::QueuedConnection);
    // The place's own state (whether it is protected) is shown each time its menu opens.
    connect(placesMenu_, &QMenu::aboutToShow, this, &TMainWindow::UpdateCommands);
    // Whether files are marked, for the plan's entries, is not followed as the marks change.
    for (const char* name : {"mnuOperations", "mnuShowPlan"})
        if (QMenu* menu = Menu(name))
            connect(menu, &QMenu::aboutToShow, this, &TMainWindow::UpdateCommands);
    // The language menu's first entry is the built-in English; its name is not translated.
    QAction* english = Menu("mnuLanguages")->addAction("&English");
    english->setObjectName("English1");
    SetTag(english, 0);
    connect(english, &QAction::triggered, this, [this, english] {
        if (!ModalDialogOpen()) OnLanguageChosen(english);
    });
    // F10 opens the menu bar's first menu, as in other desktop programs; the arrow keys go on
    // from there.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] {
        if (!menuBar()->actions().isEmpty()) menuBar()->setActiveAction(menuBar()->actions()[0]);
    });
    UpdateCommands();
}

void TMainWindow::AttachListShortcuts() {
    for (const TCommand& command : MainWindowCommands())
        if (command.InResultsList)
            if (QAction* item = Command(command.Name)) resultsView_->addAction(item);
}

void TMainWindow::ApplyCommandTexts() {
    for (const TCommand& command : MainWindowCommands())
        if (QAction* item = Command(command.Name)) item->setText(CaptionOf(command));
    for (const TMenuDefinition& definition : MainWindowMenus())
        if (definition.Kind != TMenuKind::Popup)
            if (QMenu* menu = Menu(definition.Name)) menu->setTitle(Phrase(definition.Title));
}

void TMainWindow::UpdateCommands() {
    for (const TCommand& command : MainWindowCommands()) {
        if (!command.EnabledWhen && !command.CheckedWhen) continue;
        QAction* item = Command(command.Name);
        if (item == nullptr) continue;
        if (command.EnabledWhen) item->setEnabled(command.EnabledWhen(*this));
        if (command.CheckedWhen) item->setChecked(command.CheckedWhen(*this));
    }
    ShowMenuPlaceProtection();
}

void TMainWindow::OnMaskPreset(QAction* sender) {
    int tag = Tag(sender);
    if (tag < 0 || tag >= int(std::size(kPresetMasks))) return;
    fileMaskEdit_->setText(kPresetMasks[tag]);
}

}  // namespace twinfold
