// SPDX-License-Identifier: MIT
// The number of requests a search keeps in flight, from the user's choice and the places.
#include "engine/search_jobs.h"

#include <algorithm>

#include "platform/remote_file_system.h"

namespace twinfold {

size_t SearchJobs(int jobs, bool anyPlaceRemote, size_t processors) {
    if (jobs > 0) return size_t(std::min(jobs, kMaxJobs));
    if (!anyPlaceRemote) return 0;
    return std::max(kRemoteJobs, processors);
}

bool AnyPlaceRemote(const std::vector<std::string>& places) {
    return std::any_of(places.begin(), places.end(),
                       [](const std::string& place) { return IsOnRemoteFileSystem(place); });
}

}  // namespace twinfold
