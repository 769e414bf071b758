// SPDX-License-Identifier: MIT
// Size texts at their bounds, and date texts in a 24-hour and a 12-hour locale with the
// zone's offset at the file's own date.
#include "support/size_and_time_texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace twinfold {
namespace {

TEST(FormatFileSizeTest, BoundsAndUnits) {
    const struct {
        int64_t size;
        const char* text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1 000"},
        {1024, "1 024"},
        {1025, "1 Kb"},
        {1536, "1 Kb"},
        {2047, "1 Kb"},
        {2048, "2 Kb"},
        {1048576, "1 024 Kb"},
        {1048577, "1 Mb"},
        {5000000, "4 Mb"},
        {700LL * 1048576, "700 Mb"},
        {1073741824, "1 024 Mb"},
        {1073741825, "1 Gb"},
        {3LL * 1073741824, "3 Gb"},
        {4LL * 1073741824, "4 Gb"},
        {1000000000000LL, "931 Gb"},
        {INT64_MAX, "8 589 934 591 Gb"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFileSize(c.size), c.text) << c.size;
    EXPECT_EQ(FormatGroupedNumber(0), "0");
    EXPECT_EQ(FormatGroupedNumber(123456), "123 456");
    EXPECT_EQ(FormatGroupedNumber(1234567), "1 234 567");
    EXPECT_EQ(FormatGroupedNumber(UINT64_MAX), "18 446 744 073 709 551 615");
}

// Sets the locale and zone for one test and puts the previous values back afterwards.
class FileTimeToTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"LC_ALL", "LC_TIME", "LANG", "TZ"}) {
            const char* value = std::getenv(name);
            saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
        }
        unsetenv("LC_TIME");
        unsetenv("LANG");
    }
    void TearDown() override {
        for (const auto& [name, set, value] : saved_) {
            if (set)
                setenv(name, value.c_str(), 1);
            else
                unsetenv(name);
        }
    }
    static void Use(const char* locale, const char* zone) {
        setenv("LC_ALL", locale, 1);
        setenv("TZ", zone, 1);
    }
    // A UTC calendar time as TFileTime.
    static TFileTime Utc(int year, int month, int day, int hour, int minute, int second) {
        std::tm fields{};
        fields.tm_year = year - 1900;
        fields.tm_mon = month - 1;
        fields.tm_mday = day;
        fields.tm_hour = hour;
        fields.tm_min = minute;
        fields.tm_sec = second;
        return FileTimeFromUnix(timegm(&fields), 0);
    }

private:
    struct Saved {
        const char* name;
        bool set;
        std::string value;
    };
    std::vector<Saved> saved_;
};

TEST_F(FileTimeToTextTest, TwentyFourHourLocaleDropsTheSeconds) {
    Use("de_DE.UTF-8", "UTC");
    EXPECT_EQ(FileTimeToText(Utc(2010, 3, 12, 14, 5, 33)), "12.03.2010 14:05");
    EXPECT_EQ(FileTimeToText(Utc(2010, 3, 12, 14, 5, 59)), "12.03.2010 14:05");
    EXPECT_EQ(FileTimeToText(Utc(2010, 3, 12, 0, 0, 0)), "12.03.2010");
    EXPECT_EQ(FileTimeToText(Utc(2010, 3, 12, 0, 0, 1)), "12.03.2010 00:00");
    EXPECT_EQ(FileTimeToText(Utc(1601, 1, 1, 0, 0, 0)), "01.01.1601");
    EXPECT_EQ(FileTimeToText(Utc(9999, 12, 31, 23, 59, 59)), "31.12.9999 23:59");
}

TEST_F(FileTimeToTextTest, TwelveHourLocaleDropsTheMarker) {
    Use("en_US.UTF-8", "UTC");
    EXPECT_EQ(FileTimeToText(Utc(2010, 3, 12, 14, 5, 33)), "3/12/2010 2:05:33");
    EXPECT_EQ(FileTimeToText(Utc(2010, 3, 12, 9, 7, 0)), "3/12/2010 9:07:00");
    EXPECT_EQ(FileTimeToText(Utc(2010, 3, 12, 0, 0, 0)), "3/12/2010");
}

// The C locale's clock has 24 hours; elsewhere the time is cut by its fields, so markers and
// separators of any length come out as the three-character rule means them.
TEST_F(FileTimeToTextTest, EveryLocaleGetsAnUnambiguousTime) {
    const struct {
        const char* locale;
        const char* text;
    } cases[] = {
        {"C.UTF-8", "2026-12-20 23:25"},
        {"C", "2026-12-20 23:25"},
        {"POSIX", "2026-12-20 23:25"},
        {"fr_CA.UTF-8", "2026-12-20 23:25"},          // "23 h 25 min 2" before
        {"el_GR.UTF-8", "20/12/2026 11:25:02"},       // "11:25:02 μ" before
        {"ko_KR.UTF-8", "2026. 12. 20. 오후 11:25"},  // marker in front
        {"fi_FI.UTF-8", "20.12.2026 23.25"},          // its own separator
        {"bg_BG.UTF-8", "20.12.2026 г. 23:25"},       // "23:25:02" before
    };
    for (const auto& c : cases) {
        Use(c.locale, "UTC");
        EXPECT_EQ(FileTimeToText(Utc(2026, 12, 20, 23, 25, 2)), c.text) << c.locale;
    }
    Use("C.UTF-8", "UTC");
    EXPECT_EQ(FileTimeToText(Utc(2026, 12, 20, 0, 0, 0)), "2026-12-20");
}

TEST_F(FileTimeToTextTest, LocalTimeUsesTheOffsetAtTheFilesDate) {
    Use("de_DE.UTF-8", "Europe/Berlin");
    EXPECT_EQ(FileTimeToText(Utc(2010, 1, 15, 12, 0, 0)), "15.01.2010 13:00");  // CET
    EXPECT_EQ(FileTimeToText(Utc(2010, 7, 15, 12, 0, 0)), "15.07.2010 14:00");  // CEST
    EXPECT_EQ(FileTimeToText(Utc(2010, 3, 11, 23, 0, 0)), "12.03.2010");        // local midnight
    // The zone follows TZ from one call to the next.
    Use("de_DE.UTF-8", "America/New_York");
    EXPECT_EQ(FileTimeToText(Utc(2010, 7, 15, 12, 0, 0)), "15.07.2010 08:00");
}

TEST_F(FileTimeToTextTest, TimesBeyondTheYear9999AreUnknown) {
    Use("de_DE.UTF-8", "UTC");
    EXPECT_EQ(FileTimeToText(Utc(10000, 1, 1, 0, 0, 0)), "unknown");
    EXPECT_EQ(FileTimeToText(TFileTime{0xFFFFFFFFu, 0xFFFFFFFFu}), "unknown");
    // Still a valid UTC date, but the local date is in the year 10000.
    Use("de_DE.UTF-8", "Europe/Berlin");
    EXPECT_EQ(FileTimeToText(Utc(9999, 12, 31, 23, 30, 0)), "unknown");
}

}  // namespace
}  // namespace twinfold
