// SPDX-License-Identifier: MIT
// Phrases with values and plural forms. A phrase text may hold, besides "%1" to "%9", blocks
// that choose a form by a value's number in the rules of the texts' language (ICU's plural
// rules), written as in ICU's MessageFormat:
//   {1, plural, one{# файл} few{# файла} many{# файлов} other{# файла}}
// "1" is the value the block counts (the one "%1" stands for); a form is chosen by an exact
// number ("=0{...}") first, then by the language's category (zero, one, two, few, many,
// other), and "other" stands in for a category the block lacks. "#" in a form is the value.
// A "{" that does not begin such a block, or a block that is not closed, stays as written.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace twinfold {

// The plural category of count in an ICU locale ("ru", "de_DE"); "other" when ICU cannot say.
std::string PluralCategory(const std::string& locale, int64_t count);

// The text with its values filled in and its plural blocks resolved, in one pass (a value's
// own "%2" or "{" stays as it is). A "%N" without a value stays too.
std::string FormatPhrase(const std::string& text, std::initializer_list<std::string> values,
                         const std::string& locale);

// The locale whose plural rules the window's phrases follow: the language file's language,
// "en" for the built-in texts. Main thread only.
void SetPhraseLocale(const std::string& locale);
const std::string& PhraseLocale();

}  // namespace twinfold
