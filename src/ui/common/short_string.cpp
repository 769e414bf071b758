// SPDX-License-Identifier: MIT
// Cutting a text after 255 characters.
#include "ui/common/short_string.h"

namespace twinfold {

std::string ShortString(const std::string& text) {
    size_t characters = 0, end = 0;
    while (end < text.size() && characters < 255) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        ++characters;
    }
    return text.substr(0, end);
}

}  // namespace twinfold
