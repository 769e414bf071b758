// SPDX-License-Identifier: MIT
// Parsing of mask texts and the matcher of one mask element against a file name.
#include "engine/mask_filter.h"

#include "platform/icu_library.h"

namespace twinfold {
namespace {

// One UTF-8 character at text[pos]: its code point, or kInvalidByteBase + byte when the
// bytes there are not a well-formed sequence (then it is one byte long).
char32_t NextChar(std::string_view text, size_t& pos) {
    // The caller guarantees pos < text.size(). The unsigned type keeps bytes from 0x80 up from
    // comparing as negative where char is signed.
    const auto lead = static_cast<unsigned char>(text[pos]);
    size_t length = 0;
    char32_t cp = 0, minimum = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // 0xC0 and 0xC1 are left out because they could only begin overlong forms. For them, for
        // stray continuation bytes and for leads above 0xF4, length stays 0 and the byte counts as
        // invalid.
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    }
    if (length != 0 && pos + length <= text.size()) {
        size_t k = 1;
        for (; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[pos + k]);
            if ((next & 0xC0) != 0x80) break;
            // Each continuation byte adds six bits: 0xC3 0xA9 gives 0x03, then (0x03 << 6) | 0x29
            // = 0xE9.
            cp = (cp << 6) | (next & 0x3F);
        }
        // Refuses overlong forms, surrogates and values beyond Unicode: 0xE0 0x80 0x80 decodes to
        // 0, below the minimum 0x800.
        if (k == length && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
            pos += length;
            return cp;
        }
    }
    // Only the lead is consumed, and the bytes after it are decoded afresh. A cut-off 0xE2 0x82
    // thus yields two invalid characters, 0x1100E2 and 0x110082.
    ++pos;
    return kInvalidByteBase + lead;
}

// The reverse of NextChar: invalid bytes come out as the single bytes they were.
void AppendChar(std::string& out, char32_t c) {
    if (c >= kInvalidByteBase) {
        out += char(c - kInvalidByteBase);
    } else if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Maps one character to exactly one, so the upper and lower forms of a mask have equal length and
// the matcher can use one index for both. Invalid bytes lie above the Unicode range and bypass
// ICU.
char32_t MapCase(char32_t c, bool upper) {
    if (c >= kInvalidByteBase) return c;
    return char32_t(upper ? Icu().ToUpper(UChar32(c)) : Icu().ToLower(UChar32(c)));
}

std::string_view TrimControls(std::string_view part) {
    // The cast matters: as negative chars, the bytes of non-ASCII characters would pass for
    // blanks.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!part.empty() && blank(part.front())) part.remove_prefix(1);
    while (!part.empty() && blank(part.back())) part.remove_suffix(1);
    return part;
}

}  // namespace

std::u32string DecodeMaskChars(std::string_view text) {
    std::u32string chars;
    // A character takes at least one byte, so this is enough for any text.
    chars.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) chars += NextChar(text, pos);
    return chars;
}

void ParseFileMask(std::string_view maskText, TFileMask& list) {
    std::string_view rest = maskText;
    do {
        std::string_view part;
        const size_t semicolon = rest.find(';');
        if (semicolon != std::string_view::npos) {
            part = rest.substr(0, semicolon);
            rest.remove_prefix(semicolon + 1);
        } else {
            part = rest;
            rest = {};
        }
        part = TrimControls(part);
        // In a do-while loop, continue still evaluates the condition, so a blank last part ends
        // the loop. "*.txt; ;*.doc" gives two elements.
        if (part.empty()) continue;
        TPartFilterItem item;
        for (char32_t c : DecodeMaskChars(part)) {
            item.UpperChars += MapCase(c, true);
            item.LowerChars += MapCase(c, false);
        }
        for (char32_t c : item.UpperChars) AppendChar(item.UpperMask, c);
        for (char32_t c : item.LowerChars) AppendChar(item.LowerMask, c);
        item.MaskLength = int32_t(item.UpperChars.size());
        list.push_back(std::move(item));
    } while (!rest.empty());
}

bool MatchMaskItem(std::string_view name, const TPartFilterItem& item) {
    // Decoded once per call; names are short, so the buffer of this thread is reused.
    thread_local std::u32string chars;
    chars.clear();
    for (size_t pos = 0; pos < name.size();) chars += NextChar(name, pos);
    const std::u32string& U = item.UpperChars;
    const std::u32string& L = item.LowerChars;
    const size_t n = chars.size(), m = U.size();
    if (m == 0) return n == 0;
    // Accepts either case form; a "*" is never tested here, since the loops below stop at it
    // first.
    auto fits = [&](char32_t c, size_t k) { return c == U[k] || c == L[k] || U[k] == U'?'; };

    size_t i = 0, j = 0;
    bool star = false;
    // The segment before the first "*" must start at the name's start; later segments are
    // tried at each position in turn, without going back into earlier segments.
    do {
        while (U[j] == U'*') {
            star = true;
            // A "*" at the mask's end takes whatever is left of the name.
            if (++j == m) return true;
        }
        // t runs through this attempt while i already holds the next start, one character further,
        // unless a completed segment moves it.
        size_t t = i++;
        size_t k = j;
        while (t < n) {
            if (!fits(chars[t], k)) {
                if (!star) return false;
                break;
            }
            if (++k == m) {
                // The mask is used up, so the name must be too. Otherwise, after a "*", a later
                // start may still fit: "*ab" on "abab" fails at 0 and 1 and matches at 2.
                if (t == n - 1) return true;
                if (!star) return false;
                break;
            }
            if (U[k] == U'*') {
                // The segment fits: matching goes on from this "*" in the mask and from the
                // character after the match in the name.
                j = k;
                i = t + 1;
                break;
            }
            ++t;
        }
    } while (i < n);
    // Trailing "*" and "." of the segment where the name ran out match nothing.
    for (size_t k = j; k < m; ++k) {
        // This lets "*.*" match "readme": no dot is found, j stays at 1, and the remaining ".*"
        // passes. With "*.c" the "c" is left over and the name is refused.
        if (U[k] != U'*' && U[k] != U'.') return false;
    }
    return true;
}

bool MatchesFileMask(std::string_view name, const TFileMask& list, bool emptyResult) {
    if (list.empty()) return emptyResult;
    for (const TPartFilterItem& item : list) {
        if (MatchMaskItem(name, item)) return true;
    }
    return false;
}

// Swapping with an empty temporary also gives back the vector's storage, which clear() would keep.
void FreeFilterList(TFileMask& list) { TFileMask().swap(list); }

}  // namespace twinfold
