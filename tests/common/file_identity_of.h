// SPDX-License-Identifier: MIT
// What a search records of a file as it is now, for tests that make rows or deletion lists
// without a search.
#pragma once

#include <string>

#include "platform/file_identity.h"

namespace twinfold::testing {

// The file a final link leads to, and its folder; throws when either cannot be read.
TFileIdentity IdentityOf(const std::string& path);

}  // namespace twinfold::testing
