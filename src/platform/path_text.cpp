// SPDX-License-Identifier: MIT
#include "platform/path_text.h"

#include <cstdlib>
#include <memory>

namespace twinfold {

std::string WithSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

std::string WithoutSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string FolderOf(const std::string& path) {
    // The slash itself is kept: "/a/b" gives "/a/", and "/a/" gives itself.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string RealFolder(const std::string& path) {
    // Given a null buffer, realpath allocates the result with malloc, hence the free as deleter.
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr),
                                                           &std::free);
    return real ? WithSlash(real.get()) : std::string();
}

bool RealFolderInside(const std::string& folder, const std::vector<std::string>& places) {
    const std::string real = RealFolder(folder);
    if (real.empty()) return false;
    for (const std::string& place : places) {
        const std::string realPlace = RealFolder(place);
        // Both paths end with "/", so the prefix matches whole folder names only: "/data/ab/" is
        // not inside "/data/a/", while "/data/a/" is inside itself. An unresolved place must be
        // skipped, as an empty prefix would match every folder.
        if (!realPlace.empty() && real.compare(0, realPlace.size(), realPlace) == 0) return true;
    }
    return false;
}

}  // namespace twinfold
