// SPDX-License-Identifier: MIT
// The places whose files are never marked or removed: the protected folders of the settings,
// matched by every spelling and by identity (folder_places.h).
#pragma once

#include "engine/folder_places.h"

namespace twinfold {

using TProtectedPlaces = TFolderSet;

}  // namespace twinfold
