// SPDX-License-Identifier: MIT
// Running a worker to its end in a test, and the lines it reports in one text that a failed
// comparison shows whole.
#pragma once

#include <string>
#include <vector>

#include "platform/thread.h"

namespace twinfold::testing {

// Starts the suspended worker and waits, running its main-thread calls, until it has ended.
void RunToEnd(TThread& worker);

// The lines, each followed by "|".
std::string Lines(const std::vector<std::string>& lines);

}  // namespace twinfold::testing
