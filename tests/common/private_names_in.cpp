// SPDX-License-Identifier: MIT
// Counts the folder's entries whose names the removal reserves for itself.
#include "common/private_names_in.h"

#include <dirent.h>

#include "operations/removal_names.h"

namespace twinfold::testing {

int PrivateNamesIn(const std::string& folder) {
    int count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) count += IsPrivateName(entry->d_name);
        closedir(dir);
    }
    return count;
}

}  // namespace twinfold::testing
