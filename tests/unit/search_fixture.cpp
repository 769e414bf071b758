// SPDX-License-Identifier: MIT
// Drives TSearchThread from the test's main thread, as the command-line tool does.
#include "unit/search_fixture.h"

namespace twinfold::testing {

std::unique_ptr<TSearchThread> RunSearch(const std::vector<std::string>& places,
                                         const std::string& mask,
                                         const std::function<void(TSearchThread&)>& configure) {
    auto search = std::make_unique<TSearchThread>(true);
    search->folders_ = places;
    search->SetFileMask(mask);
    // The few files of a test's tree are read through rings as a large search's are (the
    // test run repeats these tests without rings).
    search->CompareSizes.RingsFrom = 0;
    TSearchThread* raw = search.get();
    search->SetOnTerminate([raw](TThread&) { raw->finished_ = true; });
    if (configure) configure(*search);
    search->Resume();
    search->WaitFor();
    return search;
}

std::vector<std::string> RecordedFiles(TSearchThread& search) {
    std::vector<std::string> names;
    auto records = search.fileList_.LockList();
    for (const TFileItem* item : records) names.push_back(item->FullName());
    return names;
}

std::vector<std::vector<std::string>> DisplayedGroups(TSearchThread& search) {
    std::vector<std::vector<std::string>> groups;
    for (const TResultRow& row : BuildResultRows(search.fileList_)) {
        if (groups.size() < size_t(row.Group)) groups.emplace_back();
        groups.back().push_back(row.Folder + row.Name);
    }
    return groups;
}

}  // namespace twinfold::testing
