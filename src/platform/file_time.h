// SPDX-License-Identifier: MIT
// Last-write times as the program keeps them: 100-nanosecond intervals since
// 1601-01-01 00:00 UTC, in two 32-bit words, low word first (4-byte aligned, so that the
// file records that hold one stay packed).
#pragma once

#include <cstdint>
#include <ctime>

namespace twinfold {

struct TFileTime {
    uint32_t Low = 0;
    uint32_t High = 0;

    uint64_t Ticks() const { return (uint64_t(High) << 32) | Low; }
    static TFileTime FromTicks(uint64_t ticks) {
        return TFileTime{uint32_t(ticks & 0xFFFFFFFFu), uint32_t(ticks >> 32)};
    }
    friend bool operator==(const TFileTime&, const TFileTime&) = default;
};

// Seconds between 1601-01-01 and the Unix epoch.
inline constexpr int64_t kFileTimeEpochOffsetSeconds = 11644473600LL;

// A Unix time (seconds and nanoseconds, possibly before 1970) as TFileTime; times before
// 1601 clamp to 0.
inline TFileTime FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
    int64_t ticks = (seconds + kFileTimeEpochOffsetSeconds) * 10000000LL + nanoseconds / 100;
    return TFileTime::FromTicks(ticks < 0 ? 0 : uint64_t(ticks));
}

inline TFileTime FileTimeFromTimespec(const timespec& ts) {
    return FileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

}  // namespace twinfold
