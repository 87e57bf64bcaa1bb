/*
 * Loads Qt's German texts and installs them for the whole application, once.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installGermanTranslations()
{
    // Static because the application keeps only a pointer to the translator. After a failure the
    // next call tries again.
    static QTranslator translator;
    static bool installed = false;
    if (installed)
        return true;
    if (!translator.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    installed = QCoreApplication::installTranslator(&translator);
    return installed;
}
