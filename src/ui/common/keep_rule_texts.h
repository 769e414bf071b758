// SPDX-License-Identifier: MIT
// The texts of the keep rules: each criterion's phrase, and the Mark menu's captions made of
// "Select duplicates, keeping " and a criterion ("the oldest"), or "..." for the dialog.
#pragma once

#include <QString>

#include "engine/keep_rules.h"
#include "i18n/phrase_ids.h"

namespace twinfold {

TPhraseId KeepCriterionPhrase(TKeepCriterion criterion);
QString KeepingCaption(TKeepCriterion criterion);
// The menu item's caption, or the dialog's title (without the access letter).
QString KeepingDialogCaption(bool withAccessLetter = false);

}  // namespace twinfold
