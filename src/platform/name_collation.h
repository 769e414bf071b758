// SPDX-License-Identifier: MIT
// Name order of the user's locale with case ignored (ICU collator at secondary strength),
// used for the order of files in lists. Names are raw bytes, compared as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace twinfold {

// <0, 0 or >0 as a sorts before, equal to or after b. Invalid UTF-8 is compared as
// U+FFFD and never fails. Safe from any thread.
int CompareNames(std::string_view a, std::string_view b);

// A byte string whose memcmp order equals CompareNames order (for sorting many names).
std::string NameSortKey(std::string_view name);
// The same key appended to keys; returns its length.
size_t AppendNameSortKey(std::string_view name, std::string& keys);
// A cheaper key for a name of printable ASCII alone, appended to keys (as long as the name);
// false, and nothing appended, for any other name. These keys order such names as
// CompareNames does, but only among themselves: never compare them with NameSortKey's.
bool AppendSimpleNameSortKey(std::string_view name, std::string& keys);

}  // namespace twinfold
