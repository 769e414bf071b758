// SPDX-License-Identifier: MIT
// The size and date texts that the results list shows for every file (and that the
// deletion log copies from it).
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_time.h"

namespace twinfold {

// The value in decimal with one blank before every group of three digits from the right:
// 1234567 gives "1 234 567". Independent of the locale.
std::string FormatGroupedNumber(uint64_t value);

// Sizes up to 1024 bytes as a plain grouped number; above that the truncated count of
// "Kb", "Mb" or "Gb" (1024, 1024^2, 1024^3 bytes): 1025 gives "1 Kb".
std::string FormatFileSize(int64_t size);

// The local date (user's short date pattern) and, unless the time is exactly midnight, the
// time (user's long time less its last three characters: "14:05", "2:05:33" where the
// AM/PM marker stands behind, "PM 2:05" where it stands in front), joined by a blank; local
// time uses the zone's offset at that date. The C and POSIX locales give "2026-12-20 23:25".
// "unknown" for times that cannot be shown (year 10000 or later). Locale from LC_ALL /
// LC_TIME / LANG, zone from TZ or the system.
std::string FileTimeToText(const TFileTime& time);

}  // namespace twinfold
