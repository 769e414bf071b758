// SPDX-License-Identifier: MIT
// Replacing a marked copy by its group's kept copy, so that its path keeps working and its
// space is freed: by a hard link to the kept copy, or by a reflink (a copy of its own inode
// that shares the kept copy's blocks). The marked file is checked at its name as the removal
// checks it; the new file is made under a private name beside it and checked; the two names
// are then swapped in one step, and what came out is checked again before it goes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "operations/checked_removal.h"
#include "operations/file_action.h"
#include "operations/file_request.h"
#include "platform/descriptor.h"

namespace twinfold {

// One thread. The folders of the last marked file (through the removal) and of the last kept
// copy stay open between calls.
//
// The order of one replacement, and why:
//   1. the marked file is checked at its name (TCheckedRemoval::CheckName);
//   2. the kept copy is opened through its folder and checked (same file, size and time);
//   3. the new file is made under a private name B in the marked file's folder (linkat, or a
//      new file cloned with FICLONE that gets the marked file's owner, permissions,
//      extended attributes and times) and checked to be the kept copy (or its clone);
//   4. B and the marked file's name are swapped (renameat2 RENAME_EXCHANGE): the name now
//      shows the new file, B holds what stood at the name;
//   5. what B holds is checked to be the marked file; when it is another file (another
//      program renamed something there after step 1), the two are swapped back and the new
//      file goes; when it is the marked file, beforeReplacement runs (the log line) and B
//      is unlinked. When the line cannot be written, the names are swapped back and the new
//      file goes, as for another file (LogNotWritten).
// The name is never free: a kill at any step leaves it showing the marked file (up to step 4)
// or the new one (from step 4 on), with the same content, and at most one private name
// beside it. Nothing is renamed over a name, so no file that another program puts there can
// be lost. Where the file system cannot swap names, nothing is done.
class TLinkReplacement final : public TFileAction {
public:
    // kind: HardLink or Reflink.
    TLinkReplacement(TOperation kind, TCheckedRemoval& removal);
    TLinkReplacement(const TLinkReplacement&) = delete;
    TLinkReplacement& operator=(const TLinkReplacement&) = delete;

    // A hard link shows the kept copy's owner and permissions at the marked file's path; when
    // they differ, mayChangeOwner is asked, and the file stays unless it says yes. The kept
    // copy must still be the file its identity describes, status-change time included; a
    // link changes that time, so after a replacement, or one undone (for its log line, or
    // for a file another program put at the name), kept's identity holds the new one, and the
    // next file of its group is checked against that.
    TRemovalResult Replace(const std::string& fullPath, const TFileIdentity& identity,
                           TKeptCopy& kept, const std::function<bool()>& mayChangeOwner,
                           const std::function<bool()>& beforeReplacement = {});

    // As a run's action: the file replaced by the group's kept copy that the run found
    // unchanged (context.KeptCopy), which is noted as linked once a link changed it.
    TRemovalResult Act(const TFileRequest& request, TActionContext& context) override;

    // Whether the entry at fullPath is one of the copies' inode already (a hard link to it),
    // looked at in the folder the search walked (identity's): a folder swapped meanwhile for
    // a link to the kept copy's folder shows the kept copy itself at that path.
    static bool IsLinkTo(const std::string& fullPath, const TFileIdentity& identity,
                         const std::vector<TKeptCopy>& copies);

    // For tests: runs where another program could change the folder, once the new file is
    // ready under its private name, and once the names have been swapped.
    enum class TStep { Made, Swapped };
    void SetBetweenStepsForTesting(std::function<void(TStep)> hook) {
        betweenSteps_ = std::move(hook);
    }

private:
    std::function<void(TStep)> betweenSteps_;
    // The kept copy's folder, opened through its path and checked; false with result set.
    bool OpenKeptFolder(const TKeptCopy& kept, TRemovalResult& result);
    // Makes the new file under the private name aside in the marked file's folder; on
    // failure nothing is left there (System with EEXIST: the name is taken).
    TRemovalResult MakeHardLink(const TCheckedName& marked, const TKeptCopy& kept,
                                const char* keptName, const std::string& aside);
    TRemovalResult MakeReflink(const TCheckedName& marked, const TKeptCopy& kept,
                               const char* keptName, const std::string& aside);

    TOperation kind_;
    TCheckedRemoval& removal_;
    std::string keptFolderPath_;
    TDescriptor keptFolder_;
};

}  // namespace twinfold
