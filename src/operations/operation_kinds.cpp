// SPDX-License-Identifier: MIT
// Looking operations up in their table (operation_kinds.h).
#include "operations/operation_kinds.h"

namespace twinfold {

std::span<const TOperationKind> OperationKinds() { return kOperationKinds; }

const TOperationKind& KindOf(TOperation kind) {
    for (const TOperationKind& row : kOperationKinds)
        if (row.Kind == kind) return row;
    return kOperationKinds[0];
}

const TOperationKind* KindNamed(std::string_view name) {
    for (const TOperationKind& row : kOperationKinds)
        if (name == row.Name) return &row;
    return nullptr;
}

}  // namespace twinfold
