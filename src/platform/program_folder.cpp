// SPDX-License-Identifier: MIT
// Reads the executable's path from /proc/self/exe once.
#include "platform/program_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/path_text.h"

namespace twinfold {
namespace {

// Finds the folder the executable runs from and derives from it where shipped files are looked for
// and whether the program may write beside itself. ProgramFolder is the base; ShippedFolders adds
// the installed location after it, and the lookup and the write decision both depend on that
// order. The mutex guards the override, which wins over the detected folder while it is not empty.
std::mutex g_mutex;
std::string g_override;

std::string ExecutableFolder() {
    std::string buffer(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0) return "./";
    // readlink adds no terminating null, so the count it returns sets the length.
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
    g_override = WithSlash(folder);
}

std::vector<std::string> ShippedFolders() {
    const std::string program = ProgramFolder();
    // The executable's path has no links or ".." in it, so its parent is found by name.
    std::string parent = program.substr(0, program.size() - 1);
    // "/usr/bin/" has become "/usr/bin" here and is cut to "/usr/", giving "/usr/share/twinfold/".
    // The fallback "./" becomes ".", which has no slash, so only the program folder is listed.
    size_t slash = parent.rfind('/');
    parent = slash == std::string::npos ? std::string() : parent.substr(0, slash + 1);
    std::vector<std::string> folders{program};
    if (!parent.empty()) folders.push_back(parent + "share/twinfold/");
    return folders;
}

std::string FindShippedFile(const std::string& name) {
    for (const std::string& folder : ShippedFolders()) {
        struct stat info {};
        const std::string path = folder + name;
        if (stat(path.c_str(), &info) == 0) return path;
    }
    return {};
}

bool KeepsFilesInProgramFolder() {
    const std::vector<std::string> folders = ShippedFolders();
    struct stat info {};
    const bool installed =
        folders.size() > 1 && stat(folders[1].c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    return !installed && access(folders[0].c_str(), W_OK) == 0;
}

bool MakeFoldersFor(const std::string& path) {
    const size_t last = path.rfind('/');
    if (last == std::string::npos) return true;
    // Starting at 1 skips the root's slash: "/a/b/c" makes "/a", then "/a/b", and leaves "c" to
    // the caller.
    for (size_t slash = path.find('/', 1); slash != std::string::npos && slash <= last;
         slash = path.find('/', slash + 1)) {
        if (mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace twinfold
