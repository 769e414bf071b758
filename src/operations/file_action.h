// SPDX-License-Identifier: MIT
// What an operation does to one marked file that passed the run's checks, and what the run
// offers it for that; each operation's row names how its action is made (operation_kinds.h).
#pragma once

#include <cstdint>
#include <string>

#include "operations/checked_removal.h"
#include "operations/file_request.h"

namespace twinfold {

// A file's line in the deletion log: its path and information text, and when it went somewhere
// (the trash, its kept copy for a link, a move's target), the operation's log word and where.
inline std::string FileRecord(const TFileRequest& request, const char* logWord,
                              const std::string& to) {
    std::string record = request.Path + request.Info;
    if (!to.empty()) record += logWord + to;
    return record;
}

// What the run gives an action, on the run's thread.
class TActionContext {
public:
    virtual ~TActionContext() = default;

    // Writes the file's line to the deletion log (FileRecord, with the operation's log word
    // before to: where it went), or has the user's leave to go on without it; false: the
    // file must stay (LogNotWritten).
    virtual bool Logged(const TFileRequest& request, const std::string& to) = 0;
    // The copy of the group (a file's KeptGroup, 0 or more) that was found unchanged; a link
    // updates its identity.
    virtual TKeptCopy& KeptCopy(int32_t group) = 0;
    // A link to the group's kept copy was made, or undone after it changed the copy: the run
    // hands that copy back as it is now (TOperationResult::LinkedKeptCopies).
    virtual void NoteLinkedToKept(int32_t group) = 0;
    // Whether a file may show another owner or other permissions than before (asked of the
    // user once per run).
    virtual bool MayChangeOwner(const std::string& file, const std::string& kept) = 0;
    // The run's checked removal, which takes every file from its name.
    virtual TCheckedRemoval& Removal() = 0;
};

// One per run, made from the run's request (TOperationKind::MakeAction); used by one thread.
class TFileAction {
public:
    virtual ~TFileAction() = default;
    virtual TRemovalResult Act(const TFileRequest& request, TActionContext& context) = 0;
};

}  // namespace twinfold
