// SPDX-License-Identifier: MIT
// Short-cuts on keypad keys (Num *, Ctrl+Num -). Qt's short-cut map drops the keypad
// modifier of X11 key events, so such short-cuts are matched here from the key presses; and
// menus show them as "Ctrl+Num -" rather than Qt's "Ctrl+Num+-".
#pragma once

#include <QKeySequence>
#include <QMenu>
#include <QObject>
#include <QString>
#include <vector>

class QAction;
class QWidget;

namespace twinfold {

// The text of a short-cut as a menu shows it: a keypad key as "Num" and the key after a
// blank ("Num *", "Ctrl+Num -"); other short-cuts as Qt writes them.
QString ShortcutText(const QKeySequence& shortcut);

// A menu that shows its items' short-cuts by ShortcutText.
class TShortcutMenu : public QMenu {
    Q_OBJECT

public:
    using QMenu::QMenu;

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

class TKeypadShortcuts : public QObject {
    Q_OBJECT

public:
    // Watches the key presses of every widget of window (edit boxes keep their own keys).
    explicit TKeypadShortcuts(QWidget* window);

    // The action's short-cut must use the keypad modifier.
    void Add(QAction* action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    std::vector<QAction*> actions_;
};

}  // namespace twinfold
