// SPDX-License-Identifier: MIT
// Fuzzes mask parsing and matching, and the name order, with arbitrary bytes: a mask text and
// a file name separated by the first zero byte.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/mask_filter.h"
#include "platform/name_collation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t zero = input.find('\0');
    const std::string_view mask = input.substr(0, zero);
    const std::string_view name = zero == std::string_view::npos ? input : input.substr(zero + 1);
    twinfold::TFileMask list;
    twinfold::ParseFileMask(mask, list);
    for (const twinfold::TPartFilterItem& item : list) {
        if (item.MaskLength <= 0 || item.UpperChars.size() != item.LowerChars.size())
            __builtin_trap();
    }
    twinfold::MatchesFileMask(name, list, true);
    // The order must be a consistent one: a name equals itself, and keys agree with it.
    if (twinfold::CompareNames(name, name) != 0) __builtin_trap();
    const int order = twinfold::CompareNames(mask, name);
    const int keyOrder = twinfold::NameSortKey(mask).compare(twinfold::NameSortKey(name));
    if ((order < 0) != (keyOrder < 0) || (order == 0) != (keyOrder == 0)) __builtin_trap();
    return 0;
}
