// SPDX-License-Identifier: MIT
#include "platform/descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace twinfold {

// Gives each descriptor a single owner across moves and writes whole buffers: a move closes what
// the target held, then empties the source.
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

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            return false;
        }
        // After a short write only the rest is tried again: 4 of 10 bytes written leaves 6.
        data.remove_prefix(size_t(written));
    }
    return true;
}

}  // namespace twinfold
