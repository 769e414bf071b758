// SPDX-License-Identifier: MIT
// An operation worker's request, filled in by a test, and the worker made from it when the
// test starts it; and the failure lines of a run as the report window shows them.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "common/worker_run.h"
#include "i18n/phrase_ids.h"
#include "operations/operation_worker.h"

namespace twinfold::testing {

class TTestOperation {
public:
    TOperationRequest Request;

    // The worker, made from Request on the first call.
    TOperationWorker& Worker();
    void Resume() { Worker().Resume(); }
    void WaitFor() { Worker().WaitFor(); }
    void Terminate() { Worker().Terminate(); }
    void Pause() { Worker().Pause(); }
    void Continue() { Worker().Continue(); }
    bool ExecuteReturned() { return Worker().ExecuteReturned(); }
    std::exception_ptr FatalError() { return Worker().FatalError(); }
    const TOperationResult& Result() { return Worker().Result(); }
    friend void RunToEnd(TTestOperation& op) { RunToEnd(op.Worker()); }

private:
    std::unique_ptr<TOperationWorker> worker_;
};

// Each failure's line (FailureLine), in the order of the result; the built-in English phrases
// are loaded first where none are.
std::vector<std::string> FailureLines(const TOperationResult& result);

// A phrase's text as a language file gives it, while the object lives.
class TLanguagePhrase {
public:
    TLanguagePhrase(TPhraseId id, const std::string& text);
    ~TLanguagePhrase();
    TLanguagePhrase(const TLanguagePhrase&) = delete;
    TLanguagePhrase& operator=(const TLanguagePhrase&) = delete;
};

}  // namespace twinfold::testing
