// SPDX-License-Identifier: MIT
// The system's words for an error number, safe on any thread.
#pragma once

#include <string>

namespace twinfold {

std::string ErrorText(int error);

}  // namespace twinfold
