// SPDX-License-Identifier: MIT
// The ICU functions of the name order, of the masks' case mapping and of plural forms, from the ICU
// libraries loaded when they are first needed: loading and relocating libicui18n and libicuuc takes
// about 2 ms, as long as the whole run of the command-line tool over an empty folder, which
// needs neither. A program that links ICU itself (the window) finds them loaded already.
#pragma once

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/upluralrules.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

namespace twinfold {

struct TIcuFunctions {
    decltype(&ucol_open) OpenCollator;
    decltype(&ucol_setStrength) SetStrength;
    decltype(&ucol_getAttribute) GetAttribute;
    decltype(&ucol_strcoll) Collate;
    decltype(&ucol_getSortKey) GetSortKey;
    decltype(&ucol_getTailoredSet) GetTailoredSet;
    decltype(&ucol_openElements) OpenElements;
    decltype(&ucol_next) NextElement;
    decltype(&ucol_closeElements) CloseElements;
    decltype(&ucol_primaryOrder) PrimaryOrder;
    decltype(&uset_close) CloseSet;
    decltype(&uset_getItemCount) SetItemCount;
    decltype(&uset_getItem) SetItem;
    decltype(&u_strFromUTF8WithSub) FromUtf8;
    decltype(&u_toupper) ToUpper;
    decltype(&u_tolower) ToLower;
    decltype(&uplrules_open) OpenPluralRules;
    decltype(&uplrules_select) SelectPlural;
    decltype(&uplrules_close) ClosePluralRules;
};

// Loaded on the first call, from any thread; throws std::runtime_error when the libraries or
// one of the functions cannot be had.
const TIcuFunctions& Icu();

}  // namespace twinfold
