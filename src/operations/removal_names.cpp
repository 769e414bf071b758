// SPDX-License-Identifier: MIT
// Private and recovery names with a random part from the kernel.
#include "operations/removal_names.h"

#include <sys/random.h>

#include <cstdint>
#include <cstring>
#include <random>

namespace twinfold {
namespace {

constexpr size_t kMaxNameBytes = 255;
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

}  // namespace

// Seeded from the kernel once per thread and stepped on from there: the names must differ
// from each other and from other runs', not be secret, and a system call per file would cost
// as much as a tenth of the removal itself.
std::string NewPrivateName() {
    static thread_local uint64_t state = RandomBits();
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return kPrivateNamePrefix + Hex(state, 16);
}

bool IsPrivateName(const char* name) {
    return std::strncmp(name, kPrivateNamePrefix, std::strlen(kPrivateNamePrefix)) == 0;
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
