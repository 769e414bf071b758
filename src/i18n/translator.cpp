// SPDX-License-Identifier: MIT
// The phrase table's text store, slot index and language-file parser.
#include "i18n/translator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "i18n/language_file_text.h"
#include "platform/descriptor.h"

namespace twinfold {

TClassTranslator Translator(9500, 3000);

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

TClassTranslator::TClassTranslator(int32_t textsSize, int32_t phraseCount)
    : FTexts(size_t(textsSize > 0 ? textsSize : 0), '\0'),
      FTextsUsed(0),
      FTextsSize(textsSize > 0 ? textsSize : 0),
      FSlotCount(phraseCount > 0 ? 2 * phraseCount : 0),
      FSlots(size_t(FSlotCount), 0),
      FPhraseCount(phraseCount > 0 ? phraseCount : 0) {
    SetPhrase(0, std::string());
}

std::string TClassTranslator::GetPhrase(int32_t number) const {
    if (number < 0 || number >= FPhraseCount) return std::string(TextAt(0));
    int32_t offset = FSlots[size_t(FPhraseCount + number)];
    if (offset == 0) offset = FSlots[size_t(number)];
    return std::string(TextAt(offset));
}

void TClassTranslator::SetPhrase(int32_t slot, const std::string& text) {
    if (slot < 0 || slot >= FSlotCount) return;
    std::string stored = text.substr(0, std::strlen(text.c_str()));
    if (FReplaceNbsp && !stored.empty()) stored = ReplaceNbsp(stored);
    const int64_t len = int64_t(stored.size());
    if (FTextsUsed + len + 1 > FTextsSize) {
        const int64_t newSize = FTextsSize + len + kGrowthStep;
        // Offsets are 32-bit; a store that cannot grow keeps the table as it is.
        if (newSize > std::numeric_limits<int32_t>::max()) return;
        try {
            FTexts.resize(size_t(newSize), '\0');
        } catch (const std::bad_alloc&) {
            return;
        }
        FTextsSize = int32_t(newSize);
    }
    std::memcpy(FTexts.data() + FTextsUsed, stored.data(), stored.size());
    FTexts[size_t(FTextsUsed + len)] = '\0';
    FSlots[size_t(slot)] = FTextsUsed;
    FTextsUsed = int32_t(FTextsUsed + len + 1);
}

void TClassTranslator::RestoreDefaults() {
    TClassTranslator fresh(FTextsSize, FPhraseCount);
    for (int32_t slot = 1; slot < FPhraseCount; ++slot) {
        if (FSlots[size_t(slot)] != 0) fresh.SetPhrase(slot, TextAt(FSlots[size_t(slot)]));
    }
    FTexts.swap(fresh.FTexts);
    FSlots.swap(fresh.FSlots);
    FTextsUsed = fresh.FTextsUsed;
    FTextsSize = fresh.FTextsSize;
}

bool TClassTranslator::LoadFromFile(const std::string& fileName) {
    // Non-blocking open, so that a FIFO named like a language file cannot hang the program;
    // only regular files are read.
    TDescriptor file(open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.Get() < 0) return false;
    struct stat info {};
    if (fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // Offsets into the store are 32-bit, so a larger file could never be stored whole.
    if (info.st_size < 0 || info.st_size > std::numeric_limits<int32_t>::max() - 10) {
        return false;
    }
    const size_t size = size_t(info.st_size);
    std::vector<char> buffer;
    try {
        buffer.assign(size + 10, '\0');
    } catch (const std::bad_alloc&) {
        return false;
    }
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(file.Get(), buffer.data() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    if (got != size) return false;
    const std::string text = LanguageTextAsUtf8(std::string_view(buffer.data(), size));
    buffer = {};
    ParseLanguageText(text);
    return true;
}

void TClassTranslator::ParseLanguageText(std::string_view buffer) {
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
            if (inText && phrase >= 0 && phrase < FPhraseCount) {
                ExpandLineBreaks(text);
                SetPhrase(FPhraseCount + phrase, text);
            }
            number = 0;
            text.clear();
            inText = false;
        }
    }
}

}  // namespace twinfold
