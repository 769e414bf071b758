// SPDX-License-Identifier: MIT
// The scan filters: the filters window, the exclude box, and the words in the status line
// that say which filters a search had, so that nobody wonders where a file went.
#include <QLineEdit>
#include <algorithm>
#include <limits>

#include "engine/search_jobs.h"
#include "engine/search_thread.h"
#include "i18n/translator.h"
#include "platform/path_text.h"
#include "support/size_and_time_texts.h"
#include "ui/common/display_text.h"
#include "ui/main_window/main_window.h"
#include "ui/places/places_panel.h"

namespace twinfold {

// Holds the user's filter settings and job count between searches, and turns them into a search's
// filter set and the words that describe it. SearchFilters joins the stored settings with the
// exclude box and the excluded places as they stand at the call. FilterSummary and FilteredOut
// read the filter set handed to them instead of the window's current one, so edits made since do
// not alter the text.
void TMainWindow::OnFilters() {
    // The dialog works on a copy, so filters_ stays as it was when EditFilters returns false.
    TScanFilters edited = filters_;
    if (dialogs_->EditFilters(this, edited)) filters_ = edited;
}

void TMainWindow::OnJobs() {
    int jobs = jobs_;
    // Out-of-range answers are pulled to the nearest bound: -1 is stored as 0.
    if (dialogs_->EditJobs(this, jobs)) jobs_ = std::clamp(jobs, 0, kMaxJobs);
}

TScanFilters TMainWindow::SearchFilters() const {
    TScanFilters filters = filters_;
    filters.SetExclude(excludeMaskEdit_->text().toStdString());
    filters.ExcludedPlaces = ExcludedPlaces();
    return filters;
}

std::string TMainWindow::FilterSummary(const TScanFilters& filters) const {
    std::vector<std::string> parts;
    if (filters.MinSize > 0) parts.push_back("\u2265 " + FormatFileSize(filters.MinSize));
    // The largest int64_t means no upper limit, so it adds no part.
    if (filters.MaxSize != std::numeric_limits<int64_t>::max())
        parts.push_back("\u2264 " + FormatFileSize(filters.MaxSize));
    if (filters.SkipEmpty) parts.push_back(Translator.GetPhrase(TPhraseId::NoEmptyFiles));
    if (filters.SkipHidden) parts.push_back(Translator.GetPhrase(TPhraseId::NoHiddenNames));
    if (!filters.Exclude.empty())
        parts.push_back(Translator.GetPhrase(TPhraseId::Excluding) + filters.ExcludeText);
    if (!filters.ExcludedPlaces.empty())
        parts.push_back(Translator.GetPhrase(TPhraseId::ExcludedPlacesCount) +
                        std::to_string(filters.ExcludedPlaces.size()));
    std::string summary;
    // The separator goes before every part but the first: "a" and "b" give "a, b".
    for (const std::string& part : parts) summary += (summary.empty() ? "" : ", ") + part;
    // With no parts the result is empty, without the prefix.
    return summary.empty() ? summary : Translator.GetPhrase(TPhraseId::FiltersPrefix) + summary;
}

std::string TMainWindow::FilteredOut(const TScanFilters& filters, uint64_t leftOut,
                                     uint64_t foldersLeftOut,
                                     const std::vector<std::string>& places) const {
    if (!filters.Any()) return "";
    std::string text = Translator.GetPhrase(TPhraseId::LeftOutByFilters) +
                       PhraseWith(TPhraseId::FilesAndFoldersCount,
                                  {std::to_string(leftOut), std::to_string(foldersLeftOut)})
                           .toStdString() +
                       " (" + FilterSummary(filters) + ")";
    // A place is walked even when its own name matches the exclude mask: say so.
    for (const std::string& place : places) {
        std::string name = WithoutSlash(place);
        // "/home/me" gives "me"; without a slash, npos + 1 wraps to 0 and keeps the whole name.
        // The root leaves an empty name, which is skipped below.
        name = name.substr(name.rfind('/') + 1);
        if (!name.empty() && !filters.EntersFolder(name))
            text += Translator.GetPhrase(TPhraseId::PlaceMatchesExclude) + place;
    }
    return text;
}

}  // namespace twinfold
