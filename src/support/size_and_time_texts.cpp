// SPDX-License-Identifier: MIT
// Size texts, and date texts through ICU's locale data and time zones, so that they need no
// generated system locales.
#include "support/size_and_time_texts.h"

#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <memory>

#include "platform/user_locale.h"

namespace twinfold {
namespace {

constexpr int64_t kKb = 1024;
constexpr int64_t kMb = 1024 * kKb;
constexpr int64_t kGb = 1024 * kMb;

// Milliseconds between 1601-01-01 and the Unix epoch.
constexpr int64_t kEpochOffsetMs = kFileTimeEpochOffsetSeconds * 1000;

// Short date patterns with a two-digit year ("dd.MM.yy", "M/d/yy") get four digits, as the
// date formats of the desktop do: a file's year must not be ambiguous.
icu::UnicodeString WidenTwoDigitYear(const icu::UnicodeString& pattern) {
    icu::UnicodeString result;
    bool quoted = false;
    for (int32_t i = 0; i < pattern.length();) {
        const char16_t c = pattern[i];
        if (c == u'\'') quoted = !quoted;
        if (!quoted && c == u'y') {
            int32_t run = 0;
            while (i + run < pattern.length() && pattern[i + run] == u'y') ++run;
            result.append(run == 2 ? icu::UnicodeString(u"yyyy")
                                   : icu::UnicodeString(pattern, i, run));
            i += run;
            continue;
        }
        result.append(c);
        ++i;
    }
    return result;
}

icu::UnicodeString PatternOf(icu::DateFormat* format) {
    icu::UnicodeString pattern;
    if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format)) simple->toPattern(pattern);
    return pattern;
}

icu::UnicodeString Quoted(const icu::UnicodeString& literal) {
    icu::UnicodeString quoted(u'\'');
    for (int32_t i = 0; i < literal.length(); ++i) {
        if (literal[i] == u'\'') quoted.append(u'\'');
        quoted.append(literal[i]);
    }
    return quoted.append(u'\'');
}

// The time text as it stands once the rule "drop the last three characters of the long time"
// has cut it. The long time is built in the shape that rule was made for, from the locale's
// symbols: the hour as the locale writes it (12 or 24 hours, with or without a leading zero),
// the time separator, two-digit minutes and seconds, and the AM/PM marker after one blank
// behind the seconds or before the hour, as the locale places it. So the rule drops the
// separator and the seconds, or, with the marker behind, the blank and the marker; it is
// applied to the fields, since a marker or separator need not be as long as the rule assumes
// ("14 h 05 min 3" in fr_CA and a cut "μ.μ." in el_GR otherwise).
icu::UnicodeString ShortenedTimePattern(const icu::UnicodeString& longTime,
                                        const icu::Locale& locale) {
    char16_t hourLetter = u'H';
    int32_t hourDigits = 2, hourAt = -1, markerAt = -1;
    bool quoted = false;
    for (int32_t i = 0; i < longTime.length(); ++i) {
        const char16_t c = longTime[i];
        if (c == u'\'') quoted = !quoted;
        if (quoted) continue;
        if (hourAt < 0 && (c == u'h' || c == u'H' || c == u'k' || c == u'K')) {
            hourAt = i;
            hourLetter = c;
            int32_t run = 1;
            while (i + run < longTime.length() && longTime[i + run] == c) ++run;
            hourDigits = run >= 2 ? 2 : 1;
        }
        if (markerAt < 0 && (c == u'a' || c == u'b' || c == u'B')) markerAt = i;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(locale, status);
    icu::UnicodeString separator(u":");
    if (U_SUCCESS(status)) {
        icu::UnicodeString own;
        // Marked internal by ICU, but exported and unchanged since ICU 55; the numbering
        // system's time separator is not reachable otherwise.
        symbols.getTimeSeparatorString(own);
        if (!own.isEmpty()) separator = own;
    }
    const bool twelveHour = hourLetter == u'h' || hourLetter == u'K';
    icu::UnicodeString pattern = icu::UnicodeString(hourDigits, hourLetter, hourDigits)
                                     .append(Quoted(separator))
                                     .append(u"mm");
    if (twelveHour && markerAt > hourAt) return pattern.append(Quoted(separator)).append(u"ss");
    if (twelveHour && markerAt >= 0) return icu::UnicodeString(u"a ").append(pattern);
    return pattern;
}

// Formatters for one locale and zone; rebuilt when LC_* or TZ change.
struct DateTexts {
    std::string key;
    std::unique_ptr<icu::SimpleDateFormat> date;
    std::unique_ptr<icu::SimpleDateFormat> dateAndTime;  // date, a blank, shortened time
    std::unique_ptr<icu::GregorianCalendar> fields;

    bool Build(const std::string& localeName) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale(localeName.c_str());
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
        if (!zone) return false;
        icu::UnicodeString datePattern, timePattern;
        if (localeName == kPosixLocaleName) {
            // ICU's POSIX locale writes 12-hour times, but the C locale's clock has 24 hours.
            datePattern = u"yyyy-MM-dd";
            timePattern = u"HH:mm";
        } else {
            std::unique_ptr<icu::DateFormat> shortDate(
                icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
            // ICU's medium time is the desktop's long time: hours, minutes, seconds, marker.
            std::unique_ptr<icu::DateFormat> longTime(
                icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
            if (!shortDate || !longTime) return false;
            datePattern = WidenTwoDigitYear(PatternOf(shortDate.get()));
            const icu::UnicodeString longPattern = PatternOf(longTime.get());
            if (datePattern.isEmpty() || longPattern.isEmpty()) return false;
            timePattern = ShortenedTimePattern(longPattern, locale);
        }
        date = std::make_unique<icu::SimpleDateFormat>(datePattern, locale, status);
        dateAndTime = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString(datePattern).append(u' ').append(timePattern), locale, status);
        fields = std::make_unique<icu::GregorianCalendar>(*zone, status);
        if (U_FAILURE(status)) return false;
        date->setTimeZone(*zone);
        dateAndTime->setTimeZone(*zone);
        return true;
    }
};

DateTexts* CurrentDateTexts() {
    thread_local DateTexts texts;
    const char* tz = std::getenv("TZ");
    const std::string localeName = UserLocaleName(LocaleCategory::Time);
    std::string key = localeName + '\n' + (tz != nullptr ? std::string("=") + tz : "-");
    if (key != texts.key || !texts.date) {
        texts.key.clear();
        if (!texts.Build(localeName)) {
            texts.date.reset();
            return nullptr;
        }
        texts.key = std::move(key);
    }
    return &texts;
}

std::string ToUtf8(icu::UnicodeString text) {
    // Some locales put a narrow or non-breaking space before the marker; the list shows blanks.
    text.findAndReplace(icu::UnicodeString(u"\u202F"), icu::UnicodeString(u" "));
    text.findAndReplace(icu::UnicodeString(u"\u00A0"), icu::UnicodeString(u" "));
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace

std::string FormatGroupedNumber(uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string result;
    result.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) result += ' ';
        result += digits[i];
    }
    return result;
}

std::string FormatFileSize(int64_t size) {
    if (size < 0) return "-" + FormatGroupedNumber(uint64_t(0) - uint64_t(size));
    if (size > kGb) return FormatGroupedNumber(uint64_t(size / kGb)) + " Gb";
    if (size > kMb) return FormatGroupedNumber(uint64_t(size / kMb)) + " Mb";
    if (size > kKb) return FormatGroupedNumber(uint64_t(size / kKb)) + " Kb";
    return FormatGroupedNumber(uint64_t(size));
}

std::string FileTimeToText(const TFileTime& time) {
    static const std::string kUnknown = "unknown";
    DateTexts* texts = CurrentDateTexts();
    if (texts == nullptr) return kUnknown;
    const UDate moment = UDate(int64_t(time.Ticks() / 10000) - kEpochOffsetMs);
    UErrorCode status = U_ZERO_ERROR;
    texts->fields->setTime(moment, status);
    const int32_t year = texts->fields->get(UCAL_EXTENDED_YEAR, status);
    const int32_t hour = texts->fields->get(UCAL_HOUR_OF_DAY, status);
    const int32_t minute = texts->fields->get(UCAL_MINUTE, status);
    const int32_t second = texts->fields->get(UCAL_SECOND, status);
    if (U_FAILURE(status) || year < 1 || year > 9999) return kUnknown;
    icu::UnicodeString text;
    if (hour == 0 && minute == 0 && second == 0) {
        texts->date->format(moment, text);
        return ToUtf8(text);
    }
    texts->dateAndTime->format(moment, text);
    return ToUtf8(text);
}

}  // namespace twinfold
