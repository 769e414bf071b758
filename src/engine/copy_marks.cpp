// SPDX-License-Identifier: MIT
// Matching copy marks at the start and at the end of a name.
#include "engine/copy_marks.h"

#include <algorithm>

namespace twinfold {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of text's longest start that the pattern matches ('#': one or more digits), or
// -1. Shorter runs of digits are tried when the longest does not let the rest match.
int MatchFront(std::string_view pattern, std::string_view text) {
    size_t p = 0, t = 0;
    for (; p < pattern.size(); ++p) {
        if (pattern[p] == '#') {
            size_t digits = 0;
            while (t + digits < text.size() && IsDigit(text[t + digits])) ++digits;
            for (; digits > 0; --digits) {
                const int rest = MatchFront(pattern.substr(p + 1), text.substr(t + digits));
                if (rest >= 0) return int(t + digits) + rest;
            }
            return -1;
        }
        if (t >= text.size() || Lower(pattern[p]) != Lower(text[t])) return -1;
        ++t;
    }
    return int(t);
}

std::string Reversed(std::string_view text) { return std::string(text.rbegin(), text.rend()); }

}  // namespace

TCopyMarks::TCopyMarks(const std::vector<std::string>& marks) {
    for (const std::string& mark : marks) {
        const size_t star = mark.find('*');
        TMark parsed;
        if (star == std::string::npos) {
            parsed.Back = mark;
        } else {
            parsed.Front = mark.substr(0, star);
            parsed.Back = mark.substr(star + 1);
        }
        // The end is matched from the back, so it is kept reversed.
        parsed.Back = Reversed(parsed.Back);
        if (!parsed.Front.empty() || !parsed.Back.empty()) marks_.push_back(std::move(parsed));
    }
}

bool TCopyMarks::InText(std::string_view text) const {
    std::string reversed;
    for (const TMark& mark : marks_) {
        const int front = MatchFront(mark.Front, text);
        if (front < 0) continue;
        if (mark.Back.empty()) {
            if (size_t(front) < text.size()) return true;
            continue;
        }
        if (reversed.empty()) reversed = Reversed(text);
        const int back = MatchFront(mark.Back, reversed);
        if (back >= 0 && size_t(front) + size_t(back) < text.size()) return true;
    }
    return false;
}

bool TCopyMarks::In(std::string_view name) const {
    if (marks_.empty()) return false;
    // A leading dot starts a hidden name, not an extension.
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0 && InText(name.substr(0, dot))) return true;
    return InText(name);
}

std::vector<std::string> DefaultCopyMarks() {
    return {"* (#)",  "* - Copy",  "* - Copy (#)",  "* copy", "* copy (#)",
            "*_copy", "Copy of *", "Copy (#) of *", "# - *",  "*~"};
}

}  // namespace twinfold
