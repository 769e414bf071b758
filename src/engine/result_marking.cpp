// SPDX-License-Identifier: MIT
// The marking rules over the rows.
#include "engine/result_marking.h"

#include "platform/name_collation.h"

namespace twinfold {

TMarks MarksOf(const std::vector<TResultRow>& rows) {
    TMarks marks(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) marks[i] = rows[i].Checked;
    return marks;
}

TMarks MarkAll(const std::vector<TResultRow>& rows, bool marked) {
    return TMarks(rows.size(), marked);
}

TMarks InvertMarks(const std::vector<TResultRow>& rows) {
    TMarks marks = MarksOf(rows);
    marks.flip();
    return marks;
}

TMarks MarkDuplicates(const std::vector<TResultRow>& rows) {
    TMarks marks = MarksOf(rows);
    // Row 0 has no predecessor to compare with, and an empty list skips the loop.
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i].Group == rows[i - 1].Group) marks[i] = true;
    return marks;
}

TMarks MarkDuplicatesWithTheSameName(const std::vector<TResultRow>& rows) {
    TMarks marks = MarksOf(rows);
    // Comparing neighbours is enough because BuildResultRows puts a group's members in name order.
    // With "A.txt", "a.txt" and "b.txt" in one group, only the second gets a new mark.
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i].Group == rows[i - 1].Group && CompareNames(rows[i - 1].Name, rows[i].Name) == 0)
            marks[i] = true;
    return marks;
}

TMarks MarkCopiesInFolder(const std::vector<TResultRow>& rows, const std::string& folder) {
    TMarks marks = MarksOf(rows);
    auto inside = [&](const TResultRow& row) {
        return row.Folder.compare(0, folder.size(), folder) == 0;
    };
    ForEachGroup(rows, [&](size_t begin, size_t end, bool) {
        bool keptOutside = false;
        for (size_t i = begin; i < end && !keptOutside; ++i)
            keptOutside = !rows[i].Checked && !inside(rows[i]);
        if (!keptOutside) return true;
        for (size_t i = begin; i < end; ++i)
            if (inside(rows[i]) && !rows[i].Protected) marks[i] = true;
        return true;
    });
    return marks;
}

}  // namespace twinfold
