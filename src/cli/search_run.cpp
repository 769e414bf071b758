// SPDX-License-Identifier: MIT
// The command-line tool's run of a search, from the start to the exit status.
#include "cli/search_run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/duplicate_report.h"
#include "platform/thread.h"

namespace twinfold {
namespace {

// One self-updating line on a terminal, so that a long search never looks hung.
class TProgressLine {
public:
    TProgressLine(std::FILE* err) : err_(err), enabled_(isatty(fileno(err)) == 1) {}
    void Show(const TFindUtility& search) {
        if (!enabled_) return;
        char text[160];
        int length = std::snprintf(text, sizeof text, "%llu folders, %llu files, %.1f MB compared",
                                   static_cast<unsigned long long>(search.FoldersWalked()),
                                   static_cast<unsigned long long>(search.FilesFound()),
                                   double(search.BytesCompared()) / 1e6);
        std::fprintf(err_, "\r%s%*s", text, width_ > length ? width_ - length : 0, "");
        width_ = std::max(width_, length);
        std::fflush(err_);
    }
    void Clear() {
        if (enabled_ && width_ > 0) std::fprintf(err_, "\r%*s\r", width_, "");
        width_ = 0;
    }

private:
    std::FILE* err_;
    bool enabled_;
    int width_ = 0;
};

void Warn(std::FILE* err, const std::string& folder, int error) {
    std::fputs("twinfold-cli: cannot list ", err);
    if (folder.empty()) std::fputs("\"\"", err);  // an empty place
    std::fwrite(folder.data(), 1, folder.size(), err);
    std::fprintf(err, ": %s\n", std::strerror(error));
}

}  // namespace

void PrepareCliSearch(TFindUtility& search, const TCliOptions& options,
                      const std::string& currentFolder) {
    for (const std::string& place : options.Places)
        search.FFolders.push_back(AbsolutePlace(place, currentFolder));
    search.SetFileMask(options.Mask);
    search.FFilters = options.Filters;
    for (std::string& excluded : search.FFilters.ExcludedPlaces)
        excluded = AbsolutePlace(excluded, currentFolder);
}

int RunCliSearch(TFindUtility& search, const TCliOptions& options, std::FILE* out, std::FILE* err) {
    search.OnTerminate = [&search](TThread&) { search.FFinished = true; };
    TProgressLine progress(err);
    search.Resume();
    while (!search.ExecuteReturned()) {
        CheckSynchronizeWait(100);
        progress.Show(search);
    }
    search.WaitFor();
    progress.Clear();

    for (const std::string& place : search.ExcludedPlacesSkipped()) {
        std::fputs("twinfold-cli: not searched, since it is an excluded folder: ", err);
        std::fwrite(place.data(), 1, place.size(), err);
        std::fputc('\n', err);
    }
    size_t placesFailed = 0;
    for (const TListingFailure& failure : search.ListingFailures()) {
        Warn(err, failure.Folder, failure.Error);
        if (failure.IsPlace) ++placesFailed;
    }
    // What was found before the error is not all there is: no groups are written.
    if (search.FatalError()) {
        std::fprintf(err, "twinfold-cli: the search stopped on an error: %s\n",
                     search.FatalErrorText().c_str());
        return kCliSearchFailed;
    }
    if (placesFailed == search.FFolders.size()) {
        std::fputs("twinfold-cli: no place could be listed\n", err);
        return kCliNoPlaceListed;
    }

    TDuplicateSummary summary = WriteDuplicateGroups(
        search.FFileList.LockList(), out, options.PlainLineFeeds ? "\n" : "\r\n", options.Format);
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "twinfold-cli: cannot write the list: %s\n", std::strerror(errno));
        return kCliWriteFailed;
    }
    std::fprintf(err,
                 "%llu files examined, %llu groups, %llu files in groups, %llu bytes in copies "
                 "beyond one file per group",
                 static_cast<unsigned long long>(summary.FilesExamined),
                 static_cast<unsigned long long>(summary.Groups),
                 static_cast<unsigned long long>(summary.FilesInGroups),
                 static_cast<unsigned long long>(summary.RedundantBytes));
    if (search.FFilters.Any())
        std::fprintf(err, ", %llu files left out by filters",
                     static_cast<unsigned long long>(search.FilesLeftOut()));
    std::fputc('\n', err);
    return kCliDone;
}

}  // namespace twinfold
