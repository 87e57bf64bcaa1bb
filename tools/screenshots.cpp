// Draws every window of the program into PNG files for the help pages: a small sample project
// in a temporary folder, a search over it, then each window grabbed as the user sees it.
#include "FTPEinstell.h"
#include "Hilfe.h"
#include "LogDaten.h"
#include "Namensgebung.h"
#include "ProgramWindows.h"
#include "Translations.h"
#include "Ueber.h"
#include "Unit1.h"
#include "Unit3.h"

#include "CurlFtpClient.h"
#include "Registry.h"
#include "IniSettingsStore.h"
#include "PosixFileSystem.h"
#include "SodiumDataProtection.h"
#include "SystemClock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace {

void write(const QString& path, const QByteArray& content)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

void save(QWidget* window, const QString& folder, const QString& name)
{
    window->show();
    QApplication::processEvents();
    window->grab().save(folder + QLatin1Char('/') + name);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    ProgramWindows::setUpApplication();
    installGermanTranslations();
    const QString target = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();

    QTemporaryDir temp;
    const QString site = temp.path() + QStringLiteral("/meine-seite");
    write(site + QStringLiteral("/index.html"), "<html></html>");
    write(site + QStringLiteral("/bilder/logo.png"), "png");
    QDir().mkpath(temp.path() + QStringLiteral("/start"));

    PosixFileSystem fs;
    CurlFtpClient ftp;
    SodiumDataProtection protection(temp.path() + QStringLiteral("/key"));
    IniSettingsStore settings(temp.path() + QStringLiteral("/config"));
    SystemClock clock;
    const QString start = temp.path() + QStringLiteral("/start");
    ProgramWindows windows(Services{fs, ftp, protection, settings, clock, TimeFormats::german(), start});
    windows.show();
    TForm1& form1 = windows.form1();
    TForm2* form2 = &windows.form2();
    TForm3* form3 = &windows.form3();
    TForm4* form4 = &windows.form4();
    TForm5* form5 = &windows.form5();
    TForm6* form6 = &windows.form6();
    TForm7* form7 = &windows.form7();

    MainController& c = windows.controller();
    ProjectSettings& s = c.settings();
    s.setField(ProjectFile::Name, QStringLiteral("Meine Homepage"));
    s.setField(ProjectFile::ServerAddress, QStringLiteral("ftp.example.org"));
    s.setField(ProjectFile::ServerDirectory, QStringLiteral("/meine-seite/"));
    s.setField(ProjectFile::LocalDirectory, site);
    s.setField(ProjectFile::UserName, QStringLiteral("webmaster"));
    s.setField(ProjectFile::Password, QStringLiteral("geheim"));
    s.comboIndex = 0;
    s.save();
    c.loadSelectedProject();
    // The site as recorded, without the question and the message of the menu's creation.
    for (const QString& d : {site, site + QStringLiteral("/bilder")})
        (void)Registry::write(fs, d, Registry::DirectoryListing(fs, d, TimeFormats::german(), clock.now().offsetFromUtc()));
    write(site + QStringLiteral("/kontakt.html"), "<html></html>");
    write(site + QStringLiteral("/neu/bild.png"), "png");
    c.searchChanges();
    c.log().add(QStringLiteral("   try to connect Server ---> ftp.example.org"));
    c.log().add(QStringLiteral("   Webkiste connected"));
    c.log().add(QStringLiteral("   search for specified directory ---> /meine-seite/"));
    c.log().add(QStringLiteral("   directory found [OK]"));
    c.log().removePlaceholders();
    form1.refresh();

    QTimer::singleShot(0, &app, [&] {
        save(&form1, target, QStringLiteral("hauptfenster.png"));
        c.showCompactView();
        form1.refresh();
        save(&form1, target, QStringLiteral("kompakt.png"));
        c.showDetailedView();
        form1.refresh();
        s.open();
        form2->refresh();
        save(form2, target, QStringLiteral("projekteinstellungen.png"));
        form2->hide();
        save(form3, target, QStringLiteral("hinweis-reg-datei.png"));
        form3->hide();
        form6->setPaths({site + QStringLiteral("/mein bild.png")});
        save(form6, target, QStringLiteral("hinweis-namen.png"));
        form6->hide();
        form5->refresh();
        save(form5, target, QStringLiteral("ftp-log.png"));
        form5->hide();
        save(form4, target, QStringLiteral("ueber.png"));
        form4->hide();
        if (argc > 2)
            save(form7, QString::fromLocal8Bit(argv[2]), QStringLiteral("hilfe.png"));
        QApplication::quit();
    });
    return app.exec();
}
