#include "FTPEinstell.h"
#include "Hilfe.h"
#include "InfoIcon.h"
#include "LogDaten.h"
#include "Namensgebung.h"
#include "Ueber.h"
#include "Unit1.h"
#include "Translations.h"
#include "Unit3.h"

#include "CurlFtpClient.h"
#include "IniSettingsStore.h"
#include "LocaleTimeFormats.h"
#include "PosixFileSystem.h"
#include "SodiumDataProtection.h"
#include "SystemClock.h"

#include <QApplication>
#include <QScreen>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char* argv[])
{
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
    const QString startDirectory = QDir::currentPath();

    TForm1 form1(Services{fs, ftp, protection, settings, clock, localeTimeFormats(), startDirectory});
    auto* form3 = new TForm3(form1.controller(), &form1);
    form1.controller().createWindows(); // the settings window's logic loads the project file
    auto* form2 = new TForm2(form1.controller().settings(), &form1);
    auto* form4 = new TForm4(&form1);
    auto* form5 = new TForm5(form1.controller(), &form1);
    auto* form6 = new TForm6(&form1);
    auto* form7 = new TForm7(startDirectory, &form1);
    form1.setWindows(form3, form2, form4, form5, form6, form7);

    // Centred on the desktop.
    form1.refresh();
    if (const QScreen* screen = form1.screen())
        form1.move(screen->availableGeometry().center() - form1.rect().center());
    form1.show();
    form1.controller().activate();
    form1.refresh();
    return app.exec();
}
