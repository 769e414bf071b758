// SPDX-License-Identifier: MIT
// What the report window, the status line and the command-line tool say of a file an
// operation did not act on: each outcome's phrase, from one table, with what follows it.
// Main thread only (the phrase table's).
#pragma once

#include <string>

#include "operations/checked_removal.h"
#include "operations/operation_request.h"

namespace twinfold {

// The error text of an errno value, without a line break, at most 1023 characters.
std::string SystemErrorText(int code);

// The outcome's text in the phrases' language: its phrase, the path tried and the system's
// reason where they belong to it, and where a file found in the file's place was left.
std::string OutcomeText(const TRemovalResult& outcome);

// The report's line: the path, two blanks, the outcome's text.
std::string FailureLine(const TFileFailure& failure);

}  // namespace twinfold
