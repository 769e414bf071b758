// SPDX-License-Identifier: MIT
// The desktop shell of a freedesktop.org desktop: GIO for files, applications and addresses,
// the FileManager1 service of the session bus for the file manager's views.
#pragma once

#include <QDBusConnection>

#include "ui/desktop/desktop_shell.h"
#include "ui/desktop/file_manager_bus.h"

namespace twinfold {

class TFreedesktopShell : public TDesktopShell {
public:
    explicit TFreedesktopShell(QDBusConnection bus = QDBusConnection::sessionBus());

    TOpenOutcome OpenFile(const std::string& path) override;
    TOpenOutcome OpenFileWith(const std::string& applicationId, const std::string& path) override;
    std::vector<TApplicationEntry> ApplicationsFor(const std::string& path) override;
    TOpenOutcome OpenAddress(const QString& address) override;
    void ShowItemProperties(const std::string& path, QObject* context, TAnswered answered) override;
    void ShowItems(const std::string& path, QObject* context, TAnswered answered) override;

private:
    TFileManagerBus fileManager_;
};

}  // namespace twinfold
