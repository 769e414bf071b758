// SPDX-License-Identifier: MIT
#include "common/worker_run.h"

namespace twinfold::testing {

void RunToEnd(TThread& worker) {
    // A suspended worker would never end, so it is resumed before the wait.
    worker.Resume();
    worker.WaitFor();
}

// {"a", "b"} gives "a|b|".
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "|";
    return text;
}

}  // namespace twinfold::testing
