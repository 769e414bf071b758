// SPDX-License-Identifier: MIT
// The user's locale for one category, as an ICU locale name, read from the environment
// (LC_ALL, then LC_<category>, then LANG) so that it needs no generated system locales.
#pragma once

#include <string>

namespace twinfold {

enum class LocaleCategory { Collate, Time, Ctype };

// ICU's name for the C and POSIX locales.
inline constexpr const char* kPosixLocaleName = "en_US_POSIX";

// For example "de_DE" from "de_DE.UTF-8@euro"; "en_US_POSIX" for "C" or "POSIX";
// "" (ICU's root locale) when nothing is set.
std::string UserLocaleName(LocaleCategory category);

}  // namespace twinfold
