// SPDX-License-Identifier: MIT
// The dry run of an operation: the worker's refusals, in its order, from looking only.
#include "operations/operation_plan.h"

#include <sys/stat.h>

#include "engine/protected_places.h"
#include "i18n/plural_text.h"
#include "i18n/translator.h"
#include "operations/folder_move.h"
#include "operations/outcome_texts.h"
#include "platform/path_text.h"

namespace twinfold {
namespace {

// Holds what the files of one plan share: the verdict on the target folder, found once in the
// constructor, and the kept copy chosen for each group, found when a file first needs it. It keeps
// a reference to the request, which must outlive it.
class TPlanner {
public:
    explicit TPlanner(const TOperationRequest& request)
        : request_(request),
          kind_(KindOf(request.Kind)),
          protected_(request.ProtectedPlaces),
          keptChoices_(request.KeptCopies.size(), kUnknown),
          looks_(TOperation::Delete) {
        // Set before the first CheckName, since looks_ is built for Delete whatever kind is
        // planned.
        looks_.LookOnly();
        if (kind_.NeedsTarget) {
            // The move's own test of its target, which keeps the folder it opened.
            TDescriptor opened;
            // Only the verdict is kept, for Refusal to give to each file; the opened folder is let
            // go at the end of this block.
            target_ = TFolderMove::CheckTargetFolder(WithSlash(request.TargetFolder),
                                                     request.Places, opened);
        }
    }

    TPlannedFile Plan(const TFileRequest& file) {
        TPlannedFile planned;
        planned.Path = file.Path;
        planned.Bytes = file.FreedBytes();
        planned.Outcome = Refusal(file);
        // A refused file keeps an empty Into and WholeGroup false. Past this point a link's group
        // has a valid index and an unchanged kept copy, which KeptCopy relies on.
        if (!planned.Outcome.Removed()) return planned;
        if (kind_.Links) planned.Into = KeptCopy(file).Path;
        if (kind_.NeedsTarget) planned.Into = request_.TargetFolder;
        // A negative KeptGroup means that the request names no kept copy for the file's group.
        planned.WholeGroup = kind_.Removes && file.KeptGroup < 0;
        return planned;
    }

private:
    // Both lie above any real index into a group's copies: kUnknown is not looked for yet, kNone
    // is looked for without success.
    static constexpr size_t kUnknown = SIZE_MAX - 1, kNone = SIZE_MAX;

    // As the worker refuses, in its order: before the file is looked at (Refusal), then as
    // the removal, the link or the move looks at it.
    TRemovalResult Refusal(const TFileRequest& file) {
        const std::string folder = FolderOf(file.Path);
        if (!folder.empty() && protected_.Covers(folder))
            return Problem(TRemovalProblem::Protected);
        if (kind_.Links) {
            // Tested before the group number is used as an index below.
            if (file.KeptGroup < 0 || size_t(file.KeptGroup) >= request_.KeptCopies.size())
                return Problem(TRemovalProblem::NoKeptCopy);
            // Comes before the look at the kept copies, so a file already linked is reported as
            // such even when none of them is unchanged.
            if (TLinkReplacement::IsLinkTo(file.Path, file.Identity,
                                           request_.KeptCopies[size_t(file.KeptGroup)]))
                return Problem(TRemovalProblem::AlreadyLinked);
        }
        if (file.KeptGroup >= 0 && KeptChoice(size_t(file.KeptGroup)) == kNone)
            return Problem(TRemovalProblem::KeptChanged);
        if (kind_.NeedsTarget && !target_.Removed()) return target_;
        TCheckedName checked;
        TRemovalResult looked = looks_.CheckName(file.Path, file.Identity, checked);
        if (!looked.Removed()) return looked;
        if ((kind_.Links || kind_.NeedsTarget) && checked.Entry.IsLink)
            return Problem(TRemovalProblem::SymbolicLink);
        // Compares the device just read for the marked file with the one recorded for the kept
        // copy.
        if (kind_.SameDeviceAsKept &&
            uint64_t(checked.Status.st_dev) != KeptCopy(file).Identity.Device)
            return Problem(TRemovalProblem::OtherDevice);
        return {};
    }

    // The first of the group's kept copies that is still the file the search compared.
    size_t KeptChoice(size_t group) {
        // A reference, so the answer is stored for the group's later files. With copy 0 changed
        // and copy 1 unchanged, it goes from kUnknown to kNone to 1, and the loop ends; when all
        // have changed, kNone stays and they are not looked at again.
        size_t& choice = keptChoices_[group];
        if (choice == kUnknown) {
            choice = kNone;
            const std::vector<TKeptCopy>& copies = request_.KeptCopies[group];
            for (size_t i = 0; i < copies.size() && choice == kNone; ++i)
                if (keptLooks_.Unchanged(copies[i].Path, copies[i].Identity)) choice = i;
        }
        return choice;
    }

    // Only once KeptChoice found one.
    const TKeptCopy& KeptCopy(const TFileRequest& file) {
        const size_t group = size_t(file.KeptGroup);
        return request_.KeptCopies[group][KeptChoice(group)];
    }

    const TOperationRequest& request_;
    const TOperationKind& kind_;
    TProtectedPlaces protected_;
    std::vector<size_t> keptChoices_;  // by group
    TComparedFiles keptLooks_;
    TCheckedRemoval looks_;
    TRemovalResult target_;
};

}  // namespace

TOperationPlan PlanOperation(const TOperationRequest& request,
                             const std::function<bool()>& stopped) {
    TOperationPlan plan;
    plan.Kind = request.Kind;
    plan.Files.reserve(request.Files.size());
    TPlanner planner(request);
    for (const TFileRequest& file : request.Files) {
        if (stopped && stopped()) {
            plan.Stopped = true;
            break;
        }
        // The reference is used only within this turn of the loop, before the next file is
        // appended.
        TPlannedFile& planned = plan.Files.emplace_back(planner.Plan(file));
        if (planned.Outcome.Removed()) {
            ++plan.WouldBeDone;
            plan.Bytes += planned.Bytes;
        } else {
            ++plan.WouldStay;
        }
    }
    return plan;
}

std::string PlanLine(const TPlannedFile& file, TOperation kind) {
    if (!file.Outcome.Removed()) return FailureLine({file.Path, file.Outcome});
    // Into is empty for a removal, so its line ends with the phrase unless the group is taken
    // whole.
    std::string line =
        file.Path + "  " + Translator.GetPhrase(KindOf(kind).WouldBeDone) + file.Into;
    if (file.WholeGroup) line += Translator.GetPhrase(TPhraseId::NoCopyWouldStay);
    return line;
}

std::string PlanSummary(const TOperationPlan& plan, const std::string& bytesText) {
    // Delete and both links count as freed, the trash and a move as moved.
    const TPhraseId summary =
        KindOf(plan.Kind).FreesBytes ? TPhraseId::PlanSummaryFreed : TPhraseId::PlanSummaryMoved;
    return FormatPhrase(
        Translator.GetPhrase(summary),
        {std::to_string(plan.WouldBeDone), bytesText, std::to_string(plan.WouldStay)},
        PhraseLocale());
}

}  // namespace twinfold
