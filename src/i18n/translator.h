// SPDX-License-Identifier: MIT
// The phrase table: every visible text by number, with a built-in default and an optional
// text from a language file (".lng") for each number. Main thread only; no lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/phrase_ids.h"

namespace twinfold {

class TPhraseTable {
public:
    // textsSize: initial size of the text store in bytes; phraseCount: phrase numbers run
    // from 0 to phraseCount - 1. Slot 0 holds the empty text afterwards.
    TPhraseTable(int32_t textsSize, int32_t phraseCount);

    // The language-file text of the phrase if it has one, else its default text, else the
    // empty text (also for numbers out of range). Returned as a copy, so no later store can
    // invalidate it.
    std::string GetPhrase(int32_t number) const;
    std::string GetPhrase(TPhraseId id) const { return GetPhrase(PhraseNumber(id)); }

    // Stores a copy of text (up to its first zero byte) in a slot: 1 .. phraseCount - 1 hold
    // the defaults, phraseCount + n the language text of phrase n. Slots out of range are
    // ignored. After SetReplaceNbsp, "&nbsp;" in any case becomes a space.
    void SetPhrase(int32_t slot, const std::string& text);

    // Reads a language file into the language half. True when the file was opened and read
    // whole (even without any phrase line); false, with nothing stored, when it could not be.
    // The texts are stored as UTF-8: a file in an 8-bit set is decoded first
    // (language_file_text.h).
    bool LoadFromFile(const std::string& fileName);

    // Empties the language half and rebuilds the store from the empty text and the defaults.
    void RestoreDefaults();

    // Set by LoadDefaultPhrases before the first default text is stored; never reset.
    void SetReplaceNbsp() { replaceNbsp_ = true; }
    bool ReplacesNbsp() const { return replaceNbsp_; }

    int32_t SlotCount() const { return slotCount_; }
    int32_t TextsUsed() const { return textsUsed_; }
    int32_t TextsSize() const { return textsSize_; }

private:
    const char* TextAt(int32_t offset) const {
        return texts_.empty() ? "" : texts_.data() + offset;
    }
    void ParseLanguageText(std::string_view text);

    // One contiguous block of zero-terminated texts; slots hold offsets into it, so it may
    // move when it grows. Offset 0 is the empty text, so offset 0 in a slot means "empty".
    std::vector<char> texts_;
    bool replaceNbsp_ = false;
    int32_t textsUsed_ = 0;
    int32_t textsSize_ = 0;
    int32_t slotCount_ = 0;
    std::vector<int32_t> slots_;
    int32_t phraseCount_ = 0;
};

// The program's one phrase table (store of 9500 bytes, 3000 phrases), constructed during
// static initialisation, so it exists before main() and any window.
extern TPhraseTable Translator;

}  // namespace twinfold
