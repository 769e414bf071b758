// SPDX-License-Identifier: MIT
// The built-in English texts of every phrase number.
#pragma once

#include <cstdint>
#include <span>

#include "i18n/translator.h"

namespace twinfold {

struct TDefaultPhrase {
    int32_t Number;
    const char* Text;  // as written in the table: "&nbsp;" stands for a space
};

// The default phrases, in ascending order of number.
std::span<const TDefaultPhrase> DefaultPhrases();

// Switches "&nbsp;" replacement on and stores every default text in the table.
void LoadDefaultPhrases(TPhraseTable& translator);
// The same for the global Translator; run once at start-up before any language file.
void LoadDefaultPhrases();

}  // namespace twinfold
