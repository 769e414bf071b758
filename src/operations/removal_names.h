// SPDX-License-Identifier: MIT
// The names a removal gives a file for a moment: the private name a file is moved to before
// it is checked and removed, and the recovery name for a file that was not the one compared
// and whose own name was taken meanwhile. Both say that this program made them.
#pragma once

#include <sys/types.h>

#include <string>

namespace twinfold {

// Every private name starts with this; a file left under such a name was moved aside by a
// removal that did not end (the program was killed between the move and the removal).
inline constexpr const char* kPrivateNamePrefix = ".twinfold-removing-";

// A new private name: the prefix, 16 hexadecimal digits that differ from call to call and
// from run to run (a name that is taken all the same makes the caller ask for the next), "-"
// and the process ID, so that a later run can tell whether the process that made it is gone.
std::string NewPrivateName();
// The private name for a file moved aside from its name: NewPrivateName(), "-" and the name,
// so that the name can be given back whatever becomes of the process. Empty when the whole
// would not fit a name (NAME_MAX); such a file goes into a private folder of that name
// (NewPrivateName()) under its own name instead.
std::string PrivateNameFor(const std::string& name);
bool IsPrivateName(const char* name);

// What a private name says about itself.
struct TPrivateName {
    bool HasProcess = false;  // false: an older program's name, which carries no process ID
    pid_t Process = 0;
    std::string Original;  // the name the file had; empty when the name does not carry it
};
// False when the name is not a private name.
bool ParsePrivateName(const char* name, TPrivateName& parsed);

// "NAME.twinfold-recovered-XXXXXXXX": where the file stood, that it was put aside, and a
// random part; NAME is cut short (at a character boundary) so that the whole fits a name.
std::string RecoveryName(const std::string& name);

}  // namespace twinfold
