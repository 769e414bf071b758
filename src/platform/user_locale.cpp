// SPDX-License-Identifier: MIT
// Maps POSIX locale variables onto ICU locale names.
#include "platform/user_locale.h"

#include <cstdlib>

namespace twinfold {
namespace {

const char* CategoryVariable(LocaleCategory category) {
    switch (category) {
        case LocaleCategory::Collate:
            return "LC_COLLATE";
        case LocaleCategory::Time:
            return "LC_TIME";
        case LocaleCategory::Ctype:
            return "LC_CTYPE";
    }
    return "LANG";
}

std::string FirstSet(LocaleCategory category) {
    for (const char* name : {"LC_ALL", CategoryVariable(category), "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

}  // namespace

std::string UserLocaleName(LocaleCategory category) {
    std::string value = FirstSet(category);
    if (value.empty()) return {};
    if (value == "C" || value == "POSIX" || value.rfind("C.", 0) == 0) return kPosixLocaleName;
    // Drop the code set and the modifier: ICU names the language and region only.
    size_t cut = value.find_first_of(".@");
    return cut == std::string::npos ? value : value.substr(0, cut);
}

}  // namespace twinfold
