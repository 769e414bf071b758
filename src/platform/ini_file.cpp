// SPDX-License-Identifier: MIT
// Parsing, lookup and the all-or-nothing save of INI files.
#include "platform/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace twinfold {
namespace {

const char kBom[] = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& text, size_t begin, size_t end) {
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// "[name]" after optional blanks; the name is trimmed.
bool ParseHeader(const std::string& text, std::string* name) {
    size_t open = 0;
    while (open < text.size() && IsBlank(text[open])) ++open;
    if (open == text.size() || text[open] != '[') return false;
    const size_t close = text.find(']', open + 1);
    if (close == std::string::npos) return false;
    *name = Trim(text, open + 1, close);
    return true;
}

// "key=value"; comment lines (";" or "#") and lines without "=" are no entries.
bool ParseEntry(const std::string& text, std::string* key, std::string* value) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos) return false;
    *key = Trim(text, 0, equals);
    if (key->empty() || (*key)[0] == ';' || (*key)[0] == '#' || (*key)[0] == '[') return false;
    if (value != nullptr) *value = Trim(text, equals + 1, text.size());
    return true;
}

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

bool ReadAll(int fd, std::string* content) {
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        content->append(buffer, size_t(n));
    }
}

bool WriteAll(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Creates a new temporary file beside the target; a new settings file gets the ordinary
// mode for new files (0666 less the umask, which open applies).
int CreateTemporaryBeside(const std::string& target, std::string* temp) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp = target + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        const int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {
    // Non-blocking, so that a FIFO in the file's place cannot hang the reader.
    const int fd = open(fileName_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        unreadable_ = errno != ENOENT && errno != ENOTDIR;
        return;
    }
    std::string content;
    struct stat info {};
    const bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ReadAll(fd, &content);
    close(fd);
    if (!ok) {
        unreadable_ = true;
        return;
    }
    size_t pos = 0;
    if (content.compare(0, 3, kBom) == 0) {
        bom_ = kBom;
        pos = 3;
    }
    while (pos < content.size()) {
        const size_t newline = content.find('\n', pos);
        Line line;
        if (newline == std::string::npos) {
            line.text = content.substr(pos);
            pos = content.size();
        } else {
            const bool crlf = newline > pos && content[newline - 1] == '\r';
            line.text = content.substr(pos, newline - pos - (crlf ? 1 : 0));
            line.end = crlf ? "\r\n" : "\n";
            pos = newline + 1;
        }
        lines_.push_back(std::move(line));
    }
}

std::string TIniFile::NewLineEnd() const {
    for (const Line& line : lines_) {
        if (!line.end.empty()) return line.end;
    }
    return "\r\n";
}

bool TIniFile::SectionExists(const std::string& section) const {
    std::string name;
    for (const Line& line : lines_) {
        if (ParseHeader(line.text, &name) && SameName(name, section)) return true;
    }
    return false;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    bool inside = false;
    std::string name;
    for (const Line& line : lines_) {
        if (ParseHeader(line.text, &name)) {
            if (inside) break;  // only the first section of that name counts
            inside = SameName(name, section);
            continue;
        }
        std::string key;
        if (!inside || !ParseEntry(line.text, &key, nullptr)) continue;
        bool known = false;
        for (const std::string& seen : keys) known = known || SameName(seen, key);
        if (!known) keys.push_back(std::move(key));
    }
    return keys;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    bool inside = false;
    std::string name;
    std::string entryKey;
    std::string value;
    for (const Line& line : lines_) {
        if (ParseHeader(line.text, &name)) {
            if (inside) break;
            inside = SameName(name, section);
        } else if (inside && ParseEntry(line.text, &entryKey, &value) && SameName(entryKey, key)) {
            return value;
        }
    }
    return defaultValue;
}

bool TIniFile::EraseSection(const std::string& section) {
    if (unreadable_) return false;
    std::vector<Line> kept;
    bool erasing = false;
    std::string name;
    for (const Line& line : lines_) {
        if (ParseHeader(line.text, &name)) erasing = SameName(name, section);
        if (!erasing) kept.push_back(line);
    }
    if (kept.size() == lines_.size()) return true;
    // A last line without a line end may have been erased; keep the file's form.
    if (!kept.empty() && lines_.back().end.empty()) kept.back().end.clear();
    return Commit(std::move(kept));
}

bool TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    if (unreadable_ || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        section.find(']') != std::string::npos || key.find('=') != std::string::npos) {
        return false;
    }
    std::vector<Line> lines = lines_;
    const std::string end = NewLineEnd();
    // Find the first section of that name and the line after its last entry.
    bool found = false;
    bool replaced = false;
    size_t insertAt = lines.size();
    std::string name;
    std::string entryKey;
    for (size_t i = 0; i < lines.size() && !replaced; ++i) {
        if (ParseHeader(lines[i].text, &name)) {
            if (found) break;
            if (SameName(name, section)) {
                found = true;
                insertAt = i + 1;
            }
        } else if (found && ParseEntry(lines[i].text, &entryKey, nullptr)) {
            if (SameName(entryKey, key)) {
                const std::string& text = lines[i].text;
                lines[i].text = text.substr(0, text.find('=') + 1) + value;
                replaced = true;
            }
            insertAt = i + 1;
        }
    }
    if (!replaced) {
        std::vector<Line> added;
        if (!found) added.push_back({"[" + section + "]", end});
        added.push_back({key + "=" + value, end});
        // Behind a last line without a line end, the new lines take over that form.
        if (insertAt > 0 && lines[insertAt - 1].end.empty()) {
            lines[insertAt - 1].end = end;
            added.back().end.clear();
        }
        lines.insert(lines.begin() + std::ptrdiff_t(insertAt), added.begin(), added.end());
    }
    return Commit(std::move(lines));
}

bool TIniFile::Commit(std::vector<Line> lines) {
    if (updating_) {
        lines_ = std::move(lines);
        changed_ = true;
        return true;
    }
    if (!Save(lines)) return false;
    lines_ = std::move(lines);
    return true;
}

void TIniFile::BeginUpdate() { updating_ = true; }

bool TIniFile::EndUpdate() {
    updating_ = false;
    if (!changed_) return true;
    changed_ = false;
    return Save(lines_);
}

bool TIniFile::Save(const std::vector<Line>& lines) const {
    std::string content = bom_;
    for (const Line& line : lines) content += line.text + line.end;

    std::string temp;
    const int fd = CreateTemporaryBeside(fileName_, &temp);
    if (fd < 0) return false;
    // A rewritten file keeps the permissions it had.
    struct stat old {};
    bool ok = stat(fileName_.c_str(), &old) != 0 || fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd, content) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), fileName_.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable; the file is complete either way.
    const size_t slash = fileName_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : fileName_.substr(0, slash + 1);
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

}  // namespace twinfold
