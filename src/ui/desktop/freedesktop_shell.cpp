// SPDX-License-Identifier: MIT
// The window's desktop shell on a Linux desktop.
#include "ui/desktop/freedesktop_shell.h"

#include "ui/desktop/desktop_applications.h"

namespace twinfold {

// Passes the window's requests on to two places. Files, applications and addresses go to the free
// functions of desktop_applications.h, whose results are returned unchanged. The two file manager
// views go to fileManager_, the only state kept here, which holds the bus connection given at
// construction.
TFreedesktopShell::TFreedesktopShell(QDBusConnection bus) : fileManager_(std::move(bus)) {}

TOpenOutcome TFreedesktopShell::OpenFile(const std::string& path) {
    return OpenWithDefaultApplication(path);
}

TOpenOutcome TFreedesktopShell::OpenFileWith(const std::string& applicationId,
                                             const std::string& path) {
    return OpenWithApplication(applicationId, path);
}

std::vector<TApplicationEntry> TFreedesktopShell::ApplicationsFor(const std::string& path) {
    return ApplicationsForFile(path);
}

TOpenOutcome TFreedesktopShell::OpenAddress(const QString& address) {
    return OpenAddressWithDefaultApplication(address);
}

// With no bus connection or no URI for the path, answered(false) runs before this returns.
// Otherwise the reply or the timeout runs it later, unless context is destroyed first.
void TFreedesktopShell::ShowItemProperties(const std::string& path, QObject* context,
                                           TAnswered answered) {
    fileManager_.Request("ShowItemProperties", path, context, std::move(answered));
}

void TFreedesktopShell::ShowItems(const std::string& path, QObject* context, TAnswered answered) {
    fileManager_.Request("ShowItems", path, context, std::move(answered));
}

}  // namespace twinfold
