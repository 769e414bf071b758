// SPDX-License-Identifier: MIT
// The desktop's file manager through org.freedesktop.FileManager1 on the session bus: its
// properties window of a file, and the file shown selected in its folder.
#pragma once

#include <QDBusConnection>
#include <string>

#include "ui/desktop/desktop_shell.h"

namespace twinfold {

class TFileManagerBus {
public:
    // A connection that is not connected (no session bus) makes every request unanswered.
    explicit TFileManagerBus(QDBusConnection bus);

    // method is "ShowItemProperties" or "ShowItems". The call does not wait: answered runs
    // when the file manager replied, or with false on an error reply or after the timeout.
    void Request(const char* method, const std::string& path, QObject* context,
                 TDesktopShell::TAnswered answered);

    // How long a file manager that is being started may take to answer.
    static constexpr int kTimeoutMs = 8000;

private:
    QDBusConnection bus_;
};

}  // namespace twinfold
