// SPDX-License-Identifier: MIT
// Reads the executable's path from /proc/self/exe once.
#include "platform/program_folder.h"

#include <unistd.h>

#include <mutex>

namespace twinfold {
namespace {

std::mutex g_mutex;
std::string g_override;

std::string ExecutableFolder() {
    std::string buffer(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0) return "./";
    buffer.resize(static_cast<size_t>(n));
    size_t slash = buffer.rfind('/');
    return slash == std::string::npos ? std::string("./") : buffer.substr(0, slash + 1);
}

}  // namespace

std::string ProgramFolder() {
    std::lock_guard lock(g_mutex);
    if (!g_override.empty()) return g_override;
    static const std::string folder = ExecutableFolder();
    return folder;
}

void SetProgramFolderForTesting(const std::string& folder) {
    std::lock_guard lock(g_mutex);
    g_override = folder;
    if (!g_override.empty() && g_override.back() != '/') g_override += '/';
}

}  // namespace twinfold
