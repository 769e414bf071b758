// SPDX-License-Identifier: MIT
// The lines of an INI file with an index of its sections and keys, so that a lookup or a
// change costs no pass over the file: a file of many keys read or written key by key would
// otherwise cost the square of its length.
#pragma once

#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace twinfold {

// Lines are "[section]" headers, "key=value" entries (key and value trimmed of blanks) and
// anything else, kept as it is. Names are compared ASCII case-insensitively; when a section
// or a key occurs more than once, the first one counts. Only the last line may lack a line
// end. A copy gets an index of its own.
class TIniLines {
public:
    TIniLines() = default;
    // Splits text (after any byte-order mark) into lines, each keeping its own line end.
    explicit TIniLines(std::string_view text);
    TIniLines(const TIniLines& other);
    TIniLines& operator=(const TIniLines& other);
    TIniLines(TIniLines&& other) = default;
    TIniLines& operator=(TIniLines&& other) = default;

    bool HasSection(const std::string& section) const;
    // Key names of the first section of that name, in file order, each once.
    std::vector<std::string> Keys(const std::string& section) const;
    std::optional<std::string> Value(const std::string& section, const std::string& key) const;

    // Removes every section of that name with all its lines; false when there was none.
    bool EraseSection(const std::string& section);
    // Replaces the value of the key's first entry in the first section of that name, or adds
    // "key=value" after that section's last entry, or the section with the entry at the end.
    // The caller refuses names and values that would change the structure.
    void Write(const std::string& section, const std::string& key, const std::string& value);

    // Every line with its line end.
    std::string Text() const;

private:
    struct Line {
        std::string text;  // without its line end
        std::string end;   // "\r\n", "\n" or "" for a last line without one
    };
    using LineList = std::list<Line>;
    using LineRef = LineList::iterator;

    // The first section of a name. Its entries are list positions, which stay valid when
    // lines are added elsewhere.
    struct Section {
        LineRef header;
        LineRef last;                                   // the header or the last entry
        std::unordered_map<std::string, LineRef> keys;  // folded name: its first entry
        std::vector<LineRef> order;                     // those first entries in file order
    };

    void Reindex();
    // Adds an entry line that was just placed after section->last to the index.
    void Indexed(Section* section, LineRef entry);
    std::string NewLineEnd() const;

    LineList lines_;
    std::unordered_map<std::string, Section> sections_;  // folded name: its first section
};

}  // namespace twinfold
