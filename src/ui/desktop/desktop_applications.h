// SPDX-License-Identifier: MIT
// Opening files and addresses with the desktop's applications, found through GIO from the
// shared MIME database and the desktop entries (XDG_DATA_HOME, XDG_DATA_DIRS, mimeapps.list).
// The path's bytes go to GIO unchanged; no shell is involved.
#pragma once

#include <string>
#include <vector>

#include "ui/desktop/desktop_shell.h"

namespace twinfold {

// Twinfold's own desktop entry, which the default application must not be: opening a folder
// with it would start a second Twinfold.
inline constexpr char kOwnDesktopEntry[] = "Twinfold.desktop";

// The file: URI of an absolute path; every byte is kept (percent-encoded where needed).
QString FileUri(const std::string& path);

// The content type of the file from the shared MIME database, empty when it cannot be told;
// outcome says Gone when the path names nothing any more, Failed (with the reason) otherwise.
std::string ContentTypeOf(const std::string& path, TOpenOutcome& outcome);
// A readable name of a content type ("plain text document"), or the type itself.
QString ContentTypeDescription(const std::string& type);

TOpenOutcome OpenWithDefaultApplication(const std::string& path);
TOpenOutcome OpenWithApplication(const std::string& applicationId, const std::string& path);
std::vector<TApplicationEntry> ApplicationsForFile(const std::string& path);
TOpenOutcome OpenAddressWithDefaultApplication(const QString& address);

}  // namespace twinfold
