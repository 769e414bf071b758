// SPDX-License-Identifier: MIT
// Texts and fonts as the windows show them.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <string>

#include "i18n/translator.h"

namespace twinfold {

// Bytes of a path or phrase for display: UTF-8, an invalid byte shown as a replacement mark.
inline QString DisplayText(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Bytes for display elided in the middle to a width, as QFontMetrics::elidedText elides them,
// at a cost that does not grow with their length.
QString ElidedInTheMiddle(const QFontMetrics& metrics, const std::string& bytes, int width);

// A phrase of the current language, for display.
inline QString Phrase(TPhraseId id) { return DisplayText(Translator.GetPhrase(id)); }

// The list's size text, with the word for bytes where it has no unit of its own ("30 bytes",
// "12 Kb").
std::string SizeInWords(int64_t size);

// A phrase with its "%1" to "%9" filled in from values, in one pass (a translation may put
// them in any order; a value's own "%2" stays as it is). A number without a value stays too.
// Its plural blocks take the form for their value in the texts' language (i18n/plural_text.h).
QString PhraseWith(TPhraseId id, std::initializer_list<std::string> values);
// The text a count is followed by (" files were found!"), its plural blocks counting count
// as value 1.
std::string CountPhrase(TPhraseId id, uint64_t count);

// A text without the mark of its access letter ("&File" reads "File", "&&" stands for "&"):
// for the places where a menu item's phrase is shown as something else, a panel's row or
// the name assistive technology reads.
std::string WithoutAccessMark(const std::string& text);
inline QString PlainPhrase(TPhraseId id) {
    return DisplayText(WithoutAccessMark(Translator.GetPhrase(id)));
}

// The windows' font family, without a size. Tahoma is a condensed Verdana; DejaVu Sans
// Condensed is its nearest free relative.
inline QFont TahomaFont() {
    QFont font;
    font.setFamilies({"Tahoma", "DejaVu Sans Condensed", "Verdana", "DejaVu Sans"});
    font.setStyleHint(QFont::SansSerif);
    return font;
}

}  // namespace twinfold
