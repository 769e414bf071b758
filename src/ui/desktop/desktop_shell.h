// SPDX-License-Identifier: MIT
// Everything the window hands to the desktop: opening a file, a folder or a web address, the
// applications registered for a file's type, and the file manager's views of a file. The
// window owns one; tests replace it with a recorder or drive the real one (freedesktop_shell.h)
// against a session bus and XDG folders of their own. Main thread only.
#pragma once

#include <QIcon>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QObject;

namespace twinfold {

// An application that can open a file: its desktop entry's id, name and icon.
struct TApplicationEntry {
    std::string Id;
    QString Name;
    QIcon Icon;
    bool IsDefault = false;
};

// OwnApplication: the only application for the type is Twinfold itself (a folder, where the
// desktop was told to open folders with it), which would start a second window.
enum class TOpenResult { Opened, Gone, NoApplication, OwnApplication, Failed };

struct TOpenOutcome {
    TOpenResult Result = TOpenResult::Opened;
    QString Error;  // the system's text for Failed
    QString Type;   // the file's content type, when it was found
};

class TDesktopShell {
public:
    virtual ~TDesktopShell() = default;

    // Opens the file or folder (an absolute path, any bytes) in the default application for
    // its type, started in the path's folder. Nothing goes through a shell; a program file is
    // opened as its type says, never run. Twinfold's own desktop entry is passed over for the
    // next application registered for the type.
    virtual TOpenOutcome OpenFile(const std::string& path) = 0;
    // The same with a chosen application (an Id of ApplicationsFor).
    virtual TOpenOutcome OpenFileWith(const std::string& applicationId,
                                      const std::string& path) = 0;
    // The applications registered for the file's type, the default first; empty when the
    // file is gone or its type has none.
    virtual std::vector<TApplicationEntry> ApplicationsFor(const std::string& path) = 0;
    // A web or mail address in the desktop's default application for its scheme.
    virtual TOpenOutcome OpenAddress(const QString& address) = 0;

    // Ask the desktop's file manager to show the file's properties, or the file selected in
    // its folder. answered(false) when no file manager took the request (none on the bus, no
    // bus); it runs on the main thread, at once or later, and only while context lives.
    using TAnswered = std::function<void(bool answered)>;
    virtual void ShowItemProperties(const std::string& path, QObject* context,
                                    TAnswered answered) = 0;
    virtual void ShowItems(const std::string& path, QObject* context, TAnswered answered) = 0;
};

}  // namespace twinfold
