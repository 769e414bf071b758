// SPDX-License-Identifier: MIT
// Sizes and phrases with values, eliding long texts by their ends, and access letters' marks.
#include "ui/common/display_text.h"

#include <QFontMetrics>
#include <cctype>

#include "i18n/plural_text.h"
#include "support/size_and_time_texts.h"

namespace twinfold {

std::string SizeInWords(int64_t size) {
    const std::string text = FormatFileSize(size);
    const bool hasUnit = !text.empty() && std::isalpha(static_cast<unsigned char>(text.back()));
    return hasUnit ? text : text + Translator.GetPhrase(TPhraseId::Bytes);
}

namespace {

// Where a UTF-8 sequence begins at or before (step -1) or after (step 1) a byte.
size_t SequenceStart(const std::string& bytes, size_t at, int step) {
    for (int i = 0; i < 3 && at > 0 && at < bytes.size() && (bytes[at] & 0xC0) == 0x80; ++i)
        at += step;
    return at;
}

}  // namespace

QString PhraseWith(TPhraseId id, std::initializer_list<std::string> values) {
    return DisplayText(FormatPhrase(Translator.GetPhrase(id), values, PhraseLocale()));
}

std::string CountPhrase(TPhraseId id, uint64_t count) {
    return FormatPhrase(Translator.GetPhrase(id), {std::to_string(count)}, PhraseLocale());
}

// Only the ends of a long text can show, and shaping it whole (a path of megabytes) takes
// seconds, so it is elided by its ends once each of them alone is well wider than the space:
// the elision stops long before it reaches where they were cut. A text with the separator of
// length variants (U+009C) is elided whole, as those variants are read from all of it.
QString ElidedInTheMiddle(const QFontMetrics& metrics, const std::string& bytes, int width) {
    if (bytes.find("\xC2\x9C") == std::string::npos) {
        for (size_t part = 4096; 2 * part < bytes.size(); part *= 4) {
            const QString head = DisplayText(bytes.substr(0, SequenceStart(bytes, part, -1)));
            const QString tail =
                DisplayText(bytes.substr(SequenceStart(bytes, bytes.size() - part, 1)));
            if (metrics.horizontalAdvance(head) > 2 * width &&
                metrics.horizontalAdvance(tail) > 2 * width) {
                return metrics.elidedText(head + tail, Qt::ElideMiddle, width);
            }
        }
    }
    return metrics.elidedText(DisplayText(bytes), Qt::ElideMiddle, width);
}

std::string WithoutAccessMark(const std::string& text) {
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        plain += text[i];
    }
    return plain;
}

}  // namespace twinfold
