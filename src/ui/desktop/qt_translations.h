// SPDX-License-Identifier: MIT
// Qt's own texts (the buttons of message boxes, the folder picker, the file dialogs) in the
// language of the chosen language file, from Qt's translations (Debian's
// qt6-translations-l10n).
#pragma once

#include <QLocale>
#include <string>

namespace twinfold {

// The language of a language file, told by its name without ".lng": the English or the
// native name of a language as Qt knows them ("German.lng", "Deutsch.lng", "Russian.lng",
// "Русский.lng"), case ignored, or a locale name ("pt_BR.lng"). QLocale::c() when the name
// is none of these.
QLocale LocaleOfLanguageFile(const std::string& path);

// Qt's texts in that language from now on, in place of the ones used before; English, the
// C locale or a language without Qt's translations give Qt's own English texts. Main thread.
void UseQtTranslations(const QLocale& locale);

}  // namespace twinfold
