// SPDX-License-Identifier: MIT
#include "platform/descriptor.h"

#include <unistd.h>

namespace twinfold {

// Assignment closes the descriptor held before, then empties the source, so no two objects close
// the same one.
TDescriptor& TDescriptor::operator=(TDescriptor&& other) noexcept {
    if (this != &other) {
        Reset();
        fd_ = other.Release();
    }
    return *this;
}

void TDescriptor::Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

}  // namespace twinfold
