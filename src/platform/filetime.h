// SPDX-License-Identifier: MIT
// Last-write times as the program keeps them: 100-nanosecond intervals since
// 1601-01-01 00:00 UTC, in two 32-bit words, low word first.
#pragma once

#include <cstdint>
#include <ctime>

namespace twinfold {

struct FILETIME {
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;

    uint64_t Ticks() const { return (uint64_t(dwHighDateTime) << 32) | dwLowDateTime; }
    static FILETIME FromTicks(uint64_t ticks) {
        return FILETIME{uint32_t(ticks & 0xFFFFFFFFu), uint32_t(ticks >> 32)};
    }
    friend bool operator==(const FILETIME&, const FILETIME&) = default;
};

// Seconds between 1601-01-01 and the Unix epoch.
inline constexpr int64_t kFileTimeEpochOffsetSeconds = 11644473600LL;

// A Unix time (seconds and nanoseconds, possibly before 1970) as FILETIME; times before
// 1601 clamp to 0.
inline FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
    int64_t ticks = (seconds + kFileTimeEpochOffsetSeconds) * 10000000LL + nanoseconds / 100;
    return FILETIME::FromTicks(ticks < 0 ? 0 : uint64_t(ticks));
}

inline FILETIME FileTimeFromTimespec(const timespec& ts) {
    return FileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

}  // namespace twinfold
