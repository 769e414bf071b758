// SPDX-License-Identifier: MIT
// Asynchronous calls of the FileManager1 interface, so that a slow or absent file manager
// never holds the window up.
#include "ui/desktop/file_manager_bus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include "ui/desktop/desktop_applications.h"

namespace twinfold {

namespace {
const char kService[] = "org.freedesktop.FileManager1";
const char kObject[] = "/org/freedesktop/FileManager1";
const char kInterface[] = "org.freedesktop.FileManager1";
}  // namespace

TFileManagerBus::TFileManagerBus(QDBusConnection bus) : bus_(std::move(bus)) {}

void TFileManagerBus::Request(const char* method, const std::string& path, QObject* context,
                              TDesktopShell::TAnswered answered) {
    const QString uri = FileUri(path);
    if (!bus_.isConnected() || uri.isEmpty()) {
        answered(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kObject, kInterface, method);
    // The second argument is a startup-notification id, which the window does not have.
    call << QStringList{uri} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, answered = std::move(answered)] {
                         watcher->deleteLater();
                         answered(!watcher->isError());
                     });
}

}  // namespace twinfold
