// SPDX-License-Identifier: MIT
// One run of the command-line tool: the search to its end, its warnings, the groups and the
// summary, and the exit status that tells how it went.
#pragma once

#include <cstdio>
#include <string>

#include "cli/cli_options.h"
#include "engine/search_thread.h"

namespace twinfold {

// Exit statuses of twinfold-cli.
enum TCliExit : int {
    kCliDone = 0,
    kCliNoPlaceListed = 1,
    kCliWrongUsage = 2,
    kCliWriteFailed = 3,
    kCliSearchFailed = 4,  // the search ended on an error; no groups are written
    // Some folder could not be listed (or only in part) or some file could not be read: the
    // groups are written, but a copy among what was not read is missing from them.
    kCliIncomplete = 5,
};

// Makes the options' places absolute against currentFolder (the protected ones and the keep
// rules' place too), and the search's request from them.
TSearchRequest CliSearchRequest(TCliOptions& options, const std::string& currentFolder);

// Runs the search, made with that request, to its end on this thread, with a progress line
// on err when err is a terminal; then writes the warnings and the summary to err and the
// groups (or, with PrintMarked, the files the keep rules mark) to out.
int RunCliSearch(TSearchThread& search, const TCliOptions& options, std::FILE* out, std::FILE* err);

}  // namespace twinfold
