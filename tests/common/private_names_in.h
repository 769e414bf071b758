// SPDX-License-Identifier: MIT
// The files that moving, linking or removing left in a folder under a private name, for tests
// that check an operation left nothing behind.
#pragma once

#include <string>

namespace twinfold::testing {

// The entries of the folder under a private name (moved aside and not yet removed or put
// back); 0 when the folder cannot be read.
int PrivateNamesIn(const std::string& folder);

}  // namespace twinfold::testing
