// SPDX-License-Identifier: MIT
// Phrases of the keep rules.
#include "ui/common/keep_rule_texts.h"

#include "ui/common/display_text.h"

namespace twinfold {

TPhraseId KeepCriterionPhrase(TKeepCriterion criterion) {
    switch (criterion) {
        case TKeepCriterion::InProtectedPlace:
            return TPhraseId::KeepInProtectedPlace;
        case TKeepCriterion::Newest:
            return TPhraseId::KeepNewest;
        case TKeepCriterion::Oldest:
            return TPhraseId::KeepOldest;
        case TKeepCriterion::ShortestPath:
            return TPhraseId::KeepShortestPath;
        case TKeepCriterion::LongestPath:
            return TPhraseId::KeepLongestPath;
        case TKeepCriterion::LeastDeepFolder:
            return TPhraseId::KeepLeastDeepFolder;
        case TKeepCriterion::WithoutCopyMark:
            return TPhraseId::KeepWithoutCopyMark;
        case TKeepCriterion::InChosenPlace:
            return TPhraseId::KeepInChosenPlace;
    }
    return TPhraseId::KeepOldest;
}

// The menu items of the three direct rules take their access letter from the criterion; the
// dialog's item from the words in front.
QString KeepingCaption(TKeepCriterion criterion) {
    return PlainPhrase(TPhraseId::SelectDuplicatesKeeping) + Phrase(KeepCriterionPhrase(criterion));
}

QString KeepingDialogCaption(bool withAccessLetter) {
    const QString words = withAccessLetter ? Phrase(TPhraseId::SelectDuplicatesKeeping)
                                           : PlainPhrase(TPhraseId::SelectDuplicatesKeeping);
    return words.trimmed() + "...";
}

}  // namespace twinfold
