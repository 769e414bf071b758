// SPDX-License-Identifier: MIT
// One file an operation on the results is asked to act on: where it is, what the search saw
// of it, and the text the deletion log writes behind its path.
#pragma once

#include <string>

#include "platform/file_identity.h"

namespace twinfold {

struct TFileRequest {
    std::string Path;  // full path: folder and name
    // Four blanks, the date text, two blanks, the size text, two blanks, the CRC text.
    std::string Info;
    // An unknown identity (all 0) is never acted on.
    TFileIdentity Identity;
};

}  // namespace twinfold
