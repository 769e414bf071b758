// SPDX-License-Identifier: MIT
// Fuzzes the language-file parser: any file must load without touching the defaults, keep
// the store consistent, and leave only the defaults after RestoreDefaults.
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "fuzz_scratch.h"
#include "i18n/phrases.h"
#include "i18n/translator.h"

using namespace twinfold;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TPhraseTable reference = [] {
        TPhraseTable table(9500, 3000);
        LoadDefaultPhrases(table);
        return table;
    }();
    TPhraseTable table(9500, 3000);
    LoadDefaultPhrases(table);
    const std::string path = fuzzing::WriteInput("input.lng", data, size);
    if (!table.LoadFromFile(path)) abort();
    if (table.TextsUsed() > table.TextsSize()) abort();
    for (int32_t n : {INT32_MIN, -1, 3000, INT32_MAX}) {
        if (!table.GetPhrase(n).empty()) abort();
    }
    // A stray text in the default half would survive the rebuild and grow the store; a
    // changed default would differ from the reference.
    table.RestoreDefaults();
    if (table.TextsUsed() != reference.TextsUsed()) abort();
    for (const TDefaultPhrase& phrase : DefaultPhrases()) {
        if (table.GetPhrase(phrase.Number) != reference.GetPhrase(phrase.Number)) abort();
    }
    return 0;
}
