// SPDX-License-Identifier: MIT
// An INI file read and written like the Windows profile functions: sections and keys found
// case-insensitively, every other line kept as it was when a value is written.
#pragma once

#include <string>
#include <vector>

#include "platform/ini_lines.h"

namespace twinfold {

// Reads the whole file once, in the constructor; a missing, empty or unreadable file reads
// as empty. Lines are "[section]" headers, "key=value" entries (key and value trimmed of
// blanks on read), and anything else, which is kept but has no meaning. When a section or a
// key occurs more than once, the first one counts.
//
// Every change writes through at once, as the profile functions do: EraseSection and
// WriteString save the whole file before they return, through a temporary file beside it
// that is synced and renamed over the old one, so the file is never half written. They
// return false when the file could not be saved; the old file and this object then stay as
// they were. A file that exists but could not be read is never overwritten. The file keeps
// its own line ends; a new file gets CR LF. Main thread only.
class TIniFile {
public:
    explicit TIniFile(std::string fileName);

    // Key names of the section, in file order, each once; empty when there is no section.
    std::vector<std::string> ReadSection(const std::string& section) const;
    bool SectionExists(const std::string& section) const;
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;

    // Removes every section of that name with all its lines. True also when there was none.
    bool EraseSection(const std::string& section);
    // Replaces the key's value, or adds the key at the end of its section (adding the section
    // at the end of the file). A section name with "]", a key with "=", or any of them with a
    // line break would change the file's structure and is refused (false, nothing written).
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);

    // Between BeginUpdate and EndUpdate changes stay in this object, and EndUpdate saves them
    // all with one write, so that a save of many keys costs one synced rewrite and never
    // leaves the file with only part of them. EndUpdate returns false when that save failed;
    // the file then keeps its old content.
    void BeginUpdate();
    bool EndUpdate();

private:
    bool Save(const TIniLines& lines) const;
    // Saves lines and takes them on success.
    bool Commit(TIniLines lines);

    std::string fileName_;
    std::string bom_;  // a UTF-8 byte-order mark that the file began with, kept on save
    TIniLines lines_;
    bool unreadable_ = false;  // the file exists but could not be read
    bool updating_ = false;    // between BeginUpdate and EndUpdate
    bool changed_ = false;     // changes made while updating, not yet saved
};

// Removes the temporary files that saves of fileName left beside it when their process was
// killed ("NAME.tmp-PID-N", regular files of this user, whose process is gone); a running
// process's are kept. Only that file's own folder is looked at.
void RemoveStaleTemporaries(const std::string& fileName);

}  // namespace twinfold
