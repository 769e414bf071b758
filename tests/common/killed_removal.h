// SPDX-License-Identifier: MIT
// A removal run in a child process that is killed at some moment, and what it left: for tests
// that check nothing is lost whenever a run ends without warning.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "common/temp_tree.h"
#include "operations/checked_removal.h"
#include "operations/operation_worker.h"
#include "platform/file_identity.h"

namespace twinfold::testing {

// Starts a child that removes (or trashes) what the requests name, with the program's
// deletion log in program, and exits; -1 when it cannot fork.
pid_t RemoveInChild(const std::string& program, const std::vector<TFileRequest>& requests,
                    TOperation kind = TOperation::Delete);
// The same for the files, each with its identity as recorded before.
pid_t RemoveInChild(const std::string& program, const std::vector<std::string>& files,
                    const std::vector<TFileIdentity>& identities);

// Waits until the run's first line is in the deletion log in program (at most 20 s, looking
// every poll), then after more, and kills the child and waits for it.
void KillOnceLogged(pid_t child, const std::string& program, std::chrono::microseconds poll,
                    std::chrono::microseconds after);

// The paths the deletion log in program lists, each line without its line end.
std::set<std::string> LoggedPaths(const std::string& program);

// Files spread over folders f0/, f1/, ... below the tree, perFolder in each; the content of
// each file is its index in Files.
struct TFilesInFolders {
    std::vector<std::string> Files, Folders;
    std::vector<TFileIdentity> Identities;
};
TFilesInFolders WriteFilesInFolders(const TTempTree& tree, int folders, int perFolder);

}  // namespace twinfold::testing
