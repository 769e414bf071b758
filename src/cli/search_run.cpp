// SPDX-License-Identifier: MIT
// The command-line tool's run of a search, from the start to the exit status.
#include "cli/search_run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "cli/duplicate_report.h"
#include "cli/folder_report.h"
#include "engine/protected_places.h"
#include "i18n/phrases.h"
#include "operations/marked_list.h"
#include "operations/operation_plan.h"
#include "operations/removal_requests.h"
#include "platform/thread.h"

namespace twinfold {
namespace {

// One self-updating line on a terminal, so that a long search never looks hung.
class TProgressLine {
public:
    // When err goes to a file or a pipe, Show and Clear write nothing, so that a log gets no
    // carriage returns.
    TProgressLine(std::FILE* err) : err_(err), enabled_(isatty(fileno(err)) == 1) {}
    void Show(const TSearchThread& search) {
        if (!enabled_) return;
        char text[160];
        // Even with counts of 20 digits the text stays well under 160 characters, so length is
        // what really stands on the line.
        int length = std::snprintf(text, sizeof text, "%llu folders, %llu files, %.1f MB compared",
                                   static_cast<unsigned long long>(search.FoldersWalked()),
                                   static_cast<unsigned long long>(search.FilesFound()),
                                   double(search.BytesCompared()) / 1e6);
        // The carriage return overwrites the line in place. A shorter text is padded over the rest
        // of the longer one: after 40 characters, a text of 37 gets 3 blanks. The flush is needed
        // because no newline ends the line.
        std::fprintf(err_, "\r%s%*s", text, width_ > length ? width_ - length : 0, "");
        width_ = std::max(width_, length);
        std::fflush(err_);
    }
    // Blanks the widest text shown and returns to the first column, so that the next message
    // starts on an empty line. With width_ back at 0 a second call writes nothing.
    void Clear() {
        if (enabled_ && width_ > 0) std::fprintf(err_, "\r%*s\r", width_, "");
        width_ = 0;
    }

private:
    std::FILE* err_;
    bool enabled_;
    int width_ = 0;
};

// The text in what brings its own trailing space, since the path follows it directly. The path
// goes out by its size, as its bytes, and error is an errno value for strerror.
void Warn(std::FILE* err, const char* what, const std::string& path, int error) {
    std::fprintf(err, "twinfold-cli: %s", what);
    if (path.empty()) std::fputs("\"\"", err);  // an empty place
    std::fwrite(path.data(), 1, path.size(), err);
    std::fprintf(err, ": %s\n", std::strerror(error));
}

// The files the keep rules mark, with the summary's counts.
struct TMarkedSummary {
    uint64_t Files = 0;
    uint64_t Bytes = 0;
    uint64_t GroupsLeftUnmarked = 0;
};

// The rows of the search, marked by the keep rules, with the summary's counts.
std::vector<TResultRow> MarkedRows(TSearchThread& search, const TCliOptions& options,
                                   TMarkedSummary& summary) {
    std::vector<TResultRow> rows = BuildResultRows(search.FileList());
    TProtectedPlaces places(search.Request().ProtectedPlaces);
    // Protected is set before MarkKeeping gets the rows; set later, it could have no effect on the
    // marks.
    if (!places.Empty())
        for (TResultRow& row : rows) row.Protected = places.Covers(row.Folder);
    // Only the order and the chosen place come from the options; the other rules keep their
    // defaults.
    TKeepRules rules = DefaultKeepRules();
    rules.Order = options.KeepOrder;
    rules.ChosenPlace = options.KeepPlace;
    const TKeepMarks marks = MarkKeeping(rows, rules);
    summary.GroupsLeftUnmarked = marks.GroupsLeftUnmarked;
    // Marks runs parallel to rows, so the rows must not be reordered between MarkKeeping and this
    // loop. A mark adds 1 to Files: marks 0, 1, 1 on rows that free 10 bytes each give 2 files and
    // 20 bytes.
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i].Checked = marks.Marks[i];
        summary.Files += rows[i].Checked;
        if (rows[i].Checked) summary.Bytes += uint64_t(rows[i].FreedBytes());
    }
    return rows;
}

// A failed write is not reported here. It sets the stream's error indicator, which RunCliSearch
// tests once the list is out.
void WriteLine(const std::string& line, const char* lineEnd, std::FILE* out) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputs(lineEnd, out);
}

// What the operation would do to each marked file, and the plan's summary (--plan).
TMarkedSummary WritePlan(TSearchThread& search, const TCliOptions& options, std::FILE* out,
                         const char* lineEnd) {
    TMarkedSummary summary;
    const std::vector<TResultRow> rows = MarkedRows(search, options, summary);
    TOperationRequest request;
    request.Kind = options.PlanKind;
    request.TargetFolder = options.PlanTarget;
    request.ProtectedPlaces = search.Request().ProtectedPlaces;
    request.Places = search.Request().Places;
    // The marks set by MarkedRows pick the rows for the request. The lambda refers to rows, which
    // lives until this function returns.
    TakeMarkedRows(
        request, rows, [&rows](size_t row) { return rows[row].Checked; }, false);
    const TOperationPlan plan = PlanOperation(request);
    // The reasons are the window's, in English.
    LoadDefaultPhrases();
    // The phrases have to be loaded by now, since these lines are worded from them. The plan is
    // only printed here, one line per file and then its summary, all of it to out as the list
    // itself.
    for (const TPlannedFile& file : plan.Files) WriteLine(PlanLine(file, plan.Kind), lineEnd, out);
    WriteLine(PlanSummary(plan, std::to_string(plan.Bytes)), lineEnd, out);
    return summary;
}

// The marked files alone (--print-marked), or every group with its marks (csv or json with
// --keep).
TMarkedSummary WriteMarkedFiles(TSearchThread& search, const TCliOptions& options, std::FILE* out,
                                const char* lineEnd, bool everyRow) {
    TMarkedSummary summary;
    const std::vector<TResultRow> rows = MarkedRows(search, options, summary);
    TGroupListWriter writer(
        lineEnd,
        [out](std::string_view text) {
            // A short write is told to the writer as false; the stream's error indicator keeps it
            // for RunCliSearch as well.
            return std::fwrite(text.data(), 1, text.size(), out) == text.size();
        },
        options.Format);
    if (everyRow) {
        // Every group, as the list of groups has them: the result file's header too.
        const TSearchRequest& request = search.Request();
        writer.SetSearch(MakeSearchRecord(request.Places, request.Mask, request.Filters));
        for (size_t i = 0; i < rows.size(); ++i) {
            const TResultRow& row = rows[i];
            // A group ends where the number changes, so rows of one group must be adjacent. Groups
            // 4, 4, 7 give one NextGroup, before the third row; the test of i keeps the first row
            // from looking at the one before it.
            if (i > 0 && row.Group != rows[i - 1].Group) writer.NextGroup();
            writer.AddFile(
                {row.Folder, row.Name, row.Size(), row.LastWrite(), row.Crc, row.Checked});
        }
    } else {
        WriteMarkedRows(rows, writer);
    }
    writer.Finish();
    return summary;
}

}  // namespace

// Changes options in place on purpose: MarkedRows and WritePlan later read KeepPlace and
// PlanTarget from the options, not from the request. RunCliSearch therefore needs these same
// options, after this call.
TSearchRequest CliSearchRequest(TCliOptions& options, const std::string& currentFolder) {
    for (std::string& place : options.Places) place = AbsolutePlace(place, currentFolder);
    for (std::string& place : options.ProtectedPlaces) place = AbsolutePlace(place, currentFolder);
    // Empty means that no place was given, and it stays empty instead of being resolved against
    // currentFolder. The same holds for PlanTarget below.
    if (!options.KeepPlace.empty())
        options.KeepPlace = AbsolutePlace(options.KeepPlace, currentFolder);
    if (!options.PlanTarget.empty())
        options.PlanTarget = AbsolutePlace(options.PlanTarget, currentFolder);
    // The places are copied here, so the loops above must have made them absolute already.
    TSearchRequest request{.Places = options.Places,
                           .ProtectedPlaces = options.ProtectedPlaces,
                           .Mask = options.Mask,
                           .Filters = options.Filters,
                           .Jobs = options.Jobs,
                           .CollectFolders = options.Folders};
    // Only the request's copy of the filters is made absolute; options.Filters keeps the excluded
    // places as they were given.
    for (std::string& excluded : request.Filters.ExcludedPlaces)
        excluded = AbsolutePlace(excluded, currentFolder);
    return request;
}

// Waits for the search, reports what could not be read, writes one kind of list to out and the
// counts to err. The checks are ordered by weight: a fatal error wins over no place listed, that
// over a failed write, and kCliIncomplete is left for a run whose list was written. Keeping
// messages on err lets out be redirected as a clean list.
int RunCliSearch(TSearchThread& search, const TCliOptions& options, std::FILE* out,
                 std::FILE* err) {
    // Set before Resume, so that the handler is in place however soon the search ends.
    search.SetOnTerminate([&search](TThread&) { search.MarkFinished(); });
    TProgressLine progress(err);
    search.Resume();
    while (!search.ExecuteReturned()) {
        CheckSynchronizeWait(100);
        progress.Show(search);
    }
    // The results below are read only after the thread has ended. The progress line is cleared
    // before the first warning, since both go to err.
    search.WaitFor();
    progress.Clear();

    for (const std::string& place : search.ExcludedPlacesSkipped()) {
        std::fputs("twinfold-cli: not searched, since it is an excluded folder: ", err);
        std::fwrite(place.data(), 1, place.size(), err);
        std::fputc('\n', err);
    }
    size_t placesFailed = 0;
    const std::vector<TListingFailure> failures = search.ListingFailures();
    for (const TListingFailure& failure : failures) {
        Warn(err, failure.Partial ? "listed only in part, " : "cannot list ", failure.Folder,
             failure.Error);
        // Folders below a place and places listed in part do not count. With two places and one of
        // them failed the run goes on and ends as kCliIncomplete.
        if (failure.IsPlace && !failure.Partial) ++placesFailed;
    }
    const std::vector<TUnreadFile> unread = search.UnreadFiles();
    for (const TUnreadFile& file : unread) Warn(err, "cannot read ", file.Path, file.Error);
    // What was found before the error is not all there is: no groups are written.
    if (search.FatalError()) {
        std::fprintf(err, "twinfold-cli: the search stopped on an error: %s\n",
                     search.FatalErrorText().c_str());
        return kCliSearchFailed;
    }
    // Also true for a request without places, where both sides are 0.
    if (placesFailed == search.Request().Places.size()) {
        std::fputs("twinfold-cli: no place could be listed\n", err);
        return kCliNoPlaceListed;
    }

    const char* lineEnd = options.PlainLineFeeds ? "\n" : "\r\n";
    TMarkedSummary marked;
    TDuplicateSummary summary;
    size_t foldersListed = 0;
    // Plan counts as marking too: it works on the marked rows, and the line about marks closes its
    // summary.
    const bool marks = options.PrintMarked || options.KeepGiven || options.Plan;
    // Under a tight limit of the address space the list's texts may find no room where the
    // search found it: the list is then not written whole, and the tool says so.
    try {
        // The first match decides: a plan, then marked files, then folders, then the plain groups.
        // Each branch also fills summary, which the counts on err need whatever was written to
        // out.
        if (options.Plan) {
            marked = WritePlan(search, options, out, lineEnd);
            summary = CountDuplicateGroups(search.FileList().LockList());
        } else if (marks) {
            // With PrintMarked only the marked files are written; with keep rules alone, every row
            // with its mark.
            marked = WriteMarkedFiles(search, options, out, lineEnd, !options.PrintMarked);
            summary = CountDuplicateGroups(search.FileList().LockList());
        } else if (options.Folders) {
            // The list stays locked over the figures, the report and the counts, so that all three
            // describe the same records.
            auto records = search.FileList().LockList();
            const TFolderReport report = ComputeFolderFigures(search.FolderTree(), records);
            foldersListed = report.Listed.size();
            // The result is not needed here: a failed fwrite also sets the error indicator of out,
            // which is tested below.
            WriteFolderReport(search.FolderTree(), report, out, lineEnd, options.Format);
            summary = CountDuplicateGroups(records);
        } else {
            const TSearchRequest& request = search.Request();
            const TSearchRecord record =
                MakeSearchRecord(request.Places, request.Mask, request.Filters);
            summary = WriteDuplicateGroups(search.FileList().LockList(), out, lineEnd,
                                           options.Format, &record);
        }
    } catch (const std::bad_alloc&) {
        // What was already written goes out ahead of the message; the status tells that the list
        // is not whole.
        std::fflush(out);
        std::fputs("twinfold-cli: cannot write the list: out of memory\n", err);
        return kCliWriteFailed;
    }
    // A full disk may show only when the buffer is flushed, and ferror catches earlier writes
    // whose results were dropped. This comes before the counts, so that no summary follows a list
    // that failed.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "twinfold-cli: cannot write the list: %s\n", std::strerror(errno));
        return kCliWriteFailed;
    }
    // No newline yet: the parts on filters, folders and unread files join this line when they
    // apply, and the fputc below ends it.
    std::fprintf(err,
                 "%llu files examined, %llu groups, %llu files in groups, %llu bytes in copies "
                 "beyond one file per group",
                 static_cast<unsigned long long>(summary.FilesExamined),
                 static_cast<unsigned long long>(summary.Groups),
                 static_cast<unsigned long long>(summary.FilesInGroups),
                 static_cast<unsigned long long>(summary.RedundantBytes));
    if (search.Request().Filters.Any())
        std::fprintf(err, ", %llu files and %llu folders left out by filters",
                     static_cast<unsigned long long>(search.FilesLeftOut()),
                     static_cast<unsigned long long>(search.FoldersLeftOut()));
    if (!failures.empty())
        std::fprintf(err, ", %llu folders could not be listed",
                     static_cast<unsigned long long>(failures.size()));
    if (!unread.empty())
        std::fprintf(err, ", %llu files could not be read",
                     static_cast<unsigned long long>(unread.size()));
    std::fputc('\n', err);
    if (options.Folders)
        std::fprintf(err, "%llu folders walked, %llu listed\n",
                     static_cast<unsigned long long>(search.FolderTree().Nodes.size()),
                     static_cast<unsigned long long>(foldersListed));
    if (marks)
        std::fprintf(err,
                     "%llu files marked, %llu bytes in them, %llu groups left without a mark\n",
                     static_cast<unsigned long long>(marked.Files),
                     static_cast<unsigned long long>(marked.Bytes),
                     static_cast<unsigned long long>(marked.GroupsLeftUnmarked));
    // A copy may lie in what could not be read: the groups are not the whole answer.
    return failures.empty() && unread.empty() ? kCliDone : kCliIncomplete;
}

}  // namespace twinfold
