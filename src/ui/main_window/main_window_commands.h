// SPDX-License-Identifier: MIT
// Every command of the main window's menus, once: its object name (how the code and the tests
// find its action), caption phrase, short-cut, handler and when it is enabled; and the menus
// as lists of command names. The menus, their texts after a language switch and the names
// assistive technology reads are all made from these tables.
//
// To add a command: a line in MainWindowCommands(), its name in a menu of MainWindowMenus(),
// and its handler on TMainWindow.
#pragma once

#include <QIcon>
#include <QKeySequence>
#include <span>
#include <string_view>
#include <vector>

#include "i18n/phrase_ids.h"

class QAction;

namespace twinfold {

class TMainWindow;

struct TCommand {
    const char* Name;
    TPhraseId Caption;
    // The handler; sender is the command's action (commands that share a handler tell
    // themselves apart by Tag).
    void (*Run)(TMainWindow& form, QAction& sender);
    QKeySequence Shortcut = {};
    // A short-cut on the keypad, which Qt's short-cut map cannot tell (keypad_shortcuts.h).
    bool OnKeypad = false;
    // Null: always enabled. Asked again whenever the window's state changes
    // (TMainWindow::UpdateCommands).
    bool (*EnabledWhen)(const TMainWindow& form) = nullptr;
    QIcon (*Icon)() = nullptr;
    int Tag = -1;  // the action's tag, for a shared handler; -1: none
    bool Hidden = false;
    // Non-null: a check item, checked when this says so (asked with EnabledWhen).
    bool (*CheckedWhen)(const TMainWindow& form) = nullptr;
    // Non-null: the caption, made of more than the one phrase Caption (which it starts with).
    QString (*CaptionText)() = nullptr;
    // A second short-cut on the main keyboard, for a command whose first one is on the keypad
    // (which laptops lack). Menus show the first.
    QKeySequence AlternateShortcut = {};
    // The short-cuts work only while the results list has the focus (Delete there is not the
    // Delete of the mask box or the places panel).
    bool InResultsList = false;
};

// A menu: its object name, title and entries, each a command's name, "-" for a separator or
// the name of another menu of the table (a submenu). Entries the program finds at run time
// (the language files) are added by the code that owns them.
enum class TMenuKind {
    MenuBar,
    Submenu,  // an entry of another menu
    Popup,    // shown by the code at a place of its choice; it shows no title
};

struct TMenuDefinition {
    const char* Name;
    TPhraseId Title;
    std::vector<const char*> Entries;
    TMenuKind Kind;
};

std::span<const TCommand> MainWindowCommands();
std::span<const TMenuDefinition> MainWindowMenus();
// Null when no command has that name.
const TCommand* FindCommand(std::string_view name);
const TMenuDefinition* FindMenu(std::string_view name);

}  // namespace twinfold
