// SPDX-License-Identifier: MIT
// The command-line tool's report by folder (--folders): the listed folders of a finished
// search, the most bytes with a copy outside first, as text, CSV or JSON.
#pragma once

#include <cstdio>
#include <string>

#include "engine/folder_figures.h"
#include "operations/group_list_writer.h"

namespace twinfold {

// The listed folders of report over tree; returns false when out refused the text.
bool WriteFolderReport(const TFolderTree& tree, const TFolderReport& report, std::FILE* out,
                       const char* lineEnd, TListFormat format);

}  // namespace twinfold
