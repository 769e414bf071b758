// SPDX-License-Identifier: MIT
// Copy marks: what programs add to a file's name when they make a copy of it ("IMG (1).jpg",
// "Copy of IMG.jpg", "0 - IMG.jpg"), as a list the user can edit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace twinfold {

// A mark is written with "*" where the rest of the name stands ("Copy of *", "* (#)"); "#"
// stands for a number (one or more digits); a mark without "*" is one at the end ("~" is
// "*~"). Letters match in either case (A to Z). A mark is looked for in the name without its
// extension and in the whole name, and the rest of the name must not be empty.
class TCopyMarks {
public:
    explicit TCopyMarks(const std::vector<std::string>& marks);

    bool In(std::string_view name) const;

private:
    struct TMark {
        std::string Front;  // before the "*", matched at the start
        std::string Back;   // after the "*", matched at the end
    };
    bool InText(std::string_view text) const;

    std::vector<TMark> marks_;
};

std::vector<std::string> DefaultCopyMarks();

}  // namespace twinfold
