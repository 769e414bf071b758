// SPDX-License-Identifier: MIT
// The phrase table's text store, slot index and language-file parser (reading a file:
// phrase_table_file.cpp).
#include "i18n/translator.h"

#include <cstring>
#include <limits>

namespace twinfold {

TPhraseTable Translator(9500, 3000);

namespace {

// Room the store grows by beyond the text that does not fit.
constexpr int64_t kGrowthStep = 6000;

bool IsNbspAt(const std::string& text, size_t pos) {
    static const char kMarker[] = "&nbsp;";
    if (text.size() - pos < sizeof(kMarker) - 1) return false;
    for (size_t i = 0; i < sizeof(kMarker) - 1; ++i) {
        char c = text[pos + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != kMarker[i]) return false;
    }
    return true;
}

std::string ReplaceNbsp(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        if (IsNbspAt(text, pos)) {
            result += ' ';
            pos += 6;
        } else {
            result += text[pos++];
        }
    }
    return result;
}

// A backslash with a lowercase n is the only way a language file writes a line break.
void ExpandLineBreaks(std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\\' && text[i + 1] == 'n') {
            text[i] = '\r';
            text[i + 1] = '\n';
            ++i;
        }
    }
}

}  // namespace

TPhraseTable::TPhraseTable(int32_t textsSize, int32_t phraseCount)
    : texts_(size_t(textsSize > 0 ? textsSize : 0), '\0'),
      textsUsed_(0),
      textsSize_(textsSize > 0 ? textsSize : 0),
      slotCount_(phraseCount > 0 ? 2 * phraseCount : 0),
      slots_(size_t(slotCount_), 0),
      phraseCount_(phraseCount > 0 ? phraseCount : 0) {
    SetPhrase(0, std::string());
}

std::string TPhraseTable::GetPhrase(int32_t number) const {
    if (number < 0 || number >= phraseCount_) return std::string(TextAt(0));
    int32_t offset = slots_[size_t(phraseCount_ + number)];
    if (offset == 0) offset = slots_[size_t(number)];
    return std::string(TextAt(offset));
}

void TPhraseTable::SetPhrase(int32_t slot, const std::string& text) {
    if (slot < 0 || slot >= slotCount_) return;
    std::string stored = text.substr(0, std::strlen(text.c_str()));
    if (replaceNbsp_ && !stored.empty()) stored = ReplaceNbsp(stored);
    const int64_t len = int64_t(stored.size());
    if (textsUsed_ + len + 1 > textsSize_) {
        const int64_t newSize = textsSize_ + len + kGrowthStep;
        // Offsets are 32-bit; a store that cannot grow keeps the table as it is.
        if (newSize > std::numeric_limits<int32_t>::max()) return;
        try {
            texts_.resize(size_t(newSize), '\0');
        } catch (const std::bad_alloc&) {
            return;
        }
        textsSize_ = int32_t(newSize);
    }
    std::memcpy(texts_.data() + textsUsed_, stored.data(), stored.size());
    texts_[size_t(textsUsed_ + len)] = '\0';
    slots_[size_t(slot)] = textsUsed_;
    textsUsed_ = int32_t(textsUsed_ + len + 1);
}

void TPhraseTable::RestoreDefaults() {
    TPhraseTable fresh(textsSize_, phraseCount_);
    for (int32_t slot = 1; slot < phraseCount_; ++slot) {
        if (slots_[size_t(slot)] != 0) fresh.SetPhrase(slot, TextAt(slots_[size_t(slot)]));
    }
    texts_.swap(fresh.texts_);
    slots_.swap(fresh.slots_);
    textsUsed_ = fresh.textsUsed_;
    textsSize_ = fresh.textsSize_;
}

void TPhraseTable::ParseLanguageText(std::string_view buffer) {
    const size_t size = buffer.size();
    uint32_t number = 0;  // 32-bit arithmetic that wraps around, as the format defines
    std::string text;
    bool inText = false;
    for (size_t i = 0; i < size; ++i) {
        const char c = buffer[i];
        const bool lineBreak = c == '\r' || c == '\n';
        if (!lineBreak) {
            if (inText) {
                text += c;
            } else if (c >= '0' && c <= '9') {
                number = number * 10u + uint32_t(c - '0');
            } else if (c == '=') {
                inText = true;
            }
        }
        if (lineBreak || i + 1 == size) {
            const int32_t phrase = int32_t(number);
            // Only the language half: a wrapped-around negative number must never reach
            // the defaults.
            if (inText && phrase >= 0 && phrase < phraseCount_) {
                ExpandLineBreaks(text);
                SetPhrase(phraseCount_ + phrase, text);
            }
            number = 0;
            text.clear();
            inText = false;
        }
    }
}

}  // namespace twinfold
