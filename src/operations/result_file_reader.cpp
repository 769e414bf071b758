// SPDX-License-Identifier: MIT
// A small JSON reader led by the shape of a result file: the known keys are read into their
// fields as they come, any other value is skipped (to a bounded depth), so that a large file
// is read in one pass without a tree of its values.
#include "operations/result_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/error_text.h"

namespace twinfold {
namespace {

// Skip calls itself through Object and Array, so an unknown value's nesting becomes stack depth.
// This limit keeps a file of endless brackets from using up the stack.
constexpr int kMaxSkipDepth = 32;

// A recursive descent over text_: each reading method starts at pos_, moves it past what it took
// and returns true, or returns false after Fail. The one false without a message is the early stop
// at "groups" in header mode.
class TResultParser {
public:
    TResultParser(std::string_view text, bool headerOnly) : text_(text), headerOnly_(headerOnly) {}

    bool Parse(TResultFile& result, std::string& error) {
        result = TResultFile();
        bool sawFormat = false, sawVersion = false, sawGroups = false;
        // A UTF-8 byte order mark is passed over, as SkipBlanks would not take it for a blank.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
        const bool ok = Object([&](const std::string& key) {
            if (key == "format") {
                std::string name;
                if (!String(name)) return false;
                if (name != kResultFormatName) return Fail("not a list of Twinfold's results");
                sawFormat = true;
                return true;
            }
            if (key == "version") {
                int64_t version = 0;
                if (!Integer(version)) return false;
                if (version < 1 || version > kResultFormatVersion)
                    return Fail("version " + std::to_string(version) +
                                " of the format, which this Twinfold does not read");
                result.Version = int(version);
                sawVersion = true;
                return true;
            }
            // The comma operator sets the flag and then returns what Strings says. "places" alone
            // decides HasSearch; the other search keys fill their fields without touching it.
            if (key == "places") return result.HasSearch = true, Strings(result.Search.Places);
            if (key == "mask") return String(result.Search.Mask);
            if (key == "filters") return Filters(result.Search);
            if (key == "searched") return Time(result.Search.Searched);
            if (key == "host") return String(result.Search.Host);
            // Both flags are set, and the false after the comma makes Object return at once,
            // before the value of "groups" is looked at. error_ stays empty, which is how Parse
            // tells this stop from a failure.
            if (key == "groups" && headerOnly_) return sawGroups = atGroups_ = true, false;
            if (key == "groups") return sawGroups = true, Groups(result.Groups);
            return Skip(0);
        });
        // Here ok is false although nothing failed. Since reading ended at "groups", a "format" or
        // "version" that comes after it in the file is not seen in header mode.
        if (atGroups_) {
            if (sawFormat != sawVersion) Fail("\"format\" and \"version\" go together");
        } else if (ok) {
            SkipBlanks();
            if (pos_ != text_.size())
                Fail("text after the end");
            else if (!sawGroups)
                Fail("no \"groups\"");
            else if (sawFormat != sawVersion)
                Fail("\"format\" and \"version\" go together");
        }
        // This decides the outcome, not ok, because the checks above add their failures after
        // Object has returned. pos_ still stands where reading ended, which gives the byte offset.
        if (!error_.empty()) {
            error = error_ + " (at byte " + std::to_string(pos_) + ")";
            return false;
        }
        // Version 0 has no size per file, so each takes its group's; CheckResultFile compares the
        // two and would otherwise leave the files out. It waits until the end because a group's
        // "size" may come after its "files".
        if (result.Version == 0)
            for (TResultFileGroup& group : result.Groups)
                for (TResultFileEntry& file : group.Files) file.Size = group.Size;
        return true;
    }

private:
    bool Fail(const std::string& message) {
        // The first message is kept: it is the one nearest the cause, and callers on the way out
        // cannot replace it. Returning false lets a method fail with "return Fail(...)".
        if (error_.empty()) error_ = message;
        return false;
    }

    void SkipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    bool Expect(char c) {
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return Fail(std::string("'") + c + "' expected");
    }

    // Moves past blanks but leaves the character itself, so a caller that acts on a match must
    // advance pos_ itself.
    bool Peek(char c) {
        SkipBlanks();
        return pos_ < text_.size() && text_[pos_] == c;
    }

    // {"key": value, ...}; member reads the value of each key.
    template <typename Member>
    bool Object(Member&& member) {
        // member must read its value completely, as the next thing looked for is a comma or the
        // closing brace. After a comma another key is required, so {"a":1,} fails in String. Keys
        // may come in any order, and a repeated one is simply read again.
        if (!Expect('{')) return false;
        if (Peek('}')) return ++pos_, true;
        for (;;) {
            std::string key;
            SkipBlanks();
            if (!String(key) || !Expect(':') || !member(key)) return false;
            if (Peek(',')) {
                ++pos_;
                continue;
            }
            return Expect('}');
        }
    }

    template <typename Element>
    bool Array(Element&& element) {
        // The empty array is handled apart because element is called before a closing bracket is
        // looked for. For the same reason [1,] fails: element meets the bracket where a value
        // should be.
        if (!Expect('[')) return false;
        if (Peek(']')) return ++pos_, true;
        for (;;) {
            if (!element()) return false;
            if (Peek(',')) {
                ++pos_;
                continue;
            }
            return Expect(']');
        }
    }

    bool Hex4(uint32_t& value) {
        // The length is checked once for all four digits, so the loop can index text_ without
        // testing the end.
        if (pos_ + 4 > text_.size()) return Fail("short \\u escape");
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= uint32_t(c - 'A' + 10);
            else
                return Fail("bad \\u escape");
        }
        return true;
    }

    // The lead byte tells the length and each later byte carries six bits. 0x20AC falls in the
    // third case: 0x20AC >> 12 is 2, giving E2, then 82 and AC.
    static void AppendUtf8(std::string& out, uint32_t code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | code >> 6);
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | code >> 12);
            out += char(0x80 | (code >> 6 & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | code >> 18);
            out += char(0x80 | (code >> 12 & 0x3F));
            out += char(0x80 | (code >> 6 & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    // Bytes that are not UTF-8 in the file are taken as they are, like the path they name.
    bool String(std::string& out) {
        out.clear();
        SkipBlanks();
        if (pos_ >= text_.size() || text_[pos_] != '"') return Fail("string expected");
        ++pos_;
        for (;;) {
            // Everything up to the next quote or backslash is appended in one go; the loop goes
            // round again only after an escape.
            const size_t plain = text_.find_first_of("\"\\", pos_);
            if (plain == std::string_view::npos) return Fail("unterminated string");
            for (size_t i = pos_; i < plain; ++i)
                if (static_cast<unsigned char>(text_[i]) < 0x20) {
                    // pos_ is moved to the offending byte so that the message names its place, not
                    // the start of the run.
                    pos_ = i;
                    return Fail("control character in a string");
                }
            out.append(text_.substr(pos_, plain - pos_));
            pos_ = plain + 1;
            if (text_[plain] == '"') return true;
            if (pos_ >= text_.size()) return Fail("unterminated string");
            const char c = text_[pos_++];
            switch (c) {
                case '"':
                case '\\':
                case '/':
                    out += c;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    uint32_t code = 0;
                    if (!Hex4(code)) return false;
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        uint32_t low = 0;
                        if (pos_ + 2 > text_.size() || text_[pos_] != '\\' ||
                            text_[pos_ + 1] != 'u')
                            return Fail("unpaired surrogate escape");
                        pos_ += 2;
                        if (!Hex4(low)) return false;
                        if (low < 0xDC00 || low > 0xDFFF) return Fail("unpaired surrogate escape");
                        AppendUtf8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
                    } else if (code >= 0xDC80 && code <= 0xDCFF) {
                        out += char(code - 0xDC00);  // a byte that is not UTF-8
                    } else if (code >= 0xDC00 && code <= 0xDFFF) {
                        return Fail("unpaired surrogate escape");
                    } else {
                        AppendUtf8(out, code);
                    }
                    break;
                }
                default:
                    return Fail("bad escape");
            }
        }
    }

    bool Integer(int64_t& value) {
        SkipBlanks();
        const size_t start = pos_;
        bool negative = false;
        if (pos_ < text_.size() && text_[pos_] == '-') negative = true, ++pos_;
        uint64_t magnitude = 0;
        const size_t digits = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            const unsigned digit = unsigned(text_[pos_] - '0');
            // Tested before multiplying, so magnitude never passes the int64_t maximum,
            // 9223372036854775807. At 922337203685477580 a next digit 7 still fits and an 8 is
            // refused. Negating the result therefore cannot overflow either.
            if (magnitude > (uint64_t(std::numeric_limits<int64_t>::max()) - digit) / 10) {
                pos_ = start;
                return Fail("number too large");
            }
            magnitude = magnitude * 10 + digit;
            ++pos_;
        }
        if (pos_ == digits) return Fail("integer expected");
        // 1.5 or 1e3 is refused here rather than read as 1 with the rest left for the caller to
        // stumble over.
        if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E'))
            return Fail("integer expected");
        value = negative ? -int64_t(magnitude) : int64_t(magnitude);
        return true;
    }

    bool Size(int64_t& value) {
        if (!Integer(value)) return false;
        return value >= 0 || Fail("negative size");
    }

    bool Bool(bool& value) {
        SkipBlanks();
        // substr shortens itself at the end of the text, so a cut "tru" just does not match. What
        // follows the word is left to the caller, which expects a comma or a closing bracket.
        if (text_.substr(pos_, 4) == "true") return pos_ += 4, value = true, true;
        if (text_.substr(pos_, 5) == "false") return pos_ += 5, value = false, true;
        return Fail("true or false expected");
    }

    bool Strings(std::vector<std::string>& out) {
        return Array([&] { return String(out.emplace_back()); });
    }

    // "2010-03-12T13:05:00Z", with up to seven digits of a fraction of a second.
    bool TimeText(TFileTime& time) {
        std::string text;
        if (!String(text)) return false;
        tm parts{};
        unsigned fraction = 0;
        int used = 0;
        // %n stores how many characters were read. Requiring 19, the length of
        // "2010-03-12T13:05:00", turns away shorter fields: "2010-3-12T13:05:00" gives six numbers
        // but only 18 characters.
        if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &parts.tm_year, &parts.tm_mon,
                        &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &used) != 6 ||
            used != 19)
            return Fail("time expected as 2010-03-12T13:05:00Z");
        size_t i = 19;
        if (i < text.size() && text[i] == '.') {
            int digits = 0;
            // Digits past the seventh are counted but not added, so fraction cannot overflow and
            // the test below can still refuse them.
            for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
                if (digits < 7) fraction = fraction * 10 + unsigned(text[i] - '0');
            if (digits == 0 || digits > 7) return Fail("bad fraction of a second");
            // Pads the fraction to units of 100 nanoseconds: ".5" is read as 5 with one digit and
            // becomes 5000000.
            for (; digits < 7; ++digits) fraction *= 10;
        }
        if (i + 1 != text.size() || text[i] != 'Z')
            return Fail("time expected as 2010-03-12T13:05:00Z");
        // File times count from 1601, and an earlier year would make the sum below negative before
        // its cast to unsigned. Second 60 is let through for leap seconds; timegm carries it into
        // the next minute.
        if (parts.tm_year < 1601 || parts.tm_mon < 1 || parts.tm_mon > 12 || parts.tm_mday < 1 ||
            parts.tm_mday > 31 || parts.tm_hour > 23 || parts.tm_min > 59 || parts.tm_sec > 60)
            return Fail("time out of range");
        parts.tm_year -= 1900;
        parts.tm_mon -= 1;
        // timegm takes the parts as UTC, as the Z says; mktime would apply the local time zone.
        const int64_t seconds = int64_t(timegm(&parts));
        time = TFileTime::FromTicks(uint64_t(seconds + kFileTimeEpochOffsetSeconds) * 10000000ull +
                                    fraction);
        return true;
    }

    bool Time(int64_t& seconds) {
        TFileTime time;
        if (!TimeText(time)) return false;
        // The way back from TimeText's ticks to Unix seconds; the division drops a fraction of a
        // second.
        seconds = int64_t(time.Ticks() / 10000000ull) - kFileTimeEpochOffsetSeconds;
        return true;
    }

    bool Filters(TSearchRecord& search) {
        return Object([&](const std::string& key) {
            if (key == "min_size") return Size(search.MinSize);
            if (key == "max_size") return Size(search.MaxSize);
            if (key == "skip_empty") return Bool(search.SkipEmpty);
            if (key == "skip_hidden") return Bool(search.SkipHidden);
            if (key == "exclude") return String(search.Exclude);
            if (key == "excluded_places") return Strings(search.ExcludedPlaces);
            return Skip(1);
        });
    }

    bool Crc(uint32_t& crc) {
        std::string text;
        if (!String(text)) return false;
        // Eight hex digits fill the 32 bits exactly, so the shifts below lose nothing. Fewer are
        // read as if zeros stood before them: "1F" is 0x1F.
        if (text.empty() || text.size() > 8) return Fail("bad CRC");
        crc = 0;
        for (char c : text) {
            crc <<= 4;
            if (c >= '0' && c <= '9')
                crc |= uint32_t(c - '0');
            else if (c >= 'A' && c <= 'F')
                crc |= uint32_t(c - 'A' + 10);
            else if (c >= 'a' && c <= 'f')
                crc |= uint32_t(c - 'a' + 10);
            else
                return Fail("bad CRC");
        }
        return true;
    }

    bool File(TResultFileEntry& file) {
        bool sawPath = false, sawModified = false;
        const bool ok = Object([&](const std::string& key) {
            if (key == "path") {
                if (!String(file.Path)) return false;
                if (file.Path.empty() || file.Path[0] != '/') return Fail("path not absolute");
                if (file.Path.find('\0') != std::string::npos) return Fail("zero byte in a path");
                if (file.Path.back() == '/') return Fail("path of a folder");
                return sawPath = true;
            }
            if (key == "size") return Size(file.Size);
            if (key == "modified") return sawModified = true, TimeText(file.LastWrite);
            if (key == "marked") return Bool(file.Marked);
            return Skip(3);
        });
        // The required keys are checked once the object is closed, since they may come in any
        // order. A missing "size" passes and leaves 0, and a missing "marked" leaves false.
        if (!ok) return false;
        if (!sawPath) return Fail("file without \"path\"");
        if (!sawModified) return Fail("file without \"modified\"");
        return true;
    }

    bool Group(TResultFileGroup& group) {
        bool sawSize = false;
        const bool ok = Object([&](const std::string& key) {
            if (key == "size") return sawSize = true, Size(group.Size);
            if (key == "crc") return Crc(group.Crc);
            // Each entry is added first and then filled in place, so a failure leaves a half-read
            // one behind; ParseResultFile clears the whole result in that case.
            if (key == "files") return Array([&] { return File(group.Files.emplace_back()); });
            return Skip(2);
        });
        if (!ok) return false;
        if (!sawSize) return Fail("group without \"size\"");
        return true;
    }

    bool Groups(std::vector<TResultFileGroup>& groups) {
        return Array([&] { return Group(groups.emplace_back()); });
    }

    // Any value, read and dropped.
    bool Skip(int depth) {
        // Callers inside "filters", a group or a file start at 1, 2 or 3, which leaves unknown
        // values there fewer levels of their own than at the top.
        if (depth > kMaxSkipDepth) return Fail("nested too deeply");
        SkipBlanks();
        if (pos_ >= text_.size()) return Fail("value expected");
        const char c = text_[pos_];
        if (c == '{') return Object([&](const std::string&) { return Skip(depth + 1); });
        if (c == '[') return Array([&] { return Skip(depth + 1); });
        if (c == '"') {
            std::string ignored;
            return String(ignored);
        }
        if (c == 't' || c == 'f') {
            bool ignored;
            return Bool(ignored);
        }
        if (text_.substr(pos_, 4) == "null") return pos_ += 4, true;
        // A number: JSON's grammar, its value unused.
        const size_t start = pos_;
        if (text_[pos_] == '-') ++pos_;
        // Returns whether at least one digit was there, which is needed before the point, after it
        // and in the exponent: "1." and "1e+" are refused.
        auto digits = [&] {
            const size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            return pos_ > from;
        };
        if (!digits()) return pos_ = start, Fail("value expected");
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (!digits()) return Fail("bad number");
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (!digits()) return Fail("bad number");
        }
        return true;
    }

    // Only a view: the text must outlive the parser, which is why the functions below keep it in a
    // string declared before it.
    std::string_view text_;
    bool headerOnly_ = false;
    bool atGroups_ = false;  // headerOnly_: the header was read up to "groups"
    // Never beyond text_.size(): each step forward follows a test of what is there. substr relies
    // on this, as it throws for a start past the end.
    size_t pos_ = 0;
    std::string error_;
};

}  // namespace

bool ParseResultFile(std::string_view text, TResultFile& result, std::string& error) {
    TResultParser parser(text, false);
    if (parser.Parse(result, error)) return true;
    result = TResultFile();
    return false;
}

namespace {

// The file's text, up to limit bytes when it is longer and cut is set; false with the reason.
bool ReadText(const std::string& path, int64_t limit, bool cut, std::string& text,
              std::string& error) {
    // O_NONBLOCK keeps the open from waiting when the path names a pipe without a writer, and
    // O_NOCTTY keeps a terminal from becoming the controlling one. The type is then checked on the
    // descriptor, so the object tested is the one read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = ErrorText(errno);
        return false;
    }
    struct stat info {};
    bool ok = fstat(fd, &info) == 0;
    if (!ok) {
        error = ErrorText(errno);
    } else if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        ok = false;
    } else if (info.st_size > limit && !cut) {
        error = "larger than " + std::to_string(limit >> 20) + " MB";
        ok = false;
    } else {
        text.resize(size_t(std::min<int64_t>(info.st_size, limit)));
        size_t done = 0;
        // read may return less than asked for, so it is repeated until the size seen by fstat is
        // reached. Bytes added to the file after that are not read. At an early end, the resize
        // makes done equal to the size, which ends the loop.
        while (ok && done < text.size()) {
            const ssize_t n = read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = ErrorText(errno);
                ok = false;
            } else if (n == 0) {
                text.resize(done);  // the file shrank meanwhile
            } else {
                done += size_t(n);
            }
        }
    }
    close(fd);
    return ok;
}

}  // namespace

bool ReadResultFile(const std::string& path, TResultFile& result, std::string& error) {
    std::string text;
    result = TResultFile();
    // The parser runs only when the text was read, so error holds the reason of the step that
    // failed.
    return ReadText(path, kMaxResultFileBytes, false, text, error) &&
           ParseResultFile(text, result, error);
}

bool ReadResultFileHeader(const std::string& path, TResultFile& result, std::string& error) {
    std::string text;
    result = TResultFile();
    // The cut may fall anywhere inside "groups" without harm, as the parser stops at that key. A
    // header that does not reach it within the first 1 MiB ends in a parse error.
    if (!ReadText(path, int64_t(1) << 20, true, text, error)) return false;
    TResultParser parser(text, true);
    if (parser.Parse(result, error)) return true;
    result = TResultFile();
    return false;
}

}  // namespace twinfold
