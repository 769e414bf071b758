// SPDX-License-Identifier: MIT
// The process-wide ICU collator for file names, opened once for the user's collation locale.
#include "platform/name_collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <string>
#include <vector>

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
        UCollator* c = ucol_open(locale.c_str(), &status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            c = ucol_open("", &status);
        }
        // Secondary strength: accents count, case does not.
        ucol_setStrength(c, UCOL_SECONDARY);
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
        u_strFromUTF8WithSub(small_, kSmall, &length, name.data(), int32_t(name.size()), 0xFFFD,
                             nullptr, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR || length > kSmall) {
            large_.resize(size_t(length) + 1);
            status = U_ZERO_ERROR;
            u_strFromUTF8WithSub(large_.data(), int32_t(large_.size()), &length, name.data(),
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

}  // namespace

int CompareNames(std::string_view a, std::string_view b) {
    TUtf16Name ua(a), ub(b);
    return ucol_strcoll(NameCollator(), ua.Data(), ua.Length(), ub.Data(), ub.Length());
}

size_t AppendNameSortKey(std::string_view name, std::string& keys) {
    TUtf16Name u(name);
    const size_t start = keys.size();
    size_t room = size_t(u.Length()) * 4 + 16;
    for (;;) {
        keys.resize(start + room);
        const int32_t needed =
            ucol_getSortKey(NameCollator(), u.Data(), u.Length(),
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
