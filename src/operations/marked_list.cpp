// SPDX-License-Identifier: MIT
// Marked rows and the separators between their groups.
#include "operations/marked_list.h"

namespace twinfold {

bool WriteMarkedRows(const std::vector<TResultRow>& rows, TGroupListWriter& writer) {
    // A border is found by comparing each row with the row directly above it, marked or not, and
    // remembered until the next marked row. Ordinals 1, 2, 2 with the first and last marked give
    // one separator.
    bool borderPassed = false, any = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0 && (rows[i].Group & 1) != (rows[i - 1].Group & 1)) borderPassed = true;
        if (!rows[i].Checked) continue;
        if (borderPassed) writer.NextGroup();
        borderPassed = false;
        const TResultRow& row = rows[i];
        writer.AddFile({row.Folder, row.Name, row.Size(), row.LastWrite(), row.Crc, true});
        any = true;
    }
    return any;
}

}  // namespace twinfold
