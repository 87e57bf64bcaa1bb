#include "ProgramWindows.h"
#include "Translations.h"

#include "ConfigurationFolder.h"
#include "ConfigurationLock.h"
#include "CurlFtpClient.h"
#include "IniSettingsStore.h"
#include "LocaleTimeFormats.h"
#include "PosixFileSystem.h"
#include "ProcessSecrets.h"
#include "SodiumDataProtection.h"
#include "SystemClock.h"
#include "TrustedServers.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Before any password is read.
    keepSecretsOutOfDumps();
    QApplication app(argc, argv);
    ProgramWindows::setUpApplication();
    installGermanTranslations();

    QString error;
    const std::optional<ConfigurationFolder> config =
        ConfigurationFolder::choose(QApplication::arguments(), QApplication::applicationDirPath(), &error);
    if (!config) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    // One program per configuration folder.
    ConfigurationLock lock(config->path);
    if (const Status taken = lock.acquire(); !taken) {
        std::fprintf(stderr, "%s\n", qPrintable(taken.error));
        QMessageBox::warning(nullptr, QStringLiteral("Webkiste"), taken.error);
        return 3;
    }

    PosixFileSystem fs;
    // The certificates and host keys the user trusted; every connection checks against them.
    const auto trusted = std::make_shared<TrustedServers>(config->path);
    CurlFtpClient ftp(CurlFtpClient::Timeouts{}, trusted);
    SodiumDataProtection protection(config->keyFile());
    IniSettingsStore settings(config->path);
    SystemClock clock;

    // The projects live in the configuration folder; earlier versions kept them in the folder
    // the program was started from, and a file found there is taken over once.
    const auto newFtpClient = [trusted] { return std::make_unique<CurlFtpClient>(CurlFtpClient::Timeouts{}, trusted); };
    const QString start = QDir::currentPath();
    ProgramWindows windows(Services{fs, ftp, protection, settings, clock, localeTimeFormats(), start, newFtpClient,
                                    config->path,
                                    config->source == ConfigurationFolder::Source::User ? start : QString()});
    windows.show();
    return app.exec();
}
