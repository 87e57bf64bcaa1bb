// Draws every window of the program into PNG files for the help pages: a small sample project
// in a temporary folder, a search over it, then each window grabbed as the user sees it.
#include "AboutDialog.h"
#include "HelpWindow.h"
#include "MainWindow.h"
#include "NamingHintDialog.h"
#include "ProgramWindows.h"
#include "ProjectSettingsDialog.h"
#include "RegistryHintDialog.h"
#include "TransferLogWindow.h"
#include "Translations.h"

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

// Creates the parent folders first, since QFile makes none: for ".../neu/bild.png" the section
// call cuts off the last part and leaves ".../neu". A file that cannot be opened is left out
// without a message.
void write(const QString& path, const QByteArray& content)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

void save(QWidget* window, const QString& folder, const QString& name)
{
    // show() returns at once even for a modal dialog, where exec() would wait for the user. The
    // pending show, layout and paint events are then delivered, so that grab() gets a window that
    // is laid out.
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
    // The first argument names the folder for the pictures, the current directory stands in for
    // it. The folder is not created here, so it has to exist beforehand.
    const QString target = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();

    // Declared before the services and the windows and so destroyed after them: the folder is
    // removed once nothing below uses it any more.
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
    MainWindow& mainWindow = windows.mainWindow();
    ProjectSettingsDialog* settingsDialog = &windows.projectSettingsDialog();
    RegistryHintDialog* registryHint = &windows.registryHintDialog();
    AboutDialog* aboutDialog = &windows.aboutDialog();
    TransferLogWindow* logWindow = &windows.transferLogWindow();
    NamingHintDialog* namingHint = &windows.namingHintDialog();
    HelpWindow* helpWindow = &windows.helpWindow();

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
    // The main window loads a project by itself on its first show only, so the one saved just now
    // is loaded explicitly.
    c.loadSelectedProject();
    // The site as recorded, without the question and the message of the menu's creation.
    for (const QString& d : {site, site + QStringLiteral("/bilder")})
        (void)Registry::write(fs, d, Registry::DirectoryListing(fs, d, TimeFormats::german(), clock.now().offsetFromUtc()));
    // Written after the listings were recorded and so missing from them: a new file in a known
    // folder, and a new folder with a file in it.
    write(site + QStringLiteral("/kontakt.html"), "<html></html>");
    write(site + QStringLiteral("/neu/bild.png"), "png");
    // Called on the controller directly and not through MainWindow::run(), so no refresh follows
    // by itself; the one below brings the results and the log lines into the window.
    c.searchChanges();
    c.log().add(QStringLiteral("   try to connect Server ---> ftp.example.org"));
    c.log().add(QStringLiteral("   Webkiste connected"));
    c.log().add(QStringLiteral("   search for specified directory ---> /meine-seite/"));
    c.log().add(QStringLiteral("   directory found [OK]"));
    c.log().removePlaceholders();
    mainWindow.refresh();

    // The zero timer fires once exec() has started the event loop; a quit() before that would have
    // no effect. The captures by reference stay valid because main() does not leave before exec()
    // returns.
    QTimer::singleShot(0, &app, [&] {
        save(&mainWindow, target, QStringLiteral("hauptfenster.png"));
        c.showCompactView();
        // The window takes the new view over from the model in refresh(), so this has to come
        // before the grab.
        mainWindow.refresh();
        save(&mainWindow, target, QStringLiteral("kompakt.png"));
        c.showDetailedView();
        mainWindow.refresh();
        s.open();
        settingsDialog->refresh();
        save(settingsDialog, target, QStringLiteral("projekteinstellungen.png"));
        settingsDialog->hide();
        save(registryHint, target, QStringLiteral("hinweis-reg-datei.png"));
        registryHint->hide();
        namingHint->setPaths({site + QStringLiteral("/mein bild.png")});
        save(namingHint, target, QStringLiteral("hinweis-namen.png"));
        namingHint->hide();
        logWindow->refresh();
        save(logWindow, target, QStringLiteral("ftp-log.png"));
        logWindow->hide();
        save(aboutDialog, target, QStringLiteral("ueber.png"));
        aboutDialog->hide();
        // The help page is drawn only if a second argument is given, and goes into that folder
        // instead of the first one.
        if (argc > 2)
            save(helpWindow, QString::fromLocal8Bit(argv[2]), QStringLiteral("hilfe.png"));
        QApplication::quit();
    });
    return app.exec();
}
