// SPDX-License-Identifier: MIT
// Writing the list of marked files: one line per entry, each ended by CR LF, the bytes as
// they are (no conversion, no byte-order mark).
#pragma once

#include <string>
#include <vector>

namespace twinfold {

// Writes the lines to a new file beside the target and renames it over the target, so a
// failed save never leaves the old list emptied; an existing file is replaced without a
// question, a link is followed to the file it names; a read-only file (no write permission
// bit), a folder and anything but a regular file are refused. On failure returns false with
// the reason in error.
bool SaveListText(const std::string& fileName, const std::string& content, std::string& error);
// The lines, each ended by CR LF.
bool SaveListFile(const std::string& fileName, const std::vector<std::string>& lines,
                  std::string& error);

}  // namespace twinfold
