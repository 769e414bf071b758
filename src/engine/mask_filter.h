// SPDX-License-Identifier: MIT
// File mask filter: a mask text such as "*.txt;*.doc" parsed into elements, and whether a file
// name matches them. "*" is any run of characters, "?" exactly one character (a UTF-8 code
// point; an invalid byte counts as one), letters match without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace twinfold {

struct TPartFilterItem {
    std::string UpperMask;   // the trimmed element in upper case (UTF-8)
    std::string LowerMask;   // the same in lower case
    int32_t MaskLength = 0;  // in characters (code points); always > 0

    // The two forms as characters, for matching: code points, and an invalid byte b as
    // kInvalidByteBase + b so that it only fits the same byte.
    std::u32string UpperChars;
    std::u32string LowerChars;
};

inline constexpr char32_t kInvalidByteBase = 0x110000;

// Elements in the order of the mask text. Owns its elements.
using TFileMask = std::vector<TPartFilterItem>;

// Appends one element for every part between ";" that is not blank after trimming.
void ParseFileMask(std::string_view maskText, TFileMask& list);

// Whether name (without folder) matches one element.
bool MatchMaskItem(std::string_view name, const TPartFilterItem& item);

// Whether name matches any element; emptyResult when the list has none.
bool MatchesFileMask(std::string_view name, const TFileMask& list, bool emptyResult);

// Releases every element and empties the list.
void FreeFilterList(TFileMask& list);

// Splits UTF-8 bytes into characters as the matcher counts them.
std::u32string DecodeMaskChars(std::string_view text);

}  // namespace twinfold
