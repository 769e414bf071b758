// SPDX-License-Identifier: MIT
// The result file written whole beside its name and renamed into place.
#include "operations/last_result.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/error_text.h"
#include "platform/program_folder.h"
#include "platform/user_folders.h"

namespace twinfold {

// Picks where the last result is kept and writes result files so that a reader finds the old
// content or the complete new one. Rows pass through the JSON list writer into a temporary file
// beside the target, which is synced, closed and then renamed over it. A failure before or at the
// rename removes the temporary file and reports the reason.
std::string LastResultPath() {
    if (KeepsFilesInProgramFolder()) return ProgramFolder() + kLastResultName;
    return UserStateFolder() + "Twinfold/" + kLastResultName;
}

bool WriteResultFile(const std::string& path, const std::vector<TResultRow>& rows,
                     const TSearchRecord& search, std::string& error) {
    if (!MakeFoldersFor(path)) {
        error = ErrorText(errno);
        return false;
    }
    // The name the settings' saves use for theirs, so that a killed write's file is known.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Only a name already taken is worth another try; the counter then gives a new one.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = ErrorText(errno);
        return false;
    }
    int failure = 0;
    TGroupListWriter writer(
        "\n",
        [&](std::string_view text) {
            // write may take only part of the text, so the loop goes on from where it stopped.
            for (size_t done = 0; done < text.size();) {
                const ssize_t n = write(fd, text.data() + done, text.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    failure = n < 0 ? errno : ENOSPC;
                    return false;
                }
                done += size_t(n);
            }
            return true;
        },
        TListFormat::Json);
    writer.SetSearch(search);
    for (size_t i = 0; i < rows.size(); ++i) {
        const TResultRow& row = rows[i];
        // Groups are told apart by comparing neighbours, so the rows of one group must stand
        // together.
        if (i > 0 && row.Group != rows[i - 1].Group) writer.NextGroup();
        writer.AddFile({row.Folder, row.Name, row.Size(), row.LastWrite(), row.Crc, row.Checked});
    }
    bool ok = writer.Finish();
    // Synced before the rename, so the final name does not come to stand for data not yet on disk.
    if (ok && fsync(fd) != 0) failure = errno, ok = false;
    // close runs even after a failure, but the earlier error is the one kept.
    if (close(fd) != 0 && ok) failure = errno, ok = false;
    if (ok && rename(temp.c_str(), path.c_str()) != 0) failure = errno, ok = false;
    if (!ok) {
        unlink(temp.c_str());
        error = ErrorText(failure != 0 ? failure : EIO);
        return false;
    }
    const size_t slash = path.rfind('/');
    const int folder = open(slash == std::string::npos ? "." : path.substr(0, slash + 1).c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        // Syncs the folder so the rename itself lasts; its result is ignored because the new file
        // is already in place.
        fsync(folder);
        close(folder);
    }
    return true;
}

}  // namespace twinfold
