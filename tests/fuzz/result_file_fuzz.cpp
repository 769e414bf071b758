// SPDX-License-Identifier: MIT
// Fuzzes the result file reader with arbitrary bytes: it must end with a list or a reason,
// and a list it takes holds only absolute paths without zero bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "operations/result_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    twinfold::TResultFile result;
    std::string error;
    if (!twinfold::ParseResultFile(text, result, error)) {
        if (error.empty() || !result.Groups.empty()) __builtin_trap();
        return 0;
    }
    for (const twinfold::TResultFileGroup& group : result.Groups)
        for (const twinfold::TResultFileEntry& file : group.Files)
            if (file.Path.empty() || file.Path[0] != '/' ||
                file.Path.find('\0') != std::string::npos || file.Size < 0)
                __builtin_trap();
    return 0;
}
