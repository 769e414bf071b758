// SPDX-License-Identifier: MIT
// Each queued worker call posts one event that drains the main-thread queue.
#include "ui/main_window/main_thread_wakeup.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/thread.h"

namespace twinfold {

void InstallMainThreadWakeup() {
    SetMainThreadWakeup([] {
        QMetaObject::invokeMethod(
            qApp, [] { CheckSynchronize(); }, Qt::QueuedConnection);
    });
}

}  // namespace twinfold
