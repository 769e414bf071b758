// SPDX-License-Identifier: MIT
// The program's own icon, built into the program in the sizes the desktop uses.
#pragma once

#include <QIcon>

namespace twinfold {

QIcon ProgramIcon();

}  // namespace twinfold
