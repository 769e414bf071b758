// SPDX-License-Identifier: MIT
// The list file through QSaveFile: a temporary file in the target's folder, synced and
// renamed over the target when complete.
#include "ui/results/list_file.h"

#include <sys/stat.h>

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

namespace twinfold {

bool SaveListText(const std::string& fileName, const std::string& content, std::string& error) {
    // QSaveFile asks only whether the user may write, which root always may, and it would
    // rename its file over a FIFO or a device (/dev/null) as over a file.
    struct stat status {};
    if (stat(fileName.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            error = std::strerror(EISDIR);
            return false;
        }
        if (!S_ISREG(status.st_mode)) {
            error = "Not a regular file";
            return false;
        }
        if ((status.st_mode & 0222) == 0) {
            error = std::strerror(EACCES);
            return false;
        }
    }
    QSaveFile file(QFile::decodeName(fileName.c_str()));
    const bool saved =
        file.open(QIODevice::WriteOnly) &&
        file.write(content.data(), qint64(content.size())) == qint64(content.size()) &&
        file.commit();
    if (!saved) error = file.errorString().toStdString();
    return saved;
}

bool SaveListFile(const std::string& fileName, const std::vector<std::string>& lines,
                  std::string& error) {
    size_t size = 0;
    for (const std::string& line : lines) size += line.size() + 2;
    std::string content;
    content.reserve(size);
    for (const std::string& line : lines) content.append(line).append("\r\n");
    return SaveListText(fileName, content, error);
}

}  // namespace twinfold
