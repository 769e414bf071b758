// SPDX-License-Identifier: MIT
// Runs a whole search over real folders the way the window does, for the engine tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/result_rows.h"
#include "engine/search_thread.h"

namespace twinfold::testing {

// Creates the thread suspended, sets places and mask, runs it to the end on this thread's
// queue; configure lets a test attach handlers before the start.
std::unique_ptr<TSearchThread> RunSearch(
    const std::vector<std::string>& places, const std::string& mask = "",
    const std::function<void(TSearchThread&)>& configure = nullptr);

// Full names of all records, in list order.
std::vector<std::string> RecordedFiles(TSearchThread& search);

// Groups as full names in display order, one inner list per group.
std::vector<std::vector<std::string>> DisplayedGroups(TSearchThread& search);

}  // namespace twinfold::testing
