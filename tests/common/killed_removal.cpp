// SPDX-License-Identifier: MIT
// Forks the removal, kills it once it has begun, and reads its deletion log.
#include "common/killed_removal.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "common/file_identity_of.h"
#include "common/temp_tree.h"
#include "common/test_operation.h"
#include "operations/deletion_log.h"
#include "platform/program_folder.h"

namespace twinfold::testing {

// Runs a removal in a forked child, kills it part-way and reads back what it logged. A test makes
// its files with WriteFilesInFolders, passes them with their identities to RemoveInChild, hands
// the returned pid to KillOnceLogged, and then compares LoggedPaths with what is left on disk. The
// program folder ties the steps together, as the log is looked for there.
pid_t RemoveInChild(const std::string& program, const std::vector<TFileRequest>& requests,
                    TOperation kind) {
    const pid_t child = fork();
    if (child == 0) {
        // Set after the fork, so the parent's own program folder stays as it was.
        SetProgramFolderForTesting(program);
        TTestOperation op;
        op.Request.Kind = kind;
        op.Request.Files = requests;
        op.Resume();
        op.WaitFor();
        // _exit skips the exit handlers and stream buffers copied from the parent.
        _exit(0);
    }
    return child;
}

pid_t RemoveInChild(const std::string& program, const std::vector<std::string>& files,
                    const std::vector<TFileIdentity>& identities) {
    std::vector<TFileRequest> requests;
    // Pairs by position: identities needs at least as many entries as files.
    for (size_t i = 0; i < files.size(); ++i) requests.push_back({files[i], "", identities[i]});
    return RemoveInChild(program, requests);
}

void KillOnceLogged(pid_t child, const std::string& program, std::chrono::microseconds poll,
                    std::chrono::microseconds after) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    struct stat logStatus {};
    // A log that is missing or still empty means nothing has been logged yet; after 20 seconds the
    // child is killed all the same.
    while (
        (stat((program + kDeletionLogName).c_str(), &logStatus) != 0 || logStatus.st_size == 0) &&
        std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(poll);
    std::this_thread::sleep_for(after);
    kill(child, SIGKILL);
    // Reaps the child, so it is certainly gone before the caller looks at the files.
    waitpid(child, nullptr, 0);
}

std::set<std::string> LoggedPaths(const std::string& program) {
    std::set<std::string> logged;
    std::istringstream log(ReadWholeFile(program + kDeletionLogName));
    // getline takes the newline and substr one more character, so 8 characters before the newline
    // give a path of 7.
    for (std::string line; std::getline(log, line);) logged.insert(line.substr(0, line.size() - 1));
    return logged;
}

TFilesInFolders WriteFilesInFolders(const TTempTree& tree, int folders, int perFolder) {
    TFilesInFolders made;
    for (int f = 0; f < folders; ++f) {
        made.Folders.push_back(tree.MakeFolder("f" + std::to_string(f)));
        // With perFolder 3, f1/2 is written when Files holds 5 entries, so its content is "5".
        for (int i = 0; i < perFolder; ++i)
            made.Files.push_back(tree.Write("f" + std::to_string(f) + "/" + std::to_string(i),
                                            std::to_string(made.Files.size())));
    }
    for (const std::string& file : made.Files) made.Identities.push_back(IdentityOf(file));
    return made;
}

}  // namespace twinfold::testing
