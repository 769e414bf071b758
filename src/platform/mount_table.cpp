// SPDX-License-Identifier: MIT
// Reading /proc/self/mountinfo.
#include "platform/mount_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/descriptor.h"
#include "platform/path_text.h"

namespace twinfold {
namespace {

// A field of the table: the kernel writes space, tab, newline and backslash as \ooo.
std::string Unescaped(std::string_view field) {
    std::string plain;
    for (size_t i = 0; i < field.size(); ++i) {
        // An escape counts only with three octal digits after the backslash, the first at most 3
        // so that the value fits a byte: \040 gives 0 * 64 + 4 * 8 + 0 = 32, a space. Anything
        // else, such as a backslash too near the end, is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            plain +=
                char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            plain += field[i];
        }
    }
    return plain;
}

}  // namespace

std::vector<TMount> ParseMountTable(std::string_view text) {
    std::vector<TMount> mounts;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline leaves end at npos, where end + 1 would wrap to 0, remove
        // nothing and loop forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // mount ID, parent ID, major:minor, root, mount point, ...
        std::string_view fields[5];
        size_t count = 0;
        // Splitting comes before unescaping: a space inside a path is still \040 here, so each
        // blank found really separates two fields.
        while (count < 5 && !line.empty()) {
            const size_t blank = line.find(' ');
            fields[count++] = line.substr(0, blank);
            line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
        }
        TMount mount;
        // The count is tested first, since a short line leaves later fields as empty views with no
        // front().
        if (count < 5 ||
            std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), mount.Id).ec !=
                std::errc() ||
            fields[3].empty() || fields[3].front() != '/' || fields[4].empty() ||
            fields[4].front() != '/')
            continue;
        mount.Device = std::string(fields[2]);
        mount.Root = WithSlash(Unescaped(fields[3]));
        mount.Where = WithSlash(Unescaped(fields[4]));
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

std::vector<TMount> ReadMountTable() {
    const TDescriptor table(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (!table.Valid()) return {};
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t got = read(table.Get(), buffer, sizeof buffer);
        // A read interrupted by a signal is tried again; another error ends the loop, and what was
        // read until then is still parsed.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, size_t(got));
    }
    return ParseMountTable(text);
}

}  // namespace twinfold
