// SPDX-License-Identifier: MIT
#include "common/test_operation.h"

#include "i18n/phrases.h"
#include "i18n/translator.h"
#include "operations/outcome_texts.h"

namespace twinfold::testing {

// The forwarding methods come through here too, so Request must be filled in before the first of
// them is called.
TOperationWorker& TTestOperation::Worker() {
    if (!worker_) worker_ = std::make_unique<TOperationWorker>(Request, true);
    return *worker_;
}

namespace {

void LoadPhrasesWhereNone() {
    // One phrase stands for the whole table; a loaded table is left as it is.
    if (Translator.GetPhrase(TPhraseId::FileChanged).empty()) LoadDefaultPhrases();
}

}  // namespace

std::vector<std::string> FailureLines(const TOperationResult& result) {
    LoadPhrasesWhereNone();
    std::vector<std::string> lines;
    for (const TFileFailure& failure : result.Failures) lines.push_back(FailureLine(failure));
    return lines;
}

TLanguagePhrase::TLanguagePhrase(TPhraseId id, const std::string& text) {
    LoadPhrasesWhereNone();
    // The language half of the table follows its defaults.
    Translator.SetPhrase(Translator.SlotCount() / 2 + PhraseNumber(id), text);
}

// Restores the whole table, so it also ends the text of any other TLanguagePhrase still alive.
TLanguagePhrase::~TLanguagePhrase() { Translator.RestoreDefaults(); }

}  // namespace twinfold::testing
