// SPDX-License-Identifier: MIT
// Checks about permissions, run as an ordinary user: the tests run as root in CI, and
// permissions do not bind the superuser.
#pragma once

#include <functional>
#include <string>

namespace twinfold::testing {

// Runs work in a forked child and returns the message it sends back, or "child failed" when
// it did not end normally. The child's changes to memory are lost.
std::string InChildProcess(const std::function<std::string()>& work);

// Runs check in a child process that has dropped root to nobody (uid and gid 65534), or
// directly when not root. Returns the check's message: "" when it passed. The check must not
// rely on anything but its return value: the child's changes to memory are lost.
std::string AsOrdinaryUser(const std::function<std::string()>& check);

}  // namespace twinfold::testing
