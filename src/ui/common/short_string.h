// SPDX-License-Identifier: MIT
// The first 255 characters of a phrase, as the status and message compositions use some of
// them (a string whose length is held in one byte).
#pragma once

#include <string>

namespace twinfold {

// Counts UTF-8 characters, so that no character is cut in half.
std::string ShortString(const std::string& text);

}  // namespace twinfold
