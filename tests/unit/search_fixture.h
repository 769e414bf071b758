// SPDX-License-Identifier: MIT
// Runs a whole search over real folders the way the window does, for the engine tests.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/result_rows.h"
#include "engine/search_thread.h"

namespace twinfold::testing {

// The request of a test's search: its places and mask, the files read through rings as a
// large search's are (the test run repeats these tests without rings).
TSearchRequest TestRequest(const std::vector<std::string>& places, const std::string& mask = "");

// Creates the thread suspended with the request and the events and runs it to the end on this
// thread's queue; beforeStart (may be empty) acts on the thread just before the start.
std::unique_ptr<TSearchThread> RunRequest(
    TSearchRequest request, TSearchEvents events = {},
    const std::function<void(TSearchThread&)>& beforeStart = nullptr);

// The same for a TestRequest; configure lets a test change the request and attach events.
std::unique_ptr<TSearchThread> RunSearch(
    const std::vector<std::string>& places, const std::string& mask = "",
    const std::function<void(TSearchRequest&, TSearchEvents&)>& configure = nullptr);

// Full names of all records, in list order.
std::vector<std::string> RecordedFiles(TSearchThread& search);

// Groups as full names in display order, one inner list per group.
std::vector<std::vector<std::string>> DisplayedGroups(TSearchThread& search);

}  // namespace twinfold::testing
