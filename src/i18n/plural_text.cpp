// SPDX-License-Identifier: MIT
// The plural blocks of phrases, by ICU's plural rules, which are opened once per locale.
#include "i18n/plural_text.h"

#include <cctype>
#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/icu_library.h"

namespace twinfold {
namespace {

// Fills the values into a phrase in one left-to-right scan. FormatPhrase hands the text to a
// TFormatter, whose Format copies plain characters, replaces "%N" and offers each "{" to Block.
// Block parses the plural block, asks PluralCategory for the category of its value and runs Format
// again on the chosen form, so blocks may nest. The locale kept here is separate from that path:
// FormatPhrase uses the one its caller passes. That locale and the cache of opened rules are
// static and have no lock.
std::string& CurrentLocale() {
    static std::string locale = "en";
    return locale;
}

struct TRulesCloser {
    void operator()(UPluralRules* rules) const {
        if (rules != nullptr) Icu().ClosePluralRules(rules);
    }
};

// The whole text must be one decimal integer that fits 64 bits: "12" and "-3" give numbers, while
// "", "+5", "1 234" and "1.5" give none.
std::optional<int64_t> NumberOf(std::string_view text) {
    int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return number;
}

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

void SkipSpaces(std::string_view text, size_t& at) {
    while (at < text.size() && IsSpace(text[at])) ++at;
}

// Moves at past the word only on a match, but past the spaces before it in either case.
bool Expect(std::string_view text, size_t& at, std::string_view word) {
    SkipSpaces(text, at);
    if (text.substr(at, word.size()) != word) return false;
    at += word.size();
    return true;
}

// The end of a braced text that starts after its "{" at at: the index of its "}", or npos.
size_t ClosingBrace(std::string_view text, size_t at) {
    // Starts at 1 for the brace already passed, so nested pairs are skipped: "a{b}c}" gives 5, not
    // 3.
    int depth = 1;
    for (; at < text.size(); ++at) {
        if (text[at] == '{') ++depth;
        if (text[at] == '}' && --depth == 0) return at;
    }
    return std::string_view::npos;
}

// Owns neither the values nor the locale, so it must not outlive the call that supplied them.
class TFormatter {
public:
    TFormatter(std::initializer_list<std::string> values, const std::string& locale)
        : values_(values), locale_(locale) {}

    // hashValue is null outside a plural form, and "#" is then an ordinary character.
    std::string Format(std::string_view text, const std::string* hashValue) const {
        std::string result;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            // One digit only: "%12" is the first value followed by "2". With two values "%3" gives
            // index 2, which is out of range, and stays as written.
            if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' &&
                size_t(text[i + 1] - '1') < values_.size()) {
                result += values_.begin()[text[i + 1] - '1'];
                ++i;
            } else if (c == '#' && hashValue != nullptr) {
                result += *hashValue;
            } else if (c == '{') {
                size_t end = 0;
                std::string chosen;
                // When this fails only the brace is copied and the scan goes on behind it, so a
                // "%1" inside the malformed block is still filled in.
                if (Block(text, i, end, chosen)) {
                    result += chosen;
                    i = end;
                } else {
                    result += c;
                }
            } else {
                result += c;
            }
        }
        return result;
    }

private:
    // A plural block at text[start] == '{': its chosen form formatted, and the index of its
    // closing brace.
    bool Block(std::string_view text, size_t start, size_t& end, std::string& chosen) const {
        size_t at = start + 1;
        SkipSpaces(text, at);
        if (at >= text.size() || text[at] < '1' || text[at] > '9') return false;
        const size_t valueIndex = size_t(text[at] - '1');
        ++at;
        if (!Expect(text, at, ",") || !Expect(text, at, "plural") || !Expect(text, at, ","))
            return false;
        if (valueIndex >= values_.size()) return false;
        const std::string& value = values_.begin()[valueIndex];
        // A value that is no plain integer takes the "other" category and can match no "=N" form.
        const std::optional<int64_t> number = NumberOf(value);
        const std::string category = number ? PluralCategory(locale_, *number) : "other";
        // Optional, so that an empty form such as "one{}" counts as present and is not replaced by
        // "other".
        std::optional<std::string_view> exact, byCategory, other;
        for (;;) {
            SkipSpaces(text, at);
            if (at >= text.size()) return false;
            if (text[at] == '}') break;
            const size_t selectorStart = at;
            while (at < text.size() && text[at] != '{' && !IsSpace(text[at]) && text[at] != '}')
                ++at;
            const std::string_view selector = text.substr(selectorStart, at - selectorStart);
            SkipSpaces(text, at);
            if (selector.empty() || at >= text.size() || text[at] != '{') return false;
            const size_t close = ClosingBrace(text, at + 1);
            if (close == std::string_view::npos) return false;
            const std::string_view form = text.substr(at + 1, close - at - 1);
            at = close + 1;
            if (selector[0] == '=') {
                const std::optional<int64_t> wanted = NumberOf(selector.substr(1));
                // The first of duplicate selectors wins; an "=" without a valid number is passed
                // over, and the block stays valid.
                if (wanted && number && *wanted == *number && !exact) exact = form;
            } else if (selector == category && !byCategory) {
                byCategory = form;
            }
            // Not an else branch: the category may itself be "other".
            if (selector == "other" && !other) other = form;
        }
        end = at;
        // With "=0{none} one{# file} other{# files}" in English, "0" gives "none", "1" gives "1
        // file" and "5" gives "5 files".
        const std::optional<std::string_view> form = exact        ? exact
                                                     : byCategory ? byCategory
                                                                  : other;
        // A nested block sets "#" to its own value for its forms. Without a matching form or
        // "other", the block becomes empty text.
        chosen = form ? Format(*form, &value) : std::string();
        return true;
    }

    std::initializer_list<std::string> values_;
    const std::string& locale_;
};

}  // namespace

std::string PluralCategory(const std::string& locale, int64_t count) {
    try {
        // ICU's functions first, so that the cache, made after them, goes before them at exit.
        // Main-thread phrases only: the cache has no lock.
        const TIcuFunctions& icu = Icu();
        static std::map<std::string, std::unique_ptr<UPluralRules, TRulesCloser>> opened;
        auto found = opened.find(locale);
        if (found == opened.end()) {
            UErrorCode status = U_ZERO_ERROR;
            UPluralRules* rules = icu.OpenPluralRules(locale.c_str(), &status);
            if (U_FAILURE(status)) {
                if (rules != nullptr) icu.ClosePluralRules(rules);
                rules = nullptr;
            }
            // A failed opening is stored as null too, so that it is not tried again for each
            // phrase.
            found = opened.emplace(locale, rules).first;
        }
        if (!found->second) return "other";
        UChar keyword[32];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length =
            icu.SelectPlural(found->second.get(), double(count), keyword, 32, &status);
        // A length of 32 leaves no room for the terminator, and a greater one means the keyword
        // was cut.
        if (U_FAILURE(status) || length <= 0 || length >= 32) return "other";
        std::string category;
        for (int32_t i = 0; i < length; ++i) category += char(keyword[i]);
        return category;
    } catch (const std::exception&) {
        return "other";
    }
}

std::string FormatPhrase(const std::string& text, std::initializer_list<std::string> values,
                         const std::string& locale) {
    return TFormatter(values, locale).Format(text, nullptr);
}

void SetPhraseLocale(const std::string& locale) {
    // An empty locale becomes "en", so PhraseLocale never returns an empty name.
    CurrentLocale() = locale.empty() ? "en" : locale;
}

const std::string& PhraseLocale() { return CurrentLocale(); }

}  // namespace twinfold
