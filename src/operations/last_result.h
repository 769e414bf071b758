// SPDX-License-Identifier: MIT
// The last result: every search that ends writes its groups as a result file, the window
// writes it again with the marks when it closes, and offers it at the next start.
#pragma once

#include <string>
#include <vector>

#include "engine/result_rows.h"
#include "operations/group_list_writer.h"

namespace twinfold {

inline constexpr const char* kLastResultName = "last-result.json";

// The program's folder when it keeps its files there (KeepsFilesInProgramFolder), otherwise
// $XDG_STATE_HOME/Twinfold/ ($HOME/.local/state/Twinfold/ when that is unset or relative).
std::string LastResultPath();

// Writes the rows (groups by their Group, marks as they are) with the search's record as a
// result file, whole or not at all: into a new private file beside path (mode 0600: the paths
// are the user's own business), flushed to the disk, then renamed over path. The folders to
// it are made. False with the reason in error; path is then as it was.
bool WriteResultFile(const std::string& path, const std::vector<TResultRow>& rows,
                     const TSearchRecord& search, std::string& error);

}  // namespace twinfold
