// SPDX-License-Identifier: MIT
// Which language a language file is in, and Qt's translator for it.
#include "ui/desktop/qt_translations.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTranslator>
#include <memory>

namespace twinfold {
namespace {

// Finds the language a language file's name stands for and installs Qt's own texts for it.
// LocaleOfLanguageFile tries the name as a locale code first, then against the names of the
// languages Qt knows. Its result suits UseQtTranslations, which keeps at most one translator
// installed and replaces it on the next call.
bool SameName(const QString& a, const QString& b) {
    return !b.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

QLocale LocaleOfLanguageFile(const std::string& path) {
    const QString name = QFileInfo(QFile::decodeName(path.c_str())).completeBaseName();
    static const QRegularExpression localeName("^[a-z]{2,3}([_-][A-Za-z]{2,4})*$");
    if (localeName.match(name).hasMatch()) {
        const QLocale locale(name);
        // A code Qt does not know yields the C locale, so the search by language name still gets
        // its turn.
        if (locale.language() != QLocale::C) return locale;
    }
    for (int language = QLocale::C + 1; language <= QLocale::LastLanguage; ++language) {
        const auto candidate = static_cast<QLocale::Language>(language);
        if (SameName(name, QLocale::languageToString(candidate))) return QLocale(candidate);
        const QLocale locale(candidate);
        // Qt may substitute another locale for a language it has no data for; the language check
        // keeps that one's native name from matching.
        if (locale.language() == candidate && SameName(name, locale.nativeLanguageName()))
            return locale;
    }
    return QLocale::c();
}

void UseQtTranslations(const QLocale& locale) {
    // Owned by the application object, so that it goes with it at the end of the run.
    static QPointer<QTranslator> installed;
    // The old translator goes before the early returns below, so English or a failed load leaves
    // Qt's built-in texts.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    if (locale.language() == QLocale::C || locale.language() == QLocale::English) return;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, "qtbase", "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    translator->setParent(QCoreApplication::instance());
    QCoreApplication::installTranslator(translator.get());
    installed = translator.release();
}

}  // namespace twinfold
