// SPDX-License-Identifier: MIT
// The marking rules of the results list, as functions from the rows to their new marks, so
// that each can be tested without a window. A group is a run of adjacent rows with equal
// Group; each rule returns one mark per row, in list order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/result_rows.h"

namespace twinfold {

using TMarks = std::vector<bool>;
// A rule: the rows, in list order, to their new marks.
using TMarkingRule = std::function<TMarks(const std::vector<TResultRow>&)>;

TMarks MarksOf(const std::vector<TResultRow>& rows);
// Every row marked, or none, or each the other way round.
TMarks MarkAll(const std::vector<TResultRow>& rows, bool marked);
TMarks InvertMarks(const std::vector<TResultRow>& rows);
// Marks every row of a group but its first; other marks stay.
TMarks MarkDuplicates(const std::vector<TResultRow>& rows);
// Within each group, marks every row whose name equals (case ignored, the user's locale) the
// name of the row before it; other marks stay.
TMarks MarkDuplicatesWithTheSameName(const std::vector<TResultRow>& rows);

// Marks every row below folder (ending with "/") whose group has an unmarked row outside it:
// the copies outside stay as they are, so that marking in two folders of the same files
// leaves one copy of each unmarked. Rows in protected places stay unmarked; other marks stay.
TMarks MarkCopiesInFolder(const std::vector<TResultRow>& rows, const std::string& folder);

// Calls visit(begin, end, complete) for each group in list order, complete when all its rows
// are marked, until visit returns false.
template <class Visit>
void ForEachGroup(const std::vector<TResultRow>& rows, Visit visit) {
    for (size_t i = 0, count = rows.size(); i < count;) {
        const size_t begin = i;
        const int32_t group = rows[i].Group;
        bool complete = true;
        for (; i < count && rows[i].Group == group; ++i) complete = complete && rows[i].Checked;
        if (!visit(begin, i, complete)) return;
    }
}

}  // namespace twinfold
