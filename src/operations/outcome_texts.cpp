// SPDX-License-Identifier: MIT
// The table of outcomes and their phrases.
#include "operations/outcome_texts.h"

#include "i18n/translator.h"
#include "platform/error_text.h"

namespace twinfold {
namespace {

// Builds the text shown for a file that an operation did not act on. The outcome's problem picks a
// row of a constant table, and the row says which phrase to use and whether the path tried and the
// system's reason follow. OutcomeText joins these pieces in that order, and FailureLine puts the
// file's path in front. Phrases are asked of the translator at each call; nothing is kept between
// calls.
constexpr size_t kMaxErrorText = 1023;

// When the system's reason follows the phrase (and the path tried, where there is one).
enum class TReason : uint8_t { Never, WhenGiven, Always };

struct TOutcomeText {
    TRemovalProblem Problem;
    TPhraseId Phrase;  // 0: none, the system's reason alone
    bool DetailFollows;
    TReason SystemReason;
};

constexpr TPhraseId kNoPhrase = TPhraseId(0);
using P = TPhraseId;
using R = TReason;

// The first row must stay first, as TextOf falls back on it; the order of the others is free while
// each problem has one row.
constexpr TOutcomeText kOutcomeTexts[] = {
    {TRemovalProblem::None, kNoPhrase, false, R::Always},
    {TRemovalProblem::System, kNoPhrase, false, R::Always},
    {TRemovalProblem::FileChanged, P::FileChanged, false, R::Never},
    {TRemovalProblem::FolderChanged, P::FolderChanged, false, R::Never},
    {TRemovalProblem::ReadOnly, P::ReadOnlyKept, false, R::Never},
    {TRemovalProblem::NoTrash, P::MountHasNoTrash, false, R::Never},
    // The home trash's path follows, and the system's reason where it refused.
    {TRemovalProblem::TrashNotFound, P::TrashNotFound, true, R::WhenGiven},
    {TRemovalProblem::SymbolicLink, P::SymbolicLinkKept, false, R::Never},
    {TRemovalProblem::NoKeptCopy, P::NoKeptCopyNothingReplaced, false, R::Never},
    {TRemovalProblem::KeptChanged, P::NoUnchangedCopyKept, false, R::Never},
    {TRemovalProblem::OtherDevice, P::OtherDeviceKept, false, R::Never},
    {TRemovalProblem::AlreadyLinked, P::AlreadyHardLinked, false, R::Never},
    {TRemovalProblem::OwnerDiffers, P::OwnerDiffersKept, false, R::Never},
    {TRemovalProblem::NoHardLinks, P::NoHardLinksKept, false, R::Never},
    {TRemovalProblem::NoSharedBlocks, P::NoSharedBlocksKept, false, R::Never},
    {TRemovalProblem::NoExchange, P::NoNameSwapKept, false, R::Never},
    // The target path, ": " and why it refused.
    {TRemovalProblem::NotMoved, P::NotMovedTo, true, R::Always},
    {TRemovalProblem::TargetInPlace, P::TargetInsidePlace, true, R::Never},
    {TRemovalProblem::LogNotWritten, P::LogLineFailedKept, false, R::Never},
    {TRemovalProblem::Protected, P::InProtectedPlaceKept, false, R::Never},
    {TRemovalProblem::ContentDiffers, P::ContentDiffersKept, false, R::Never},
};

const TOutcomeText& TextOf(TRemovalProblem problem) {
    for (const TOutcomeText& row : kOutcomeTexts)
        if (row.Problem == problem) return row;
    // A problem without a row gets no phrase, just the system's reason.
    return kOutcomeTexts[0];
}

}  // namespace

std::string SystemErrorText(int code) {
    std::string result = ErrorText(code);
    if (result.size() > kMaxErrorText) result.resize(kMaxErrorText);
    return result;
}

// NotMoved with Detail "/mnt/a" and Error 13 gives its phrase, "/mnt/a", ": " and the text of
// error 13.
std::string OutcomeText(const TRemovalResult& outcome) {
    const TOutcomeText& row = TextOf(outcome.Problem);
    std::string text;
    if (row.Phrase != kNoPhrase) text = Translator.GetPhrase(row.Phrase);
    // Nothing is put between the two, so a space wanted there has to be part of the phrase.
    if (row.DetailFollows) text += outcome.Detail;
    // With WhenGiven, Error 0 means no reason: TrashNotFound then ends after the path.
    if (row.SystemReason == R::Always || (row.SystemReason == R::WhenGiven && outcome.Error != 0)) {
        if (row.Phrase != kNoPhrase) text += ": ";
        text += SystemErrorText(outcome.Error);
    }
    // Independent of the row: a name left behind is told whatever the problem was.
    if (!outcome.LeftAs.empty())
        text += Translator.GetPhrase(TPhraseId::FoundInItsPlaceLeftAs) + outcome.LeftAs;
    return text;
}

std::string FailureLine(const TFileFailure& failure) {
    return failure.Path + "  " + OutcomeText(failure.Outcome);
}

}  // namespace twinfold
