// SPDX-License-Identifier: MIT
// The hide of a modal dialog, seen by an application-wide event filter.
#include "ui/main_window/focus_after_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>

namespace twinfold {

TFocusAfterDialogs::TFocusAfterDialogs(QWidget* window, QWidget* list)
    : QObject(window), window_(window), list_(list) {
    qApp->installEventFilter(this);
}

bool TFocusAfterDialogs::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Hide || !watched->isWidgetType()) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (dialog == nullptr || !dialog->isWindow() || !dialog->isModal() || window_ == nullptr)
        return false;
    QWidget* owner = dialog->parentWidget();
    if (owner == nullptr || owner->window() != window_) return false;
    // After the dialog's own return: the command that opened it may open another.
    QTimer::singleShot(0, this, &TFocusAfterDialogs::GiveBack);
    return false;
}

void TFocusAfterDialogs::GiveBack() {
    if (list_ == nullptr || QApplication::activeModalWidget() != nullptr) return;
    if (list_->isVisible() && list_->isEnabled()) list_->setFocus(Qt::OtherFocusReason);
}

}  // namespace twinfold
