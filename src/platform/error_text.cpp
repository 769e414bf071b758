// SPDX-License-Identifier: MIT
#include "platform/error_text.h"

#include <cstring>

namespace twinfold {

std::string ErrorText(int error) {
    char buffer[1024] = {};
    // The GNU strerror_r returns the text, which need not be in the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return text != nullptr ? text : "";
}

}  // namespace twinfold
