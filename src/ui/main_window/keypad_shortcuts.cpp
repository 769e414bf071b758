// SPDX-License-Identifier: MIT
// Triggers an action when a key press of its window equals its keypad short-cut.
#include "ui/main_window/keypad_shortcuts.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyleOptionMenuItem>

namespace twinfold {

QString ShortcutText(const QKeySequence& shortcut) {
    QString text = shortcut.toString(QKeySequence::NativeText);
    // The empty test comes first, since an empty sequence has no element 0 to read.
    if (shortcut.isEmpty() || !(shortcut[0].keyboardModifiers() & Qt::KeypadModifier)) return text;
    // Qt joins the keypad marker to the key with "+", which reads like a plus key.
    const QString keypad = QCoreApplication::translate("QShortcut", "Num");
    // The marker is looked up in Qt's own translation context, so it matches in other languages
    // too: "Ctrl+Num+-" becomes "Ctrl+Num -".
    return text.replace(keypad + '+', keypad + ' ');
}

void TShortcutMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    const qsizetype tab = option->text.indexOf('\t');
    // The base class puts the short-cut after a tab; without one there is nothing to replace.
    if (tab < 0 || action->shortcut().isEmpty()) return;
    option->text = option->text.left(tab + 1) + ShortcutText(action->shortcut());
}

TKeypadShortcuts::TKeypadShortcuts(QWidget* window) : QObject(window), window_(window) {
    // Key presses go to the focused child, so a filter on the window alone would miss them.
    qApp->installEventFilter(this);
}

void TKeypadShortcuts::Add(QAction* action) { actions_.push_back(action); }

bool TKeypadShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != window_ || qobject_cast<QLineEdit*>(widget) != nullptr) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!(key->modifiers() & Qt::KeypadModifier)) return false;
    for (QAction* action : actions_) {
        // Key and modifiers must both match: Num - does not trigger Ctrl+Num -. The first match in
        // order of adding wins.
        if (action->shortcut().isEmpty() || action->shortcut()[0] != key->keyCombination())
            continue;
        if (action->isEnabled()) action->trigger();
        // The press is consumed even when the action is disabled, so the focused widget does not
        // act on it.
        return true;
    }
    return false;
}

}  // namespace twinfold
