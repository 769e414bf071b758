// SPDX-License-Identifier: MIT
// Private and recovery names with a random part from the kernel.
#include "operations/removal_names.h"

#include <sys/random.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>

namespace twinfold {
namespace {

constexpr size_t kMaxNameBytes = 255;
constexpr size_t kHexDigits = 16;
constexpr const char* kRecoveryInfix = ".twinfold-recovered-";

uint64_t RandomBits() {
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) == ssize_t(sizeof bits)) return bits;
    // Early in boot the pool may not be ready; the names need to differ, not to be secret.
    static thread_local std::mt19937_64 fallback{std::random_device{}()};
    return fallback();
}

std::string Hex(uint64_t bits, int digits) {
    static const char kHex[] = "0123456789abcdef";
    std::string text(size_t(digits), '0');
    for (int i = digits - 1; i >= 0; --i, bits >>= 4) text[size_t(i)] = kHex[bits & 15];
    return text;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

}  // namespace

// Seeded from the kernel once per thread and stepped on from there: the names must differ
// from each other and from other runs', not be secret, and a system call per file would cost
// as much as a tenth of the removal itself. The process ID is asked for each time: a child
// made by fork has its own.
std::string NewPrivateName() {
    static thread_local uint64_t state = RandomBits();
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return kPrivateNamePrefix + Hex(state, int(kHexDigits)) + "-" + std::to_string(getpid());
}

std::string PrivateNameFor(const std::string& name) {
    std::string privateName = NewPrivateName();
    if (privateName.size() + 1 + name.size() > kMaxNameBytes) return {};
    privateName += '-';
    privateName += name;
    return privateName;
}

bool IsPrivateName(const char* name) {
    return std::strncmp(name, kPrivateNamePrefix, std::strlen(kPrivateNamePrefix)) == 0;
}

bool ParsePrivateName(const char* name, TPrivateName& parsed) {
    parsed = {};
    if (!IsPrivateName(name)) return false;
    const char* at = name + std::strlen(kPrivateNamePrefix);
    for (size_t i = 0; i < kHexDigits; ++i)
        if (!IsHexDigit(at[i])) return false;
    at += kHexDigits;
    if (*at == '\0') return true;  // an older program's name
    if (*at != '-' || at[1] < '1' || at[1] > '9') return false;
    int64_t process = 0;
    for (++at; *at >= '0' && *at <= '9'; ++at) {
        process = process * 10 + (*at - '0');
        if (process > INT32_MAX) return false;
    }
    parsed.HasProcess = true;
    parsed.Process = pid_t(process);
    if (*at == '\0') return true;
    if (*at != '-' || at[1] == '\0') return false;
    parsed.Original = at + 1;
    if (parsed.Original == "." || parsed.Original == "..") return false;
    return true;
}

std::string RecoveryName(const std::string& name) {
    const std::string suffix = kRecoveryInfix + Hex(RandomBits(), 8);
    const size_t room = kMaxNameBytes - suffix.size();
    if (name.size() <= room) return name + suffix;
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut) + suffix;
}

}  // namespace twinfold
