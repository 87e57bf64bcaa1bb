// `webkiste` with a command, as scripts, timers and hooks start it: without a display, one
// operation for one project, its output and exit code, and the server's folder afterwards.
#include "CommandLine.h"
#include "CommandProcess.h"
#include "CommandRun.h"
#include "Harness.h"
#include "Trees.h"
#include "WholeUpload.h"

#include <QtTest>

namespace {

// The shared base time of the site and of the pages the tests add. An edit has to be written with
// another time than this one, or with a new name, to count as a change.
constexpr qint64 kSiteTime = 1600000000;

// What changes in the local site before the command runs.
enum class Change { None, EditPage, NewFolder, BlankName, RootRegistryGone, PageGoneOnServer };
// What the server's /name/ holds afterwards.
enum class Server { AsBefore, LikeSite, PageGone };

// The site in-step-site, registered and in step with the test server's /name/, and a
// configuration folder whose projects are "Homepage" (that site on that server) and "Falsch"
// (the same with a wrong password).
struct Site
{
    // Members are built in this order and destroyed in reverse, so the server stands with its
    // faults before the constructor body uses it, and goes last.
    FtpTestServer server;
    Harness h;
    CommandProcess command;

    // The body already works with the server before a test can look at it, which is why the tests
    // check server.isRunning() right after building a Site.
    explicit Site(const QStringList& faults = {}) : server(faults)
    {
        h.startInStep(server, kSiteTime);
        command.config = h.temp.path() + "/konfig";
        // The order matters: --project also takes a number, so "Homepage" is 1, "Falsch" is 2, and
        // 3 is the first number out of range. Both name the same local folder and therefore share
        // its registries.
        command.writeProjects({{"Homepage", server.address(), "/name/", h.site(), FtpTestServer::user, FtpTestServer::password},
                               {"Falsch", server.address(), "/name/", h.site(), FtpTestServer::user, "falsch"}});
    }
    QString serverSite() const { return server.root() + "/name"; }

    // Called after the constructor, when the registries already describe the unchanged site. What
    // is altered here is then a difference the command has to find, or, for RootRegistryGone, a
    // record it lacks.
    void make(Change change)
    {
        switch (change) {
        case Change::None: break;
        // One day later than the time the site was put in step with (3600 * 24 = 86400 seconds),
        // so the page differs in its time as well as in its content.
        case Change::EditPage: Harness::writeFile(h.site() + "/index.htm", "neu", kSiteTime + 3600 * 24); break;
        // One write gives two findings: the folder bilder is new and so is the file in it, hence
        // "1 Ordner und 1 Datei/en" in the rows that use this.
        case Change::NewFolder: Harness::writeFile(h.site() + "/bilder/logo.gif", "GIF89a"); break;
        case Change::BlankName: Harness::writeFile(h.site() + "/neue seite.htm", "neu"); break;
        case Change::RootRegistryGone: QFile::remove(h.site() + "/zzz.rgs"); break;
        // Removed on the server alone. The local registries still call the page up to date, so a
        // search finds nothing and it takes --check to notice.
        case Change::PageGoneOnServer: QFile::remove(serverSite() + "/weg.htm"); break;
        }
    }
};

// The expected server content for runs that must not change it. It is copied afresh from the test
// data, because the local site of the running test may have been altered by make(). The result
// outlives the temporary folder, which is deleted on return.
QMap<QString, QByteArray> fixture()
{
    QTemporaryDir dir;
    copyTree("in-step-site", dir.path());
    return treeOf(dir.path());
}

} // namespace

// Most tests start the real program as a process of its own and judge it from outside, by exit
// code, output and the server's files. The fingerprint and commandOrWindows tests call the
// deciding functions directly, and loadsNoWindowLibrary inspects the program file.
class TestCommand : public QObject
{
    Q_OBJECT

private slots:
    // The command lines against the test server: exit code, what stdout and stderr say, the
    // server's folder afterwards, and what a search finds next (whether the run was recorded).
    void commandLines_data()
    {
        // The columns must stand in the order in which the rows stream their values, and their
        // types must be those named in QFETCH; Qt Test checks both when the tests run, not when
        // they are compiled.
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<Change>("change");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QStringList>("out");
        QTest::addColumn<QStringList>("err");
        QTest::addColumn<Server>("server");
        // After a publish, 0 means the run was recorded and 1 that the change is still waiting.
        // Where the site itself blocks the command, the search ends with the same code as the
        // publish did (5 for names, 2 for the lacking registry).
        QTest::addColumn<int>("nextSearch"); // the exit of a --search right after; -1: none

        // An empty list of expected texts demands nothing: it does not claim that the stream
        // stayed empty. commandLines() checks emptiness separately, for --quiet and for runs that
        // did not fail.
        const QStringList none;
        const QString inStep = "Der Server ist auf dem Stand.";
        QTest::newRow("search, nothing changed")
            << none << Change::None << QStringList{"--project", "Homepage", "--search"} << 0
            << QStringList{"Keine Änderung festgestellt, Aktuallisierung ist nicht nötig.", "Lokal\n",
                           "Neue und geänderte Dateien, die auf den Server übertragen werden:\n"}
            << none << Server::AsBefore << -1;
        // Exit 1 is no failure here: it tells a script that changes are waiting. SITE and BACKUP
        // stand for folders that are not known until the test runs; commandLines() fills them in.
        QTest::newRow("search, a page and a folder changed")
            << none << Change::NewFolder << QStringList{"--project", "Homepage", "--search"} << 1
            << QStringList{"Lokal   [1 Ordner und 1 Datei/en wurde/n erfasst]\n",
                           "  Neue Ordner, die auf dem Server angelegt werden:\n    SITE/bilder\n",
                           "    SITE/bilder/logo.gif\n", "FTP   [0 Ordner und 0 Datei/en wurde/n erfasst]\n"}
            << none << Server::AsBefore << 1;
        // With --quiet the exit code is the whole answer, so it must still be 1 although nothing
        // is printed.
        QTest::newRow("search, quiet")
            << none << Change::EditPage << QStringList{"--project", "Homepage", "--search", "--quiet"} << 1
            << QStringList{} << none << Server::AsBefore << 1;
        QTest::newRow("publish by number, recorded")
            << none << Change::NewFolder << QStringList{"--project", "1", "--publish"} << 0
            << QStringList{"Übertrage Datei --> logo.gif\n", "1 Datei hochgeladen, 1 Ordner angelegt, 0 Dateien gelöscht",
                           "\n" + inStep + "\n"}
            << none << Server::LikeSite << 0;
        // The server would refuse a login with 530, so exit 0 shows that the command did not try
        // one: the registries alone told it that there is nothing to send.
        QTest::newRow("publish, nothing changed: no connection made")
            << QStringList{"--refuse", "USER=530 Nobody."} << Change::None
            << QStringList{"--project", "Homepage", "--publish"} << 0 << QStringList{inStep} << none << Server::AsBefore << 0;
        // The project is called "Homepage"; the small letter shows that names are found regardless
        // of letter case.
        QTest::newRow("publish, quiet")
            << none << Change::EditPage << QStringList{"--project", "homepage", "--publish", "--quiet"} << 0
            << QStringList{} << none << Server::LikeSite << 0;
        QTest::newRow("publish, verbose: the protocol too")
            << none << Change::EditPage << QStringList{"--project", "Homepage", "--publish", "--verbose"} << 0
            << QStringList{"   try to upload file ---> /name/index.htm\n", "   no errors found [OK]\n", inStep}
            << none << Server::LikeSite << 0;
        // "Falsch" works on the same local folder as "Homepage", so the search that follows as
        // "Homepage" would find nothing had the failed run recorded the edit.
        QTest::newRow("login refused")
            << none << Change::EditPage << QStringList{"--project", "Falsch", "--publish"} << 3 << QStringList{}
            << QStringList{"Verbindung zum Server konnte nicht hergestellt werden!", "Keine Verbindung, nichts übertragen."}
            << Server::AsBefore << 1;
        // Here the login succeeds and the transfer fails, which is exit 4 and not 3. The edit must
        // stay unrecorded, or the next publish would pass over a page the server does not have.
        QTest::newRow("upload refused: nothing confirmed, nothing recorded")
            << QStringList{"--refuse", "STOR=550 Not allowed."} << Change::EditPage
            << QStringList{"--project", "Homepage", "--publish"} << 4 << QStringList{"Fehler beim Übertragen der Daten!"}
            << QStringList{"Fehler beim Übertragen (1 Fehler): 0 von 1 übertragen und erfasst"} << Server::AsBefore << 1;
        // One bad name stops the whole publish before anything reaches the server, and the
        // following search is stopped by it too.
        QTest::newRow("names refused")
            << none << Change::BlankName << QStringList{"--project", "Homepage", "--publish"} << 5 << QStringList{}
            << QStringList{"ungültige Namen", "SITE/neue seite.htm"} << Server::AsBefore << 5;
        QTest::newRow("no registry in the root")
            << none << Change::RootRegistryGone << QStringList{"--project", "Homepage", "--publish"} << 2
            << QStringList{} << QStringList{"keine Reg-Datei (zzz.rgs)", "Reg's neu Anlegen"} << Server::AsBefore << 2;
        QTest::newRow("unknown project: the names listed")
            << none << Change::EditPage << QStringList{"--project", "Nichts", "--publish"} << 2 << QStringList{}
            << QStringList{"Kein Projekt \"Nichts\"", "  1  Homepage\n  2  Falsch"} << Server::AsBefore << 1;
        QTest::newRow("project number out of range")
            << none << Change::None << QStringList{"--project", "3", "--search"} << 2 << QStringList{}
            << QStringList{"Kein Projekt \"3\""} << Server::AsBefore << -1;
        QTest::newRow("check, server in step")
            << none << Change::None << QStringList{"--project", "Homepage", "--check"} << 0
            << QStringList{"Server geprüft: alles auf dem Stand\n"} << none << Server::AsBefore << -1;
        // A check reports and leaves things as they are: the page stays gone on the server, and
        // the search afterwards still ends with 0 because the registries do not learn of the loss.
        QTest::newRow("check, a page gone on the server")
            << none << Change::PageGoneOnServer << QStringList{"--project", "Homepage", "--check"} << 1
            << QStringList{"Fehlt auf dem Server: 1 (weg.htm)\n", "Server geprüft: 1 fehlt, 0 geändert, 0 zu viel\n",
                           "    SITE/weg.htm\n"}
            << none << Server::PageGone << 0;
        // The registries have nothing to send in this state, so the upload comes from what the
        // check found. Together the two options restore the page, and the exit is 0 since nothing
        // is left open.
        QTest::newRow("check and publish: repaired")
            << none << Change::PageGoneOnServer << QStringList{"--project", "Homepage", "--check", "--publish"} << 0
            << QStringList{"Server geprüft: 1 fehlt", "1 Datei hochgeladen", inStep} << none << Server::LikeSite << 0;
        QTest::newRow("check with search")
            << none << Change::None << QStringList{"--project", "Homepage", "--check", "--search"} << 2 << QStringList{}
            << QStringList{"--check geht allein oder mit --publish."} << Server::AsBefore << -1;
        QTest::newRow("no operation")
            << none << Change::None << QStringList{"--project", "Homepage"} << 2 << QStringList{}
            << QStringList{"--search, --publish, --check oder --backup", "Aufruf: webkiste"} << Server::AsBefore << -1;
        QTest::newRow("two operations")
            << none << Change::None << QStringList{"--project", "Homepage", "--search", "--publish"} << 2
            << QStringList{} << QStringList{"genau eines"} << Server::AsBefore << -1;
        QTest::newRow("unknown option")
            << none << Change::None << QStringList{"--project", "Homepage", "--pubish"} << 2 << QStringList{}
            << QStringList{"Unbekannte Angabe: --pubish"} << Server::AsBefore << -1;
        QTest::newRow("help")
            << none << Change::None << QStringList{"--help"} << 0
            << QStringList{"Rückgabewerte:", "  7  Webkiste läuft bereits mit diesen Projekten", "--trust FINGERABDRUCK"}
            << none << Server::AsBefore << -1;
        QTest::newRow("backup")
            << none << Change::None << QStringList{"--project", "Homepage", "--backup", "BACKUP"} << 0
            << QStringList{"Gesichert in BACKUP/[Homepage]FTPBackupI\n"} << none << Server::AsBefore << -1;
        // The folder is given relative, yet the message must name its full path.
        QTest::newRow("backup, relative folder")
            << none << Change::None << QStringList{"--project", "Homepage", "--backup", "sicherungen"} << 0
            << QStringList{"Gesichert in BACKUP/[Homepage]FTPBackupI\n"} << none << Server::AsBefore << -1;
        // The parent folder exists and its last part does not: the command refuses with 2 instead
        // of creating it.
        QTest::newRow("backup into a folder that is not there")
            << none << Change::None << QStringList{"--project", "Homepage", "--backup", "BACKUP/fehlt"} << 2
            << QStringList{} << QStringList{"BACKUP/fehlt ist nicht vorhanden"} << Server::AsBefore << -1;
        QTest::newRow("backup, login refused")
            << none << Change::None << QStringList{"--project", "Falsch", "--backup", "BACKUP"} << 3 << QStringList{}
            << QStringList{"Keine Verbindung"} << Server::AsBefore << -1;
    }
    // Runs one row: build the site, apply the change, run the command, then compare exit code,
    // both streams, the server's files, a backup if one was made, and last the answer of a further
    // search.
    void commandLines()
    {
        QFETCH(QStringList, faults);
        QFETCH(Change, change);
        QFETCH(QStringList, arguments);
        QFETCH(int, exit);
        QFETCH(QStringList, out);
        QFETCH(QStringList, err);
        QFETCH(Server, server);
        QFETCH(int, nextSearch);

        // A new server, site and configuration for every row, so no row sees what another one
        // recorded or uploaded.
        Site site(faults);
        QVERIFY(site.server.isRunning());
        site.make(change);
        // The command runs in the configuration folder; a relative backup folder lies there.
        const QString backup = site.command.config + "/sicherungen";
        // Made for every row, needed or not. It must be there before the run, since the command
        // does not create a missing backup folder.
        QDir().mkpath(backup);
        // Takes its text by value because replace() changes the string in place. The replacement
        // respects letter case, so "--backup" stays as it is while "BACKUP/fehlt" becomes a path.
        // A new row must not use SITE or BACKUP as ordinary text.
        const auto placed = [&](QString text) {
            return text.replace("SITE", site.h.site()).replace("BACKUP", backup);
        };
        for (QString& argument : arguments)
            argument = placed(argument);

        const CommandProcess::Ran ran = site.command.run(arguments);
        QVERIFY2(ran.exit == exit, describe(ran));
        // Each text has to occur somewhere; neither their order nor further output is checked.
        for (const QString& text : std::as_const(out))
            QVERIFY2(ran.out.contains(placed(text)), describe(ran) + "\n--- missing on stdout: " + placed(text).toUtf8());
        for (const QString& text : std::as_const(err))
            QVERIFY2(ran.err.contains(placed(text)), describe(ran) + "\n--- missing on stderr: " + placed(text).toUtf8());
        if (arguments.contains("--quiet"))
            QVERIFY2(ran.out.isEmpty(), describe(ran));
        // Exit codes up to ChangesFound are runs without an error, and those must leave stderr
        // empty. This relies on the failures having higher codes.
        if (exit <= CommandLine::ChangesFound && !arguments.contains("--help"))
            QVERIFY2(ran.err.isEmpty(), describe(ran));

        // The local site is read after the run, so LikeSite compares with what a publish should
        // have produced. AsBefore and PageGone both start from the untouched test data.
        QMap<QString, QByteArray> expected = server == Server::LikeSite ? treeOf(site.h.site()) : fixture();
        if (server == Server::PageGone)
            expected.remove("/weg.htm");
        // Checked for failing rows as well: a command that was refused must not have altered the
        // server on the way.
        QCOMPARE(treeOf(site.serverSite()), expected);
        // The backup repeats the server's path below its own folder, so the content of /name/ lies
        // in the subfolder "name".
        if (arguments.contains("--backup") && exit == 0)
            QCOMPARE(treeOf(backup + "/[Homepage]FTPBackupI/name"), treeOf(site.serverSite()));
        // Asked as "Homepage" also after a row with "Falsch", whose password does not matter here
        // because the registries are shared.
        if (nextSearch >= 0)
            QCOMPARE(site.command.run({"--project", "Homepage", "--search", "--quiet"}).exit, nextSearch);
    }

    // A run killed during its uploads: the next one sends only what the server had not
    // confirmed, and what the upload cut off left on the server goes, also where its page was
    // withdrawn meanwhile.
    void killedRunIsFollowedByWhatIsMissing_data()
    {
        QTest::addColumn<bool>("withdrawn");
        QTest::newRow("cut-off page kept") << false;
        QTest::newRow("cut-off page withdrawn") << true;
    }
    void killedRunIsFollowedByWhatIsMissing()
    {
        QFETCH(bool, withdrawn);
        // Outside the site and declared before it, so the log folder still exists when the server
        // that writes into it is shut down.
        QTemporaryDir logFolder;
        const QString log = logFolder.path() + "/commands";
        // 400 kB at 100 kB/s: the film is on its way for four seconds.
        Site site({"--throttle", "100000", "--log-commands", log});
        QVERIFY(site.server.isRunning());
        // Six small pages that are served quickly, each holding its own name as content. They
        // stand for the confirmed part of the killed run.
        const QStringList pages{"s1.htm", "s2.htm", "s3.htm", "s4.htm", "s5.htm", "s6.htm"};
        for (const QString& page : pages)
            Harness::writeFile(site.h.site() + "/" + page, page.toUtf8(), kSiteTime);
        Harness::writeFile(site.h.site() + "/z-film.htm", QByteArray(400000, 'f'), kSiteTime);
        const QString served = site.serverSite();
        // An upload is stored under a temporary name first. As long as this file exists, the film
        // is not complete; asking WholeUpload for the name keeps the test in line with the
        // program.
        const QString cutOff = served + "/" + WholeUpload::temporaryName("z-film.htm");

        // Started by hand, as CommandProcess::run() hands back the result of a finished run and
        // this one has to be killed halfway. Environment and configuration folder are given
        // explicitly for that reason.
        QProcess first;
        first.setProcessEnvironment(CommandProcess::environment(site.command.config + "/xdg"));
        first.start(WEBKISTE_PROGRAM, {"--config-dir", site.command.config, "--project", "Homepage", "--publish"});
        const auto pagesServed = [&] {
            return std::all_of(pages.cbegin(), pages.cend(), [&](const QString& page) { return QFile::exists(served + "/" + page); });
        };
        // Polls until all six pages are there and the film has begun. The film takes 400000 /
        // 100000 = 4 seconds, which leaves room for the short wait below before the kill.
        QTRY_VERIFY_WITH_TIMEOUT(pagesServed() && QFile::exists(cutOff), 30000);
        // The confirmations of the moment may be lost; those of a moment ago are kept.
        QTest::qWait(300);
        // On Unix this is SIGKILL, which a process cannot catch: the program gets no chance to
        // tidy up or to save anything more.
        first.kill();
        QVERIFY(first.waitForFinished());
        // The premise of the rest: had the film been finished or cleared away before the kill, the
        // second run would have nothing to prove.
        QVERIFY(QFile::exists(cutOff));

        // Drops the commands of the first run, so that the STOR lines read below belong to the
        // second.
        QFile::remove(log);
        if (withdrawn)
            QFile::remove(site.h.site() + "/z-film.htm");
        const CommandProcess::Ran second = site.command.run({"--project", "Homepage", "--publish"});
        QVERIFY2(second.exit == 0, describe(second));
        QFile commands(log);
        QVERIFY(commands.open(QIODevice::ReadOnly));
        const QStringList stored = QString::fromUtf8(commands.readAll()).split('\n').filter(QRegularExpression("^STOR "));
        // The six confirmed pages must not be sent again. With the film kept, one upload remains,
        // again under its temporary name; with the film withdrawn there is none, and the second
        // run has just the leftover to delete.
        QCOMPARE(stored, withdrawn ? QStringList() : QStringList{"STOR /name/" + WholeUpload::temporaryName("z-film.htm")});
        // Equal trees show that the film arrived whole under its own name, or is absent if
        // withdrawn, and that the pages of the first run are intact.
        QCOMPARE(treeOf(served), treeOf(site.h.site()));
        QVERIFY(!QFile::exists(cutOff));
        // The second run must also have recorded the pages that the first one had sent before it
        // was killed.
        QCOMPARE(site.command.run({"--project", "Homepage", "--search", "--quiet"}).exit, 0);
    }

    // The registries were last written for "Test", a second project on the same local
    // directory: a plain publish of "Homepage" checks its server first and sends what is
    // missing there, but never deletes what the site never held (the hoster's statistics): a
    // publish never asked for that, and nobody saw it.
    void publishAfterAnotherProjectKeepsForeignFiles()
    {
        Site site;
        QVERIFY(site.server.isRunning());
        // Replaces the project list made by the constructor. Both projects use the same local
        // folder, and so the same registries, but different folders on the server.
        site.command.writeProjects(
            {{"Homepage", site.server.address(), "/name/", site.h.site(), FtpTestServer::user, FtpTestServer::password},
             {"Test", site.server.address(), "/test/", site.h.site(), FtpTestServer::user, FtpTestServer::password}});
        // Puts /test/ in step with the site before the edit below, so that the publish of "Test"
        // has that one page to send.
        copyTree("in-step-site", site.server.root() + "/test");
        // Exists on the server of "Homepage" alone, neither in the local site nor below /test/.
        // Written straight into the server's folder, past the program.
        Harness::writeFile(site.serverSite() + "/statistik/index.html", "Besucher");
        Harness::writeFile(site.h.site() + "/index.htm", "neue Seite", kSiteTime + 3600 * 24);
        // This is what sets the trap: the run records the edited page as sent, although /name/
        // still holds the old one. Going by the registries alone, "Homepage" would now have
        // nothing to do.
        const CommandProcess::Ran test = site.command.run({"--project", "Test", "--publish"});
        QVERIFY2(test.exit == 0, describe(test));

        const CommandProcess::Ran ran = site.command.run({"--project", "Homepage", "--publish"});
        QVERIFY2(ran.exit == 0, describe(ran));
        QVERIFY2(ran.out.contains("Der Server dieses Projekts wird zuerst geprüft."), describe(ran));
        // The edit arrives although the registries already called the page up to date, so it was
        // the check of the server that found it.
        QCOMPARE(Harness::readFile(site.serverSite() + "/index.htm"), QByteArray("neue Seite"));
        QVERIFY2(QFile::exists(site.serverSite() + "/statistik/index.html"), describe(ran));
    }

    // Nothing of the windows is loaded: the program needs neither Qt's GUI nor its widgets.
    void loadsNoWindowLibrary()
    {
        QProcess readelf;
        // Lists the libraries the program file itself asks for, not those its libraries load in
        // turn. Needs readelf on the path and a program in ELF format; without the tool the wait
        // fails and so does the test.
        readelf.start("readelf", {"--dynamic", WEBKISTE_PROGRAM});
        QVERIFY(readelf.waitForFinished(30000));
        const QByteArray needed = readelf.readAllStandardOutput();
        // Must hold for the two checks below to mean anything: empty output, for instance from a
        // wrong program path, would satisfy both of them.
        QVERIFY(needed.contains("libQt6Core"));
        QVERIFY(!needed.contains("libQt6Gui"));
        QVERIFY(!needed.contains("libQt6Widgets"));
    }

    // A configuration folder without projects: the command says so and makes none.
    void noProjectFile()
    {
        QTemporaryDir dir;
        // The folder "leer" is not created here, so the command meets a configuration folder that
        // does not even exist.
        CommandProcess command{dir.path() + "/leer"};
        const CommandProcess::Ran ran = command.run({"--project", "1", "--search"}, dir.path());
        QVERIFY2(ran.exit == CommandLine::Usage && ran.err.contains("server.ifo fehlt"), describe(ran));
        QVERIFY(!QFile::exists(dir.path() + "/leer/server.ifo"));
    }

    void fingerprints_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("same");
        // 2 + 29 + 1 = 32 pairs of hexadecimal digits, the length of a SHA-256 value.
        const QString certificate = "AB:CD:" + QString("0F:").repeated(29) + "12";
        QTest::newRow("certificate as shown") << certificate << certificate << true;
        QTest::newRow("certificate with prefix") << "SHA256:" + certificate << certificate << true;
        QTest::newRow("certificate in small letters without colons")
            << "sha256:" + certificate.toLower().remove(':') << certificate << true;
        // Differs from the shown one in a single digit (CE for CD), which must be enough to refuse
        // it.
        QTest::newRow("another certificate") << "AB:CE:" + QString("0F:").repeated(29) + "12" << certificate << false;
        QTest::newRow("host key") << "SHA256:abcDEF+/x1" << "SHA256:abcDEF+/x1" << true;
        QTest::newRow("host key without prefix") << "abcDEF+/x1" << "SHA256:abcDEF+/x1" << true;
        // Hexadecimal digits mean the same in either case, but here capital and small letters are
        // different characters. Ignoring the case in general would accept a different key.
        QTest::newRow("host key, letter case counts") << "SHA256:ABCDEF+/x1" << "SHA256:abcDEF+/x1" << false;
        // Two empty texts are equal as strings but must not match, or a fingerprint that was not
        // given would confirm one that could not be shown.
        QTest::newRow("nothing") << "" << "" << false;
    }
    void fingerprints()
    {
        QFETCH(QString, given);
        QFETCH(QString, shown);
        QFETCH(bool, same);
        QCOMPARE(CommandRun::sameFingerprint(given, shown), same);
    }

    // What starts the windows and what a command: a script's misspelt command never gets a
    // window, Qt's window options reach the windows.
    void commandOrWindows_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("command");
        QTest::newRow("nothing") << QStringList{} << false;
        // The folder option alone does not decide for a command, as the windows take it too; the
        // "publish" row has the same option and becomes a command through the others.
        QTest::newRow("configuration folder") << QStringList{"--config-dir", "/tmp/x"} << false;
        QTest::newRow("configuration folder with =") << QStringList{"--config-dir=/tmp/x"} << false;
        QTest::newRow("Qt's window options") << QStringList{"-platform", "offscreen", "-style", "fusion"} << false;
        QTest::newRow("publish") << QStringList{"--config-dir", "/tmp/x", "--project", "1", "--publish"} << true;
        QTest::newRow("misspelt") << QStringList{"--pubish"} << true;
        QTest::newRow("help") << QStringList{"-h"} << true;
    }
    void commandOrWindows()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, command);
        // The function expects the full argument list with the program's name in front, which the
        // rows leave out.
        QCOMPARE(CommandLine::asksForCommand(QStringList{"webkiste"} + arguments), command);
    }
};

// Runs the tests with a QCoreApplication, so they need no display either, while QProcess and the
// timed waits still have their event loop.
QTEST_GUILESS_MAIN(TestCommand)
#include "tst_command.moc"
