// SPDX-License-Identifier: MIT
// Drives TSearchThread from the test's main thread, as the command-line tool does.
#include "unit/search_fixture.h"

namespace twinfold::testing {

// Builds a search request, runs it to its end while the caller waits, and turns the finished
// thread's list into plain strings that a test can compare. RunSearch chains TestRequest, the
// test's own changes and RunRequest; the two readers then take the thread that comes back.
TSearchRequest TestRequest(const std::vector<std::string>& places, const std::string& mask) {
    TSearchRequest request;
    request.Places = places;
    request.Mask = mask;
    request.CompareSizes.RingsFrom = 0;
    return request;
}

std::unique_ptr<TSearchThread> RunRequest(TSearchRequest request, TSearchEvents events,
                                          const std::function<void(TSearchThread&)>& beforeStart) {
    auto search = std::make_unique<TSearchThread>(std::move(request));
    search->SetEvents(std::move(events));
    TSearchThread* raw = search.get();
    // The raw pointer stays good after the return, which moves the ownership and not the thread
    // object.
    search->SetOnTerminate([raw](TThread&) { raw->MarkFinished(); });
    if (beforeStart) beforeStart(*search);
    search->Resume();
    search->WaitFor();
    return search;
}

std::unique_ptr<TSearchThread> RunSearch(
    const std::vector<std::string>& places, const std::string& mask,
    const std::function<void(TSearchRequest&, TSearchEvents&)>& configure) {
    TSearchRequest request = TestRequest(places, mask);
    TSearchEvents events;
    if (configure) configure(request, events);
    return RunRequest(std::move(request), std::move(events));
}

std::vector<std::string> RecordedFiles(TSearchThread& search) {
    std::vector<std::string> names;
    auto records = search.FileList().LockList();
    for (const TFileRecord* item : records) names.push_back(item->FullName());
    return names;
}

std::vector<std::vector<std::string>> DisplayedGroups(TSearchThread& search) {
    std::vector<std::vector<std::string>> groups;
    for (const TResultRow& row : BuildResultRows(search.FileList())) {
        // Counts on group numbers that start at 1 and rise by one: the first row of group 2 finds
        // one list and opens the second, the next finds two and joins it.
        if (groups.size() < size_t(row.Group)) groups.emplace_back();
        groups.back().push_back(row.Folder + row.Name);
    }
    return groups;
}

}  // namespace twinfold::testing
