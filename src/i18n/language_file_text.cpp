// SPDX-License-Identifier: MIT
// UTF-8 validation, charset detection and conversion of language files, through ICU.
#include "i18n/language_file_text.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace twinfold {
namespace {

constexpr char kFallback[] = "windows-1252";
// Below this ICU only guesses: on a few words it offers sets such as UTF-16 or EUC-JP at 10
// of 100, while a page of German or Russian text in its set scores 40 to 90.
constexpr int32_t kLeastConfidence = 20;

// ICU's detection reads only the first 8 KB of what it is given. The lines that hold bytes
// beyond ASCII are all that tells one set from another, so only those are given, each whole:
// a file whose first lines are plain ASCII is still judged by its texts further down.
std::string DetectionSample(std::string_view bytes) {
    std::string sample;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        for (char c : line) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                sample.append(line).push_back('\n');
                break;
            }
        }
        start = end + 1;
    }
    return sample;
}

struct TDetectorCloser {
    void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

bool IsValidUtf8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // Offsets are 32-bit in ICU's macros; language files are limited to that size anyway.
    const int64_t length = int64_t(bytes.size());
    for (int64_t i = 0; i < length;) {
        if (data[i] < 0x80) {
            ++i;
            continue;
        }
        const int32_t chunk = int32_t(std::min<int64_t>(length - i, 1 << 30));
        int32_t offset = 0;
        UChar32 c = 0;
        U8_NEXT(data + i, offset, chunk, c);
        if (c < 0) return false;
        i += offset;
    }
    return true;
}

// The best match that is more than a guess and that a converter exists for; UTF-8 is out, as
// the text is not valid UTF-8.
std::string DetectedCharset(std::string_view bytes) {
    const std::string sample = DetectionSample(bytes);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, TDetectorCloser> detector(ucsdet_open(&status));
    if (U_FAILURE(status)) return kFallback;
    ucsdet_setText(detector.get(), sample.data(), int32_t(sample.size()), &status);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status)) return kFallback;
    for (int32_t i = 0; i < count; ++i) {
        UErrorCode nameStatus = U_ZERO_ERROR;
        const char* name = ucsdet_getName(matches[i], &nameStatus);
        const int32_t confidence = ucsdet_getConfidence(matches[i], &nameStatus);
        if (confidence < kLeastConfidence) break;  // the matches come best first
        if (U_FAILURE(nameStatus) || name == nullptr || std::string_view(name) == "UTF-8") continue;
        UConverter* converter = ucnv_open(name, &nameStatus);
        if (converter != nullptr) ucnv_close(converter);
        if (U_SUCCESS(nameStatus)) return name;
    }
    return kFallback;
}

}  // namespace

std::string LanguageTextAsUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes)) return std::string(bytes);
    const std::string charset = DetectedCharset(bytes);
    const icu::UnicodeString text(bytes.data(), int32_t(bytes.size()), charset.c_str());
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

}  // namespace twinfold
