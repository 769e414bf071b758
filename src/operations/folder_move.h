// SPDX-License-Identifier: MIT
// Moving marked files below a chosen folder, with the folders between the searched place they
// were found in and the file, so that files of one name from different folders keep apart.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "operations/checked_removal.h"
#include "operations/file_action.h"
#include "platform/descriptor.h"

namespace twinfold {

// One thread. Within a file system a file moves by rename; across file systems it is copied
// to a private name in the target folder, synced, compared byte for byte with the original,
// given its name, and only then is the original removed, with the removal's checks. A name
// already present in the target gets a numbered suffix ("name (2).ext"): nothing there is
// ever replaced. A target folder inside a searched place is refused (the next search would
// find the files again), and so is every file when the target cannot be opened. The target's
// folders are made as needed and opened without following links.
class TFolderMove final : public TFileAction {
public:
    // target ends with "/"; places are the searched places.
    TFolderMove(std::string target, const std::vector<std::string>& places,
                TCheckedRemoval& removal);
    TFolderMove(const TFolderMove&) = delete;
    TFolderMove& operator=(const TFolderMove&) = delete;

    // Moves the compared file at fullPath. beforeRemoval runs with the path it went to once
    // the file is there (moved, or copied and compared) and before the original goes; when it
    // returns false (the log line could not be written), the file is put back (the copy
    // goes) and the result is LogNotWritten.
    TRemovalResult Move(const std::string& fullPath, const TFileIdentity& identity,
                        const std::function<bool(const std::string& movedTo)>& beforeRemoval);

    // As a run's action: Move, with the file's log line.
    TRemovalResult Act(const TFileRequest& request, TActionContext& context) override;

    // Why no file can go below target (ending with "/"): it lies inside one of places (by
    // their real paths, whatever links lead there), or it cannot be opened; None, with the
    // folder opened, when files can go there.
    static TRemovalResult CheckTargetFolder(const std::string& target,
                                            const std::vector<std::string>& places,
                                            TDescriptor& opened);

    // "name (2).ext" for number 2, the name itself for 1; cut to fit a name.
    static std::string NumberedName(const std::string& name, int number);

    // For tests: runs once a copy across file systems is complete under its private name.
    void SetAfterCopyForTesting(std::function<void()> hook) { afterCopy_ = std::move(hook); }

private:
    std::function<void()> afterCopy_;
    // The target folder for a file found in folder, made where missing; false with result.
    bool OpenTargetFolder(const std::string& folder, TRemovalResult& result);
    bool CheckTarget(TRemovalResult& result);
    TRemovalResult MoveWithin(const TCheckedName& marked, const TFileIdentity& identity,
                              const std::function<bool(const std::string&)>& beforeRemoval,
                              bool& otherDevice);
    TRemovalResult CopyAcross(const std::string& fullPath, const TCheckedName& marked,
                              const TFileIdentity& identity,
                              const std::function<bool(const std::string&)>& beforeRemoval);

    std::string target_;
    std::vector<std::string> places_;  // each ending with "/"
    TCheckedRemoval& removal_;
    bool targetChecked_ = false;
    TRemovalResult targetProblem_;
    TDescriptor targetRoot_;
    std::string folderPath_;  // the target folder open in folder_, ending with "/"
    TDescriptor folder_;
    uint64_t folderDevice_ = 0;
};

}  // namespace twinfold
