// SPDX-License-Identifier: MIT
// The names a removal gives a file for a moment: the private name a file is moved to before
// it is checked and removed, and the recovery name for a file that was not the one compared
// and whose own name was taken meanwhile. Both say that this program made them.
#pragma once

#include <string>

namespace twinfold {

// Every private name starts with this; a file left under such a name was moved aside by a
// removal that did not end (the program was killed between the move and the removal).
inline constexpr const char* kPrivateNamePrefix = ".twinfold-removing-";

// A new private name: the prefix and 16 hexadecimal digits that differ from call to call and
// from run to run (a name that is taken all the same makes the caller ask for the next).
std::string NewPrivateName();
bool IsPrivateName(const char* name);

// "NAME.twinfold-recovered-XXXXXXXX": where the file stood, that it was put aside, and a
// random part; NAME is cut short (at a character boundary) so that the whole fits a name.
std::string RecoveryName(const std::string& name);

}  // namespace twinfold
