// SPDX-License-Identifier: MIT
// How many requests a search keeps in flight: on a local disk one worker a processor (the
// program's arena); on a share of another machine, where each request waits for the network,
// many more, each a thread blocked in the kernel, not one that computes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace twinfold {

// Requests in flight on a remote place when no number is given: over sshfs with 1 ms a packet
// the walk of 50,000 files took 1.3 s with 64, 4.3 s with 15 (bench/README.md).
constexpr size_t kRemoteJobs = 64;
// The most a user may ask for (--jobs, Jobs=): more threads than that only cost memory.
constexpr int kMaxJobs = 1024;

// jobs: the user's number, 0 for automatic. Returns the slots of the arena the search should
// have, or 0 for the program's arena: automatic on local places only.
size_t SearchJobs(int jobs, bool anyPlaceRemote, size_t processors);

// Whether any of the places (folders) is on a remote file system.
bool AnyPlaceRemote(const std::vector<std::string>& places);

}  // namespace twinfold
