// SPDX-License-Identifier: MIT
// A folder P and its subfolder Q in every way a settings file or a command line may name
// them: directly, with doubled or dotted parts, through links and through bind mounts, for
// tests that a folder is one folder however it is written.
#pragma once

#include <string>
#include <vector>

#include "common/temp_tree.h"

namespace twinfold::testing {

// Makes below the tree P/Q and X, the links linkP (to P) and linkQ (to P/Q), and the empty
// folders bindP and bindQ that SpellingsOfPAndQ mounts on.
void MakeSpellingFolders(const TTempTree& tree);

struct TFolderSpellings {
    std::vector<std::string> OfP, OfQ;  // relative to the tree's root
    std::string Mounted;                // "" when the bind mounts were made, else why not
};

// Run in a child process (InChildProcess): gives it mounts of its own, binds P on bindP and
// P/Q on bindQ, and lists the spellings, those through the mounts only when they were made.
TFolderSpellings SpellingsOfPAndQ(const TTempTree& tree);

}  // namespace twinfold::testing
