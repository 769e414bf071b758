// SPDX-License-Identifier: MIT
// Parsing of INI lines, the index of their sections, lookups and changes that keep it.
#include "platform/ini_lines.h"

#include <iterator>

namespace twinfold {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& text, size_t begin, size_t end) {
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// The name with ASCII letters lowered: two names are the same when their folds are.
std::string Folded(std::string name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return name;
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
bool ParseEntry(const std::string& text, std::string* key) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos) return false;
    *key = Trim(text, 0, equals);
    return !key->empty() && (*key)[0] != ';' && (*key)[0] != '#' && (*key)[0] != '[';
}

std::string EntryValue(const std::string& text) {
    return Trim(text, text.find('=') + 1, text.size());
}

}  // namespace

TIniLines::TIniLines(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t newline = text.find('\n', pos);
        Line line;
        if (newline == std::string::npos) {
            line.text = std::string(text.substr(pos));
            pos = text.size();
        } else {
            const bool crlf = newline > pos && text[newline - 1] == '\r';
            line.text = std::string(text.substr(pos, newline - pos - (crlf ? 1 : 0)));
            line.end = crlf ? "\r\n" : "\n";
            pos = newline + 1;
        }
        lines_.push_back(std::move(line));
    }
    Reindex();
}

TIniLines::TIniLines(const TIniLines& other) : lines_(other.lines_) { Reindex(); }

TIniLines& TIniLines::operator=(const TIniLines& other) {
    if (this != &other) {
        lines_ = other.lines_;
        Reindex();
    }
    return *this;
}

void TIniLines::Reindex() {
    sections_.clear();
    Section* current = nullptr;  // the section being read, when it is the first of its name
    std::string name;
    for (LineRef line = lines_.begin(); line != lines_.end(); ++line) {
        if (ParseHeader(line->text, &name)) {
            auto [section, first] = sections_.try_emplace(Folded(std::move(name)));
            current = first ? &section->second : nullptr;
            if (current != nullptr) current->header = current->last = line;
        } else if (current != nullptr) {
            Indexed(current, line);
        }
    }
}

void TIniLines::Indexed(Section* section, LineRef entry) {
    std::string key;
    if (!ParseEntry(entry->text, &key)) return;
    section->last = entry;
    if (section->keys.try_emplace(Folded(std::move(key)), entry).second)
        section->order.push_back(entry);
}

std::string TIniLines::NewLineEnd() const {
    // Only the last line lacks an end, so this looks at two lines at most.
    for (const Line& line : lines_) {
        if (!line.end.empty()) return line.end;
    }
    return "\r\n";
}

bool TIniLines::HasSection(const std::string& section) const {
    return sections_.count(Folded(section)) != 0;
}

std::vector<std::string> TIniLines::Keys(const std::string& section) const {
    std::vector<std::string> keys;
    auto found = sections_.find(Folded(section));
    if (found == sections_.end()) return keys;
    keys.reserve(found->second.order.size());
    std::string key;
    for (LineRef entry : found->second.order) {
        ParseEntry(entry->text, &key);
        keys.push_back(std::move(key));
    }
    return keys;
}

std::optional<std::string> TIniLines::Value(const std::string& section,
                                            const std::string& key) const {
    auto found = sections_.find(Folded(section));
    if (found == sections_.end()) return std::nullopt;
    auto entry = found->second.keys.find(Folded(key));
    if (entry == found->second.keys.end()) return std::nullopt;
    return EntryValue(entry->second->text);
}

bool TIniLines::EraseSection(const std::string& section) {
    if (!HasSection(section)) return false;
    const bool bareLastLine = lines_.back().end.empty();
    const std::string folded = Folded(section);
    bool erasing = false;
    std::string name;
    for (LineRef line = lines_.begin(); line != lines_.end();) {
        if (ParseHeader(line->text, &name)) erasing = Folded(std::move(name)) == folded;
        line = erasing ? lines_.erase(line) : std::next(line);
    }
    // A last line without a line end may have been erased; keep the file's form.
    if (!lines_.empty() && bareLastLine) lines_.back().end.clear();
    Reindex();
    return true;
}

void TIniLines::Write(const std::string& section, const std::string& key,
                      const std::string& value) {
    auto found = sections_.find(Folded(section));
    if (found != sections_.end()) {
        auto entry = found->second.keys.find(Folded(key));
        if (entry != found->second.keys.end()) {
            // The text up to the first "=" holds the key as written; the key stays the same.
            std::string& text = entry->second->text;
            text = text.substr(0, text.find('=') + 1) + value;
            return;
        }
    }
    const std::string end = NewLineEnd();
    Line added{key + "=" + value, end};
    // After the section's last entry, or at the end of the file with a new header.
    const LineRef before = found != sections_.end() ? std::next(found->second.last) : lines_.end();
    // Behind a last line without a line end, the new lines take over that form.
    if (before != lines_.begin() && std::prev(before)->end.empty()) {
        std::prev(before)->end = end;
        added.end.clear();
    }
    Section* target = nullptr;
    std::string name;
    if (found != sections_.end()) {
        target = &found->second;
    } else {
        const LineRef header = lines_.insert(before, Line{"[" + section + "]", end});
        // The header reads back as the trimmed name, which may be one already indexed.
        ParseHeader(header->text, &name);
        auto [created, first] = sections_.try_emplace(Folded(std::move(name)));
        if (first) {
            target = &created->second;
            target->header = target->last = header;
        }
    }
    const LineRef entry = lines_.insert(before, std::move(added));
    if (ParseHeader(entry->text, &name)) {
        // A key such as "[x]" makes a line that reads back as a header.
        Reindex();
    } else if (target != nullptr) {
        Indexed(target, entry);
    }
}

std::string TIniLines::Text() const {
    size_t size = 0;
    for (const Line& line : lines_) size += line.text.size() + line.end.size();
    std::string text;
    text.reserve(size);
    for (const Line& line : lines_) {
        text += line.text;
        text += line.end;
    }
    return text;
}

}  // namespace twinfold
