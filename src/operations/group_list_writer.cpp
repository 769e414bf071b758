// SPDX-License-Identifier: MIT
// Lines of paths and separators, CSV records or JSON objects, handed on in pieces.
#include "operations/group_list_writer.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "platform/path_text.h"

namespace twinfold {
namespace {

// Turns files handed over one at a time into a text, CSV or JSON list and passes the result to a
// sink in pieces. AddFile sends each file to the routine for its format, which appends to one
// shared buffer; Flush empties that buffer once it is large enough, and Finish writes the closing
// text and the rest. A pending-group flag set between files tells the next one to open a new
// group, and a refusal by the sink is remembered until the end. A search record must be set before
// the first JSON file, because the header goes out with it.
constexpr size_t kPieceSize = 64 * 1024;

std::string FullPath(const TListedFile& file) {
    return WithSlash(std::string(file.Folder)).append(file.Name);
}

// Ticks are 100 ns units, 10,000,000 to a second, so the remainder gives exactly seven decimals: a
// remainder of 1 becomes ".0000001", and 0 leaves the fraction out. The epoch offset is subtracted
// as a signed number, so times before 1970 come out negative rather than wrapping.
std::string IsoTime(const TFileTime& time) {
    const uint64_t ticks = time.Ticks();
    const int64_t seconds = int64_t(ticks / 10000000) - kFileTimeEpochOffsetSeconds;
    const unsigned fraction = unsigned(ticks % 10000000);
    const time_t unixSeconds = time_t(seconds);
    tm utc{};
    gmtime_r(&unixSeconds, &utc);
    char text[48];
    size_t length = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    if (fraction != 0)
        length += size_t(std::snprintf(text + length, sizeof text - length, ".%07u", fraction));
    // Overwrites the terminating null, which is why the string is built from the length.
    text[length++] = 'Z';
    return std::string(text, length);
}

// No leading zeros: 0x0000ABCD gives "ABCD". Nine bytes hold the longest value, eight digits and
// the null.
std::string CrcText(uint32_t crc) {
    char text[9];
    std::snprintf(text, sizeof text, "%X", unsigned(crc));
    return text;
}

}  // namespace

void AppendCsvField(std::string& out, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(field);
        return;
    }
    out += '"';
    for (char c : field) {
        // A quote inside a quoted field is doubled, so a"b is written as "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// The length of the valid UTF-8 sequence at text[i], or 0 when the byte there starts none
// (overlong forms, surrogates and code points past U+10FFFF are not valid).
static size_t Utf8SequenceAt(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    uint32_t code = 0;
    // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 upwards only code points past
    // U+10FFFF, so these leads are refused at once.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; this check also keeps the loop below
    // from reading past the end.
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    // Needs the decoded value, since lead and continuation bytes can look right and still be
    // invalid: ED A0 80 decodes to 0xD800, a surrogate, and F4 90 80 80 to 0x110000.
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
        return 0;
    return length;
}

void AppendJsonString(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += char(c);
            } else if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += char(c);
            }
            ++i;
            continue;
        }
        const size_t length = Utf8SequenceAt(text, i);
        if (length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\\udc";
            out += kHex[c >> 4];
            out += kHex[c & 15];
            ++i;
        }
    }
    out += '"';
}

namespace {

void AppendJsonStrings(std::string& out, const std::vector<std::string>& texts) {
    out += '[';
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ", ";
        AppendJsonString(out, texts[i]);
    }
    out += ']';
}

}  // namespace

TSearchRecord MakeSearchRecord(const std::vector<std::string>& places, const std::string& mask,
                               const TScanFilters& filters) {
    TSearchRecord record;
    record.Places = places;
    record.Mask = mask;
    record.MinSize = filters.MinSize;
    record.MaxSize = filters.MaxSize;
    record.SkipEmpty = filters.SkipEmpty;
    record.SkipHidden = filters.SkipHidden;
    record.Exclude = filters.ExcludeText;
    record.ExcludedPlaces = filters.ExcludedPlaces;
    record.Searched = int64_t(std::time(nullptr));
    // Zero-filled and passed one byte short, so the name stays terminated even if gethostname cuts
    // it.
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) record.Host = host;
    return record;
}

// The match is exact, case included; format is left untouched when the name is unknown.
bool ListFormatFromName(std::string_view name, TListFormat& format) {
    if (name == "text")
        format = TListFormat::Text;
    else if (name == "csv")
        format = TListFormat::Csv;
    else if (name == "json")
        format = TListFormat::Json;
    else
        return false;
    return true;
}

TGroupListWriter::TGroupListWriter(std::string lineEnd, std::function<bool(std::string_view)> sink,
                                   TListFormat format)
    : lineEnd_(std::move(lineEnd)), sink_(std::move(sink)), format_(format) {}

void TGroupListWriter::AddFile(const TListedFile& file) {
    switch (format_) {
        case TListFormat::Text:
            AddText(file);
            break;
        case TListFormat::Csv:
            AddCsv(file);
            break;
        case TListFormat::Json:
            AddJson(file);
            break;
    }
    // Cleared only after the format's routine has read it, so several NextGroup calls in a row
    // count as one.
    groupPending_ = false;
    // Checked after a whole file, so a piece can run past the limit but a record is not split
    // between pieces.
    if (pending_.size() >= kPieceSize) Flush();
}

void TGroupListWriter::AddText(const TListedFile& file) {
    if (groupPending_) pending_.append(kGroupSeparatorLength, '-').append(lineEnd_);
    pending_.append(file.Folder);
    if (!file.Folder.empty() && file.Folder.back() != '/') pending_ += '/';
    pending_.append(file.Name).append(lineEnd_);
}

void TGroupListWriter::AddCsv(const TListedFile& file) {
    if (!started_) {
        pending_.append("group,path,size,modified,crc,marked").append(lineEnd_);
        started_ = true;
    }
    // One increment even when both conditions hold: NextGroup before the first file still gives
    // group 1.
    if (group_ == 0 || groupPending_) ++group_;
    pending_.append(std::to_string(group_)).append(",");
    AppendCsvField(pending_, FullPath(file));
    pending_.append(",").append(std::to_string(file.Size)).append(",");
    pending_.append(IsoTime(file.LastWrite)).append(",").append(CrcText(file.Crc));
    pending_.append(file.Marked ? ",true" : ",false").append(lineEnd_);
}

// Leaves the "groups" array and the outer object open; Finish closes them.
void TGroupListWriter::StartJson() {
    pending_.append("{\"format\": \"").append(kResultFormatName).append("\", \"version\": ");
    pending_.append(std::to_string(kResultFormatVersion));
    if (hasSearch_) {
        pending_.append(",\n\"places\": ");
        AppendJsonStrings(pending_, search_.Places);
        pending_.append(",\n\"mask\": ");
        AppendJsonString(pending_, search_.Mask);
        pending_.append(",\n\"filters\": {\"min_size\": ").append(std::to_string(search_.MinSize));
        pending_.append(", \"max_size\": ").append(std::to_string(search_.MaxSize));
        pending_.append(search_.SkipEmpty ? ", \"skip_empty\": true" : ", \"skip_empty\": false");
        pending_.append(search_.SkipHidden ? ", \"skip_hidden\": true"
                                           : ", \"skip_hidden\": false");
        pending_.append(", \"exclude\": ");
        AppendJsonString(pending_, search_.Exclude);
        pending_.append(", \"excluded_places\": ");
        AppendJsonStrings(pending_, search_.ExcludedPlaces);
        pending_.append("},\n\"searched\": \"");
        pending_.append(IsoTime(FileTimeFromUnix(search_.Searched, 0)));
        pending_.append("\",\n\"host\": ");
        AppendJsonString(pending_, search_.Host);
    }
    pending_.append(",\n\"groups\": [");
    started_ = true;
}

void TGroupListWriter::AddJson(const TListedFile& file) {
    if (!started_) StartJson();
    if (group_ == 0 || groupPending_) {
        // The previous group is closed here, when the next begins, because only then is it known
        // that a comma must follow. The last group is left for Finish.
        if (group_ > 0) pending_.append("]},");
        ++group_;
        pending_.append("\n{\"group\": ").append(std::to_string(group_));
        // The group's size and CRC are those of its first file.
        pending_.append(", \"size\": ").append(std::to_string(file.Size));
        pending_.append(", \"crc\": \"").append(CrcText(file.Crc)).append("\", \"files\": [");
    } else {
        pending_ += ',';
    }
    pending_.append("\n  {\"path\": ");
    AppendJsonString(pending_, FullPath(file));
    pending_.append(", \"size\": ").append(std::to_string(file.Size));
    pending_.append(", \"modified\": \"").append(IsoTime(file.LastWrite)).append("\"");
    pending_.append(file.Marked ? ", \"marked\": true}" : ", \"marked\": false}");
}

void TGroupListWriter::Flush() {
    // After one refusal the sink is not called again, and the buffer is still cleared so that it
    // cannot grow during the rest of the list.
    if (!failed_ && !pending_.empty() && !sink_(pending_)) failed_ = true;
    pending_.clear();
}

bool TGroupListWriter::Finish() {
    // A second call adds no text and only repeats the outcome.
    if (finished_) return !failed_;
    finished_ = true;
    if (format_ == TListFormat::Csv && !started_)
        pending_.append("group,path,size,modified,crc,marked").append(lineEnd_);
    if (format_ == TListFormat::Json) {
        if (!started_) StartJson();
        // With groups, the first "]}" ends the last file array and its group, the second the whole
        // document; without, an empty "groups" array remains, which is still valid JSON.
        pending_.append(group_ > 0 ? "]}\n]}\n" : "]}\n");
    }
    Flush();
    return !failed_;
}

}  // namespace twinfold
