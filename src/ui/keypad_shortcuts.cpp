// SPDX-License-Identifier: MIT
// Triggers an action when a key press of its window equals its keypad short-cut.
#include "ui/keypad_shortcuts.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace twinfold {

// Watches the whole application's events, since key presses go to the focused widget and not to
// the window. A keypad press inside FWindow triggers the first added action whose short-cut equals
// it.
TKeypadShortcuts::TKeypadShortcuts(QWidget* window) : QObject(window), FWindow(window) {
    qApp->installEventFilter(this);
}

void TKeypadShortcuts::Add(QAction* action) { FActions.push_back(action); }

bool TKeypadShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Line edits keep their keypad keys for typing.
    if (widget->window() != FWindow || qobject_cast<QLineEdit*>(widget) != nullptr) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!(key->modifiers() & Qt::KeypadModifier)) return false;
    for (QAction* action : FActions) {
        if (action->shortcut().isEmpty() || action->shortcut()[0] != key->keyCombination())
            continue;
        // A disabled action still uses up the key, so the focused widget does not get it.
        if (action->isEnabled()) action->trigger();
        return true;
    }
    return false;
}

}  // namespace twinfold
