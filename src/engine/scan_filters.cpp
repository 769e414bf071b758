// SPDX-License-Identifier: MIT
// The filters' tests and the size parser.
#include "engine/scan_filters.h"

#include <cctype>
#include <cmath>

namespace twinfold {
namespace {

// Decides which files and folders a search leaves out, and turns a typed size into bytes. The walk
// is handed the filters only when Any is true; KeepsFile then judges a file by size and name, and
// EntersFolder a folder by name alone. Both name tests read the mask that SetExclude parsed, so it
// must be set before the walk starts. ParseSizeText stands apart: it reads digits, thousands
// groups, a fraction and a unit in that order.
std::string_view Trimmed(std::string_view text) {
    // The cast matters: isspace is undefined for negative values, which bytes of UTF-8 text can be
    // where char is signed.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool IsHidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

}  // namespace

void TScanFilters::SetExclude(std::string text) {
    // Text and mask change together; the name tests read only Exclude, so assigning ExcludeText
    // alone would have no effect on them.
    ExcludeText = std::move(text);
    Exclude.clear();
    ParseFileMask(ExcludeText, Exclude);
}

bool TScanFilters::Any() const {
    // A new filter must be counted here too, or a search that sets only that one would run without
    // it.
    return MinSize > 0 || MaxSize != std::numeric_limits<int64_t>::max() || SkipEmpty ||
           SkipHidden || !Exclude.empty() || !ExcludedPlaces.empty();
}

bool TScanFilters::KeepsFile(std::string_view name, int64_t size) const {
    // Both bounds are inclusive: with MinSize 100, a file of 100 bytes is kept.
    if (size < MinSize || size > MaxSize || (SkipEmpty && size == 0)) return false;
    if (SkipHidden && IsHidden(name)) return false;
    return Exclude.empty() || !MatchesFileMask(name, Exclude, false);
}

bool TScanFilters::EntersFolder(std::string_view name) const {
    if (SkipHidden && IsHidden(name)) return false;
    return Exclude.empty() || !MatchesFileMask(name, Exclude, false);
}

bool ParseSizeText(std::string_view text, int64_t& bytes, std::string& error) {
    text = Trimmed(text);
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    // A sign or a leading decimal mark also ends here, so "-5" and ".5" are refused.
    if (digits == 0) {
        error = text.empty() ? "no size given" : "a size begins with a number";
        return false;
    }
    std::string number(text.substr(0, digits));
    size_t end = digits;
    // Thousands grouped as the list writes them ("1 000 000"), by a space, a no-break space or
    // a narrow one, each group of three digits.
    auto isDigit = [&](size_t at) {
        return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]));
    };
    // Only one to three leading digits can start a grouped number. "1 000 Kb" gives "1000" and
    // leaves " Kb"; in "1000 000" the rest is taken for a unit and refused.
    for (bool grouped = digits <= 3; grouped;) {
        grouped = false;
        for (std::string_view separator : {" ", "\xC2\xA0", "\xE2\x80\xAF"}) {
            const size_t group = end + separator.size();
            if (text.substr(end, separator.size()) == separator && isDigit(group) &&
                isDigit(group + 1) && isDigit(group + 2) && !isDigit(group + 3)) {
                number.append(text.substr(group, 3));
                end = group + 3;
                grouped = true;
                break;
            }
        }
    }
    // Either mark starts a fraction, never a thousands group: "1,500" is 1.5, which rounds to 2
    // bytes.
    if (end < text.size() && (text[end] == '.' || text[end] == ',')) {
        size_t fraction = end + 1;
        while (fraction < text.size() && std::isdigit(static_cast<unsigned char>(text[fraction])))
            ++fraction;
        if (fraction == end + 1) {
            error = "a decimal mark must be followed by digits";
            return false;
        }
        number += '.';
        number.append(text.substr(end + 1, fraction - end - 1));
        end = fraction;
    }
    std::string unit;
    for (char c : Trimmed(text.substr(end)))
        unit += char(std::tolower(static_cast<unsigned char>(c)));
    double factor = 1;
    if (unit.empty() || unit == "b" || unit == "byte" || unit == "bytes") {
        factor = 1;
    } else if (unit == "k" || unit == "kb" || unit == "kib") {
        factor = 1024.0;
    } else if (unit == "m" || unit == "mb" || unit == "mib") {
        factor = 1024.0 * 1024;
    } else if (unit == "g" || unit == "gb" || unit == "gib") {
        factor = 1024.0 * 1024 * 1024;
    } else {
        error = "unknown size unit '" + std::string(Trimmed(text.substr(end))) +
                "' (use K, M or G, or none for bytes)";
        return false;
    }
    // "2,5 gb" becomes 2.5 * 1073741824 = 2684354560. The range is checked before rounding, since
    // llround has no defined result for a value that does not fit.
    const double value = std::strtod(number.c_str(), nullptr) * factor;
    // 2^63 is the first value a signed 64-bit size cannot hold.
    if (!std::isfinite(value) || value >= 9223372036854775808.0) {
        error = "the size is too large";
        return false;
    }
    // Written only on success; a refused text leaves the caller's value as it was.
    bytes = int64_t(std::llround(value));
    return true;
}

}  // namespace twinfold
