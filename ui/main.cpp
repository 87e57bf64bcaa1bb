#include "InfoIcon.h"
#include "ProgramWindows.h"
#include "Translations.h"

#include "CurlFtpClient.h"
#include "IniSettingsStore.h"
#include "LocaleTimeFormats.h"
#include "PosixFileSystem.h"
#include "ProcessSecrets.h"
#include "SodiumDataProtection.h"
#include "SystemClock.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QIcon>

int main(int argc, char* argv[])
{
    // Before any password is read.
    keepSecretsOutOfDumps();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Webkiste"));
    QApplication::setApplicationDisplayName(QStringLiteral("Webkiste"));
    QApplication::setWindowIcon(QIcon(programIcon(64)));
    // The classic look the program was drawn for: frames with their captions on the line.
    QApplication::setStyle(QStringLiteral("Windows"));
    // Tahoma where it is installed; Liberation Sans has about its width.
    QFont font(QStringLiteral("Tahoma"), 8);
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QApplication::setFont(font);

    installGermanTranslations();

    PosixFileSystem fs;
    CurlFtpClient ftp;
    SodiumDataProtection protection(SodiumDataProtection::defaultKeyFile());
    IniSettingsStore settings;
    SystemClock clock;

    // The project file lives in the folder the program is started from.
    const auto newFtpClient = [] { return std::make_unique<CurlFtpClient>(); };
    ProgramWindows windows(
        Services{fs, ftp, protection, settings, clock, localeTimeFormats(), QDir::currentPath(), newFtpClient});
    windows.show();
    return app.exec();
}
