// SPDX-License-Identifier: MIT
// The one writer of lists of groups: the command-line tool's report and the window's saved
// list. One full path per line (the path's bytes as they are), a line of hyphens between two
// groups, each line ended as the caller asks.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace twinfold {

// The line between two groups is this many hyphens.
inline constexpr int kGroupSeparatorLength = 106;

class TGroupListWriter {
public:
    // sink takes the written text in pieces (about 64 KiB) and returns false when it could
    // not take it; the writer then takes nothing more.
    TGroupListWriter(std::string lineEnd, std::function<bool(std::string_view)> sink);
    TGroupListWriter(const TGroupListWriter&) = delete;
    TGroupListWriter& operator=(const TGroupListWriter&) = delete;

    // A separator line goes in front of the next file: the files that follow belong to
    // another group than those before (the caller decides whether a list begins with one).
    void NextGroup() { groupPending_ = true; }
    void AddFile(std::string_view folder, std::string_view name);
    // Hands what is left to the sink; false when the sink refused any of the text.
    bool Finish();

private:
    void Flush();

    std::string lineEnd_;
    std::function<bool(std::string_view)> sink_;
    std::string pending_;
    bool groupPending_ = false;
    bool failed_ = false;
};

}  // namespace twinfold
