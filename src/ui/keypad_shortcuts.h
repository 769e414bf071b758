// SPDX-License-Identifier: MIT
// Short-cuts on keypad keys (Num *, Ctrl+Num -). Qt's short-cut map drops the keypad
// modifier of X11 key events, so such short-cuts are matched here from the key presses.
#pragma once

#include <QObject>
#include <vector>

class QAction;
class QWidget;

namespace twinfold {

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
    QWidget* FWindow;
    std::vector<QAction*> FActions;
};

}  // namespace twinfold
