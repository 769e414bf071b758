// SPDX-License-Identifier: MIT
// One file an operation on the results is asked to act on: where it is, what the search saw
// of it, the text the deletion log writes behind its path, and the copies of its group that
// are to stay.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_identity.h"

namespace twinfold {

struct TFileRequest {
    std::string Path;  // full path: folder and name
    // Four blanks, the date text, two blanks, the size text, two blanks, the CRC text.
    std::string Info;
    // An unknown identity (all 0) is never acted on.
    TFileIdentity Identity;
    // The file's group in the removal's table of kept copies (TOperationRequest::KeptCopies),
    // or -1 for a group that is to go whole (the user was asked).
    int32_t KeptGroup = -1;
    // A symbolic link's row: removing the link leaves the file it names, so it frees nothing.
    bool IsLink = false;
    // Read from a result file (TResultRow::FromFile): compared byte for byte with its group's
    // kept copy before anything is done to it.
    bool CompareWithKept = false;

    int64_t FreedBytes() const { return IsLink ? 0 : Identity.Size; }
};

// A copy that stays: where it is and what the search saw of it.
struct TKeptCopy {
    std::string Path;
    TFileIdentity Identity;
};

}  // namespace twinfold
