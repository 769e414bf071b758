// SPDX-License-Identifier: MIT
// Drives TFindUtility from the test's main thread, as the command-line tool does.
#include "unit/search_fixture.h"

namespace twinfold::testing {

std::unique_ptr<TFindUtility> RunSearch(const std::vector<std::string>& places,
                                        const std::string& mask,
                                        const std::function<void(TFindUtility&)>& configure) {
    auto search = std::make_unique<TFindUtility>(true);
    search->FFolders = places;
    search->SetFileMask(mask);
    // The few files of a test's tree are read through rings as a large search's are (the
    // test run repeats these tests without rings).
    search->CompareSizes.RingsFrom = 0;
    TFindUtility* raw = search.get();
    search->OnTerminate = [raw](TThread&) { raw->FFinished = true; };
    if (configure) configure(*search);
    search->Resume();
    search->WaitFor();
    return search;
}

std::vector<std::string> RecordedFiles(TFindUtility& search) {
    std::vector<std::string> names;
    auto records = search.FFileList.LockList();
    for (const TFileItem* item : records) names.push_back(item->FullName());
    return names;
}

std::vector<std::vector<std::string>> DisplayedGroups(TFindUtility& search) {
    std::vector<std::vector<std::string>> groups;
    for (const TResultRow& row : BuildResultRows(search.FFileList)) {
        if (groups.size() < size_t(row.Group)) groups.emplace_back();
        groups.back().push_back(row.Folder + row.Name);
    }
    return groups;
}

}  // namespace twinfold::testing
