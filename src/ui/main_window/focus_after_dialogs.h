// SPDX-License-Identifier: MIT
// Gives the keyboard back to the results list when a modal dialog of the main window closes
// (a question, a message, a picker, the filters, the keep rules, the about box), whichever
// command opened it: a desktop's dialog leaves the focus where it was before, often a control
// that was only the way to the command.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace twinfold {

class TFocusAfterDialogs : public QObject {
    Q_OBJECT

public:
    // window: the main window whose dialogs count; list: what takes the focus back.
    TFocusAfterDialogs(QWidget* window, QWidget* list);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void GiveBack();

    QPointer<QWidget> window_;
    QPointer<QWidget> list_;
};

}  // namespace twinfold
