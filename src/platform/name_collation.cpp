// SPDX-License-Identifier: MIT
// The process-wide ICU collator for file names, opened once for the user's collation locale.
#include "platform/name_collation.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/icu_library.h"
#include "platform/user_locale.h"

namespace twinfold {
namespace {

UCollator* NameCollator() {
    static UCollator* collator = [] {
        // The POSIX locale's ICU collation sorts upper-case letters apart from lower-case
        // ones; case must never count, so that locale takes the root order.
        std::string locale = UserLocaleName(LocaleCategory::Collate);
        if (locale == "en_US_POSIX") locale.clear();
        UErrorCode status = U_ZERO_ERROR;
        UCollator* c = Icu().OpenCollator(locale.c_str(), &status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            c = Icu().OpenCollator("", &status);
        }
        // Secondary strength: accents count, case does not.
        Icu().SetStrength(c, UCOL_SECONDARY);
        return c;
    }();
    return collator;
}

// UTF-16 form of a name; ill-formed bytes become U+FFFD, so any bytes convert.
class TUtf16Name {
public:
    explicit TUtf16Name(std::string_view name) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        Icu().FromUtf8(small_, kSmall, &length, name.data(), int32_t(name.size()), 0xFFFD, nullptr,
                       &status);
        if (status == U_BUFFER_OVERFLOW_ERROR || length > kSmall) {
            large_.resize(size_t(length) + 1);
            status = U_ZERO_ERROR;
            Icu().FromUtf8(large_.data(), int32_t(large_.size()), &length, name.data(),
                           int32_t(name.size()), 0xFFFD, nullptr, &status);
            data_ = large_.data();
        }
        length_ = U_SUCCESS(status) ? length : 0;
    }
    const UChar* Data() const { return data_; }
    int32_t Length() const { return length_; }

private:
    static constexpr int32_t kSmall = 512;
    UChar small_[kSmall];
    std::vector<UChar> large_;
    const UChar* data_ = small_;
    int32_t length_ = 0;
};

// Names of printable ASCII alone are the most common by far. Where the collator gives those
// characters a plain order of their own (one primary weight each, no contractions or
// expansions, punctuation not ignored, case and digits not treated apart), such names sort by
// the characters' ranks in that order, which costs a table look-up instead of a collation.
// The table is checked against the collator before it is used.
struct TSimpleOrder {
    bool usable = false;
    uint8_t rank[128] = {};  // 1..95 for ' ' to '~'; 0: not simple
};

constexpr char32_t kFirstSimple = 0x20, kLastSimple = 0x7E;

int CollateUtf8(std::string_view a, std::string_view b) {
    TUtf16Name ua(a), ub(b);
    return Icu().Collate(NameCollator(), ua.Data(), ua.Length(), ub.Data(), ub.Length());
}

int Sign(int value) { return (value > 0) - (value < 0); }

int CompareSimple(const TSimpleOrder& order, std::string_view a, std::string_view b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const int ra = order.rank[uint8_t(a[i])], rb = order.rank[uint8_t(b[i])];
        if (ra != rb) return ra < rb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Whether the character sorts as one collation element of a primary weight: neither an
// expansion nor ignorable. Some 30 microseconds each.
bool OneElement(const UCollator* collator, UChar c) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationElements* elements = Icu().OpenElements(collator, &c, 1, &status);
    if (U_FAILURE(status)) return false;
    const int32_t first = Icu().NextElement(elements, &status);
    const int32_t second = Icu().NextElement(elements, &status);
    Icu().CloseElements(elements);
    return U_SUCCESS(status) && first != UCOL_NULLORDER && Icu().PrimaryOrder(first) != 0 &&
           second == UCOL_NULLORDER;
}

// Whether what a locale's collation changes against the root one (its tailored set) leaves
// the simple characters one collation element each: no contraction of simple characters
// alone (such as "ch" in Czech; "l" with a middle dot never matches within a simple name), no
// tailored simple character that expands or is ignored.
bool TailoringKeepsSimpleText(const UCollator* collator, const USet* tailored) {
    UChar buffer[64];
    for (int32_t i = 0; i < Icu().SetItemCount(tailored); ++i) {
        UChar32 start = 0, end = 0;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = Icu().SetItem(tailored, i, &start, &end, buffer, 64, &status);
        if (U_FAILURE(status)) return false;
        if (length == 0) {  // a range of code points
            for (UChar32 c = std::max(start, UChar32(kFirstSimple));
                 c <= std::min(end, UChar32(kLastSimple)); ++c) {
                if (!OneElement(collator, UChar(c))) return false;
            }
            continue;
        }
        bool simple = true;
        for (int32_t k = 0; k < length && simple; ++k) {
            simple = buffer[k] >= kFirstSimple && buffer[k] <= kLastSimple;
        }
        if (simple) return false;
    }
    return true;
}

TSimpleOrder MakeSimpleOrder() {
    TSimpleOrder order;
    UCollator* collator = NameCollator();
    UErrorCode status = U_ZERO_ERROR;
    if (Icu().GetAttribute(collator, UCOL_ALTERNATE_HANDLING, &status) != UCOL_NON_IGNORABLE ||
        Icu().GetAttribute(collator, UCOL_CASE_LEVEL, &status) != UCOL_OFF ||
        Icu().GetAttribute(collator, UCOL_NUMERIC_COLLATION, &status) != UCOL_OFF ||
        U_FAILURE(status)) {
        return order;
    }
    // The root collation has no contraction or expansion of these characters (a unit test
    // holds it to that); what a locale changes is in its tailored set, which takes microseconds
    // to make where all contractions and expansions take 12 to 25 ms.
    USet* tailored = Icu().GetTailoredSet(collator, &status);
    const bool plain = U_SUCCESS(status) && TailoringKeepsSimpleText(collator, tailored);
    Icu().CloseSet(tailored);
    if (!plain) return order;

    std::vector<char> characters;
    for (char32_t c = kFirstSimple; c <= kLastSimple; ++c) {
        const char text[1] = {char(c)};
        if (CollateUtf8(std::string_view(text, 1), {}) <= 0) return order;  // ignorable
        characters.push_back(char(c));
    }
    std::stable_sort(characters.begin(), characters.end(), [](char a, char b) {
        return CollateUtf8(std::string_view(&a, 1), std::string_view(&b, 1)) < 0;
    });
    uint8_t rank = 0;
    for (size_t i = 0; i < characters.size(); ++i) {
        if (i == 0 || CollateUtf8(std::string_view(&characters[i - 1], 1),
                                  std::string_view(&characters[i], 1)) != 0) {
            ++rank;
        }
        order.rank[uint8_t(characters[i])] = rank;
    }
    // Short strings of those characters must compare as the collator compares them.
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < 4000; ++i) {
        std::string a, b;
        for (uint32_t n = next() % 5; n > 0; --n) a += characters[next() % characters.size()];
        b = a.substr(0, next() % (a.size() + 1));
        for (uint32_t n = next() % 4; n > 0; --n) b += characters[next() % characters.size()];
        if (Sign(CollateUtf8(a, b)) != CompareSimple(order, a, b)) return TSimpleOrder{};
    }
    order.usable = true;
    return order;
}

const TSimpleOrder& SimpleOrder() {
    static const TSimpleOrder order = MakeSimpleOrder();
    return order;
}

// The character's place in the table's order; 0 when the table does not cover it.
uint8_t RankOf(const TSimpleOrder& order, char c) {
    return uint8_t(c) < 128 ? order.rank[uint8_t(c)] : 0;
}

bool IsSimple(const TSimpleOrder& order, std::string_view name) {
    for (const char c : name) {
        if (RankOf(order, c) == 0) return false;
    }
    return true;
}

}  // namespace

int CompareNames(std::string_view a, std::string_view b) {
    const TSimpleOrder& order = SimpleOrder();
    if (order.usable && IsSimple(order, a) && IsSimple(order, b)) return CompareSimple(order, a, b);
    return CollateUtf8(a, b);
}

bool AppendSimpleNameSortKey(std::string_view name, std::string& keys) {
    const TSimpleOrder& order = SimpleOrder();
    if (!order.usable) return false;
    const size_t start = keys.size();
    keys.resize(start + name.size());
    char* key = keys.data() + start;
    for (const char c : name) {
        const uint8_t rank = RankOf(order, c);
        if (rank == 0) {
            keys.resize(start);
            return false;
        }
        *key++ = char(rank);
    }
    return true;
}

size_t AppendNameSortKey(std::string_view name, std::string& keys) {
    TUtf16Name u(name);
    const size_t start = keys.size();
    size_t room = size_t(u.Length()) * 4 + 16;
    for (;;) {
        keys.resize(start + room);
        const int32_t needed =
            Icu().GetSortKey(NameCollator(), u.Data(), u.Length(),
                             reinterpret_cast<uint8_t*>(keys.data() + start), int32_t(room));
        if (needed <= int32_t(room)) {
            // Without the terminating zero.
            const size_t length = needed > 0 ? size_t(needed) - 1 : 0;
            keys.resize(start + length);
            return length;
        }
        room = size_t(needed);
    }
}

std::string NameSortKey(std::string_view name) {
    std::string key;
    AppendNameSortKey(name, key);
    return key;
}

}  // namespace twinfold
