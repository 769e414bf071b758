// SPDX-License-Identifier: MIT
// twinfold-cli: finds the groups of identical files in the given places and prints them.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/cli_options.h"
#include "engine/duplicate_report.h"
#include "engine/find_utility.h"
#include "platform/open_file_limit.h"
#include "platform/thread.h"

namespace {

using namespace twinfold;

// One self-updating line on a terminal, so that a long search never looks hung.
class TProgressLine {
public:
    explicit TProgressLine(bool enabled) : enabled_(enabled) {}
    void Show(const TFindUtility& search) {
        if (!enabled_) return;
        char text[160];
        int length = std::snprintf(text, sizeof text, "%llu folders, %llu files, %.1f MB compared",
                                   static_cast<unsigned long long>(search.FoldersWalked()),
                                   static_cast<unsigned long long>(search.FilesFound()),
                                   double(search.BytesCompared()) / 1e6);
        std::fprintf(stderr, "\r%s%*s", text, width_ > length ? width_ - length : 0, "");
        width_ = std::max(width_, length);
        std::fflush(stderr);
    }
    void Clear() {
        if (enabled_ && width_ > 0) std::fprintf(stderr, "\r%*s\r", width_, "");
        width_ = 0;
    }

private:
    bool enabled_;
    int width_ = 0;
};

std::string CurrentFolder() {
    std::string buffer(4096, '\0');
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.c_str();
}

void Warn(const std::string& folder, int error) {
    std::fputs("twinfold-cli: cannot list ", stderr);
    std::fwrite(folder.data(), 1, folder.size(), stderr);
    std::fprintf(stderr, ": %s\n", std::strerror(error));
}

int Run(const TCliOptions& options) {
    TFindUtility search(true);
    const std::string here = CurrentFolder();
    for (const std::string& place : options.Places)
        search.FFolders.push_back(AbsolutePlace(place, here));
    search.SetFileMask(options.Mask);
    search.OnTerminate = [&search](TThread&) { search.FFinished = true; };

    TProgressLine progress(isatty(STDERR_FILENO) == 1);
    search.Resume();
    while (!search.ExecuteReturned()) {
        CheckSynchronizeWait(100);
        progress.Show(search);
    }
    search.WaitFor();
    progress.Clear();

    size_t placesFailed = 0;
    for (const TListingFailure& failure : search.ListingFailures()) {
        Warn(failure.Folder, failure.Error);
        if (failure.IsPlace) ++placesFailed;
    }
    if (placesFailed == options.Places.size()) {
        std::fputs("twinfold-cli: no place could be listed\n", stderr);
        return 1;
    }

    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    TDuplicateSummary summary = WriteDuplicateGroups(search.FFileList.LockList(), stdout,
                                                     options.PlainLineFeeds ? "\n" : "\r\n");
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "twinfold-cli: cannot write the list: %s\n", std::strerror(errno));
        return 3;
    }
    std::fprintf(stderr,
                 "%llu files examined, %llu groups, %llu files in groups, %llu bytes in copies "
                 "beyond one file per group\n",
                 static_cast<unsigned long long>(summary.FilesExamined),
                 static_cast<unsigned long long>(summary.Groups),
                 static_cast<unsigned long long>(summary.FilesInGroups),
                 static_cast<unsigned long long>(summary.RedundantBytes));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    RaiseOpenFileLimit();
    const TCliOptions options = ParseCliArguments(argc, argv);
    if (options.Help) {
        std::fputs(kCliUsage, stdout);
        return 0;
    }
    if (!options.Error.empty()) {
        std::fprintf(stderr, "twinfold-cli: %s\nTry 'twinfold-cli --help' for more information.\n",
                     options.Error.c_str());
        return 2;
    }
    return Run(options);
}
