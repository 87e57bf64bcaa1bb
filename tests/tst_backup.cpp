// The full download backup and the homepage re-sync.
#include "Harness.h"
#include "Trees.h"

#include <QtTest>

// Runs the download backup and the homepage re-sync through MainController against an FTP test
// server and a scripted view. A test fills the server's folder, lets project() set up the
// controller, queues the answers and folders the view hands out, starts the operation and then
// compares folder trees, memo lines and the questions that were asked. The queues have to be
// filled before the operation starts, because it takes from them while it runs. Trees are compared
// with treeOf, which leaves registries out, so a test that cares about a registry reads it
// separately.
class TestBackup : public QObject
{
    Q_OBJECT

private:
    // Passing the folder without a trailing slash makes the paths join: "/name" fills the folder
    // name, and "" fills the server's root itself. The folder leer stays empty on purpose: a
    // backup that created folders just for the files in them would lose it.
    static void serverSite(const FtpTestServer& server, const QString& folder)
    {
        Harness::writeFile(server.root() + folder + "/index.htm", binaryContent(5000, 1));
        Harness::writeFile(server.root() + folder + "/img/a.gif", binaryContent(70000, 2));
        Harness::writeFile(server.root() + folder + "/img/tief/b.png", binaryContent(10, 3));
        QDir().mkpath(server.root() + folder + "/leer");
    }

    // The reference comes from h.start(), so h has to outlive its use. The project name matters
    // for the paths the tests expect: the backup folder is named after it, as in "[P]FTPBackupI".
    static MainController& project(Harness& h, const FtpTestServer& server, const QString& dir, const QString& name)
    {
        MainController& c = h.start();
        h.useProject(&server, dir);
        c.model().projectNames = {name};
        c.model().projectIndex = 0;
        return c;
    }

private slots:
    void backupMirrorsServerDirectory_data()
    {
        QTest::addColumn<QString>("serverDirectory");
        QTest::addColumn<QString>("copyBelow");
        // The copy repeats the server directory below the backup folder: /name/index.htm lands in
        // …FTPBackupII/name/index.htm, while with the root as server directory index.htm lies
        // directly in …FTPBackupII.
        QTest::newRow("/name/") << "/name/" << "/name";
        QTest::newRow("server root") << "/" << "";
    }
    void backupMirrorsServerDirectory()
    {
        QFETCH(QString, serverDirectory);
        QFETCH(QString, copyBelow);
        FtpTestServer server;
        serverSite(server, serverDirectory == "/" ? "" : "/name");
        Harness h;
        MainController& c = project(h, server, serverDirectory, "Meine HP");
        const QString chosen = h.temp.path() + "/sich";
        QDir().mkpath(chosen + "/[Meine HP]FTPBackupI");
        h.view.folders = {chosen};
        // A leftover of an earlier search. The backup has to clear it, as the check for an empty
        // filesToUpload below shows; otherwise the next update would work on a list that has
        // nothing to do with the current state.
        c.model().filesToUpload.items = {"altes Suchergebnis"};
        c.trigger(Command::DownloadBackup);
        QCOMPARE(h.view.folderCaptions.first(),
                 "Die HP wird in den Ordner \"[Meine HP]FTPBackupI\" erstellt.\n\rWo soll dieser Ordner gespeichert werden?");
        const QString backup = chosen + "/[Meine HP]FTPBackupII";
        QCOMPARE(treeOf(backup + copyBelow), treeOf(server.root() + (serverDirectory == "/" ? "" : "/name")));
        QCOMPARE(h.memo().last(), "FTPBackup erfolgreich durchgeführt");
        // The three files are index.htm, img/a.gif and img/tief/b.png. The folders img, img/tief
        // and leer make three, and the copied directory itself is the fourth, so both rows give
        // the same line.
        QCOMPARE(h.memo().filter(" gesichert, "), QStringList{"3 Dateien gesichert, 4 Ordner angelegt, 0 Fehler"});
        QVERIFY(c.log().errors().last().endsWith("   no errors found [OK]"));
        QVERIFY(h.view.asked.isEmpty());
        // The backup walks the server's folders with entries in this list, and an entry left here
        // would later be read as a folder to delete on the server.
        QVERIFY(c.model().foldersToRemove.items.isEmpty());
        QVERIFY(c.model().filesToUpload.items.isEmpty());
        QCOMPARE(c.state().busy, 0);
        const QStringList p = c.log().protocol().filter("try to download file");
        QVERIFY(!p.isEmpty());
        QVERIFY(p.first().contains("  to  " + backup));
    }

    // The listing's sizes spare a SIZE per file; a file whose size differs from its listing
    // (it changed since, or came short) is fetched again with SIZE, whole.
    void listedSizesSpareSize()
    {
        QTemporaryDir scratch;
        // The listing served for /name comes from this file and not from the disk, which lets the
        // listed size of 10 bytes differ from what the server really sends.
        Harness::writeFile(scratch.path() + "/names", "gleich.htm\ngewachsen.htm\nkurz.htm\n");
        const QString received = scratch.path() + "/commands";
        // The server lists every file with 10 bytes.
        FtpTestServer server({"--listing", "/name=" + scratch.path() + "/names", "--log-commands", received});
        // With 10 bytes this one matches its listing and needs no SIZE. The next has 50000 bytes
        // and the last 5, so both differ from the listed 10 and have to be asked for by SIZE.
        Harness::writeFile(server.root() + "/name/gleich.htm", "0123456789");
        Harness::writeFile(server.root() + "/name/gewachsen.htm", binaryContent(50000, 4));
        Harness::writeFile(server.root() + "/name/kurz.htm", "01234");
        Harness h;
        MainController& c = project(h, server, "/name/", "P");
        h.view.folders = {h.temp.path()};
        QVERIFY(c.downloadBackup());
        QCOMPARE(treeOf(h.temp.path() + "/[P]FTPBackupI/name"), treeOf(server.root() + "/name"));
        QStringList sizes = QString::fromUtf8(Harness::readFile(received)).split('\n').filter(QRegularExpression("^SIZE "));
        // Sorted because the check is about which files were asked for, and not about the order in
        // which the downloads got to them.
        sizes.sort();
        QCOMPARE(sizes, (QStringList{"SIZE /name/gewachsen.htm", "SIZE /name/kurz.htm"}));
    }

    // The backup reads the server's folders on its connections as it downloads on them: behind a
    // slow line on several at once, where a login is slow on its own one only; a connection
    // opened for the listings downloads too and never logs in twice.
    void listingsOnEveryConnection_data()
    {
        QTest::addColumn<QStringList>("server");
        QTest::addColumn<int>("fewestListing"); // connections that list
        QTest::addColumn<int>("mostLogins");
        // With 0.03 seconds before each reply a second connection pays off, so at least two must
        // list, with at most four logins in all. In the next row a login costs a whole second, so
        // a single login has to serve both listings and downloads.
        QTest::newRow("slow line") << QStringList{"--reply-delay", "0.03"} << 2 << 4;
        QTest::newRow("slow login") << QStringList{"--login-delay", "1"} << 1 << 1;
    }
    void listingsOnEveryConnection()
    {
        QFETCH(QStringList, server);
        QFETCH(int, fewestListing);
        QFETCH(int, mostLogins);
        QTemporaryDir scratch;
        const QString received = scratch.path() + "/commands";
        FtpTestServer ftpServer(server + QStringList{"--log-commands", received, "--log-connections"});
        // Twelve folders o0 to o11, each with a subfolder u, make 25 folders to list together with
        // /name: enough work for a second connection to take a share. Size and content vary, for
        // example 303 bytes with seed 1 for o3/u/d1.htm, so a file saved under another's name
        // shows in the comparison.
        for (int folder = 0; folder < 12; ++folder)
            for (int file = 0; file < 2; ++file)
                Harness::writeFile(ftpServer.root() + QString("/name/o%1/u/d%2.htm").arg(folder).arg(file),
                                   binaryContent(300 + folder, file));
        Harness h;
        MainController& c = project(h, ftpServer, "/name/", "P");
        h.view.folders = {h.temp.path()};
        QVERIFY2(c.downloadBackup(), qPrintable(c.log().errors().join('\n')));
        QCOMPARE(treeOf(h.temp.path() + "/[P]FTPBackupI/name"), treeOf(ftpServer.root() + "/name"));
        QThread::msleep(100); // the server's log is written as commands arrive
        QSet<QString> listing, loggedIn;
        qsizetype logins = 0;
        for (const QString& line : QString::fromUtf8(Harness::readFile(received)).split('\n')) {
            // With --log-connections a log line starts with the connection, followed by the
            // command, so the two first fields tell who sent what.
            const QString connection = line.section(' ', 0, 0), command = line.section(' ', 1, 1);
            if (command == "LIST")
                listing.insert(connection);
            // Counts commands and not connections: a connection that logs in a second time raises
            // the number too and breaks the limit.
            if (command == "USER")
                ++logins;
        }
        QVERIFY2(listing.size() >= fewestListing, qPrintable(QString::number(listing.size())));
        QVERIFY2(logins <= mostLogins, qPrintable(QString::number(logins)));
        QCOMPARE(h.memo().last(), "FTPBackup erfolgreich durchgeführt");
    }

    void emptyServerDirectory()
    {
        FtpTestServer server;
        QDir().mkpath(server.root() + "/name");
        Harness h;
        MainController& c = project(h, server, "/name/", "P");
        h.view.folders = {h.temp.path()};
        c.downloadBackup();
        // An empty server directory is a valid backup and not a failure: its folder is created,
        // nothing is in it, and the run still reports success.
        QCOMPARE(treeOf(h.temp.path() + "/[P]FTPBackupI"), (QMap<QString, QByteArray>{{"/name", "<dir>"}}));
        QCOMPARE(h.memo().last(), "FTPBackup erfolgreich durchgeführt");
    }

    // The detailed listing shows README as a file: it is saved as one, and the backup is whole.
    void fileWithoutDotIsSaved()
    {
        FtpTestServer server;
        Harness::writeFile(server.root() + "/name/README", "r");
        Harness h;
        MainController& c = project(h, server, "/name/", "P");
        h.view.folders = {h.temp.path()};
        QVERIFY(c.downloadBackup());
        QCOMPARE(Harness::readFile(h.temp.path() + "/[P]FTPBackupI/name/README"), QByteArray("r"));
        QVERIFY(h.view.asked.isEmpty());
        QCOMPARE(h.memo().last(), "FTPBackup erfolgreich durchgeführt");
    }

    void hostileListingWritesNothingOutside()
    {
        FtpTestServer server({"--listing", "/name=" WEBKISTE_TEST_DATA "/hostile-listing/names"});
        Harness::writeFile(server.root() + "/name/ok.htm", "ok");
        Harness h;
        MainController& c = project(h, server, "/name/", "P");
        // The target lies two levels down so that a file climbing out of it would still land where
        // the test looks: from …/sich/[P]FTPBackupI/name three steps up end in tief, whose whole
        // tree is compared below.
        const QString chosen = h.temp.path() + "/tief/sich";
        QDir().mkpath(chosen);
        h.view.folders = {chosen};
        c.downloadBackup();
        QCOMPARE(treeOf(h.temp.path() + "/tief"),
                 (QMap<QString, QByteArray>{{"/sich", "<dir>"}, {"/sich/[P]FTPBackupI", "<dir>"},
                                            {"/sich/[P]FTPBackupI/name", "<dir>"},
                                            {"/sich/[P]FTPBackupI/name/ok.htm", "ok"}}));
        QVERIFY(c.log().protocol().filter("try to download file ---> /name/../x.htm").isEmpty());
        // Each name passed over leaves a protocol line; "." and ".." are the folder and its
        // parent, not entries, and pass silently.
        QCOMPARE(c.log().protocol().filter("   unsafe name passed over ---> /name/").size(), 3);
    }

    // A re-sync whose backup missed something changes nothing on the server.
    void resyncStopsAfterIncompleteBackup()
    {
        // Listings still work and just the downloads are refused, so the backup finds a.htm but
        // cannot fetch it. This is the case where a backup exists on disk and yet is incomplete.
        FtpTestServer server({"--refuse", "RETR=550 Not allowed."});
        Harness::writeFile(server.root() + "/name/a.htm", "a");
        Harness h;
        MainController& c = project(h, server, "/name/", "P");
        Harness::writeFile(h.site() + "/a.htm", "a");
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        // Kept to prove that the stop comes early enough: a registry rewritten by the aborted run
        // would no longer describe what the server holds.
        const QByteArray registry = Harness::readFile(h.site() + "/zzz.rgs");
        h.view.folders = {h.temp.path()};
        // Yes orders the backup before the re-sync; Cancel answers the question that follows when
        // the download fails.
        h.view.answers = {Message::Yes, Message::Cancel};
        c.resyncHomepage();
        QCOMPARE(h.view.asked.last().text, "Das FTP-Backup ist unvollständig. Der Abgleich wurde abgebrochen, "
                                           "auf dem Server wurde nichts verändert.");
        QCOMPARE(Harness::readFile(server.root() + "/name/a.htm"), QByteArray("a"));
        QCOMPARE(Harness::readFile(h.site() + "/zzz.rgs"), registry);
        QCOMPARE(c.state().busy, 0);
    }

    // The backup's walk item must not stay behind: an update run would take it for a folder
    // to remove and empty the server directory.
    void connectionFailureLeavesNothingToRemove()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = project(h, server, "/name/", "P");
        Harness::writeFile(server.root() + "/name/seite.htm", "s");
        Harness::writeFile(server.root() + "/name/alt/a.htm", "a");
        c.state().password = "falsch";
        // A removal left by an earlier search, naming a folder that does exist on the server. The
        // failed backup must clear it together with its own walk entry, or the update run at the
        // end would delete /name/alt.
        c.model().foldersToRemove.items = {"/name/<>alt"};
        h.view.folders = {h.temp.path()};
        h.view.answers = {Message::Cancel};
        c.downloadBackup();
        QVERIFY(h.view.asked.first().text.startsWith("Der Server " + server.address() + " "));
        QVERIFY(h.view.asked.first().text.endsWith(
            ".\n\nEntweder besteht keine Internetverbindung oder die Zugangsdaten sind Fehlerhaft, jetzt Prüfen?"));
        QVERIFY(c.model().foldersToRemove.items.isEmpty());
        QVERIFY(!QFileInfo::exists(h.temp.path() + "/[P]FTPBackupI"));
        QCOMPARE(c.state().busy, 0);
        // The server's tree is taken before the password is put right, so the update that follows
        // can log in and would really delete if something were left in the list. An unchanged tree
        // then proves that the list was harmless, and not that the login failed.
        const auto serverBefore = treeOf(server.root());
        c.state().password = FtpTestServer::password;
        c.runUpdate();
        QCOMPARE(treeOf(server.root()), serverBefore);
    }

    void resyncFromMenu()
    {
        FtpTestServer server;
        Harness::writeFile(server.root() + "/name/fremd/z.htm", "z");
        Harness h;
        MainController& c = project(h, server, "/name/", "P");
        Harness::writeFile(h.site() + "/index.htm", binaryContent(900, 5));
        Harness::writeFile(h.site() + "/img/a.gif", binaryContent(9000, 6));
        QDir().mkpath(h.site() + "/ohne");
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        // Registries are write-protected, so the protection is lifted before this one is removed.
        // The folder ohne then enters the re-sync with no registry at all, beside folders that
        // have one.
        QFile::setPermissions(h.site() + "/ohne/zzz.rgs", QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(h.site() + "/ohne/zzz.rgs");
        h.view.asked.clear();
        // No registry is ever a dummy: a run cut short leaves the registries as they were.
        bool dummySeen = false;
        // The callback looks into the registries while the re-sync is running, because a dummy
        // written and replaced again before the end would not show in the checks after it.
        h.view.onProcessEvents = [&] {
            for (const QString& d : c.model().structure.items)
                dummySeen = dummySeen || h.registry(d).value(0) == Registry::dummyLine();
        };
        // No backup; the folder the site never held is deleted, as the user agreed on seeing it.
        h.view.answers = {Message::No, Message::Yes};
        c.trigger(Command::ResyncHomepage);
        QCOMPARE(h.view.asked.first().caption, "FTPBackup anlegen?");
        QCOMPARE(h.view.asked.first().defaultButton, Message::No);
        QCOMPARE(h.view.asked.value(1).caption, "Fremde Daten auf dem Server");
        QCOMPARE(h.view.asked.value(1).defaultButton, Message::No);
        QVERIFY(h.view.asked.value(1).text.contains("\nfremd\n"));
        QVERIFY(!dummySeen);
        // Equal trees cover three things at once: the site's files were sent, the empty folder
        // ohne was created on the server, and fremd was deleted.
        QCOMPARE(treeOf(server.root() + "/name"), treeOf(h.site()));
        QCOMPARE(h.memo().last(), "Übertragung Abgeschlossen");
        for (const QString& d : c.model().structure.items) {
            QVERIFY(h.registry(d).value(0) != Registry::dummyLine());
            QVERIFY(!(QFile::permissions(d + "/zzz.rgs") & QFile::WriteOwner));
        }
    }

    void resyncCancelTouchesNothing()
    {
        Harness h;
        MainController& c = h.start();
        h.useProject();
        // Cancel at the first question has to end the run before the site is read: no registry is
        // written and the structure list stays empty.
        h.view.answers = {Message::Cancel};
        c.resyncHomepage();
        QVERIFY(!QFile::exists(h.site() + "/zzz.rgs"));
        QVERIFY(c.model().structure.items.isEmpty());
    }

    void resyncWithMissingLocalDirectory()
    {
        Harness h;
        MainController& c = h.start();
        c.setLocalDirectory(h.temp.path() + "/fehlt");
        h.view.answers = {Message::No};
        c.resyncHomepage();
        // The missing folder is noticed before a connection is tried, so the protocol holds no
        // "try to connect". The backup question comes first all the same and is answered with No.
        QCOMPARE(c.state().localDirStatus, 2);
        QVERIFY(h.memo().contains("Ungültiges \"lokales Verzeichnis\"!"));
        QVERIFY(c.log().protocol().filter("try to connect").isEmpty());
    }

    void resyncFromHintWindow()
    {
        FtpTestServer server;
        Harness::writeFile(server.root() + "/name/fremd/z.htm", "z");
        Harness h;
        MainController& c = project(h, server, "/name/", "P");
        Harness::writeFile(h.site() + "/index.htm", "i");
        Harness::writeFile(h.site() + "/sub/s.htm", "s");
        // The site has no registries here, which makes the search show its hint window. Choosing
        // the re-sync there has to lead through the same questions and to the same result as the
        // menu does.
        h.view.hintChoices = {RegistryHintChoice::Resync};
        h.view.answers = {Message::No, Message::Yes};
        c.searchChanges();
        QVERIFY(h.view.askedTexts().contains("Soll ein lokales Backup der aktuellen FTP-Daten angelegt werden?"));
        QCOMPARE(treeOf(server.root() + "/name"), treeOf(h.site()));
        QCOMPARE(h.memo().last(), "Übertragung Abgeschlossen");
    }

    void resyncWithBackupFirst()
    {
        FtpTestServer server;
        Harness::writeFile(server.root() + "/name/alt.htm", "alt");
        Harness h;
        MainController& c = project(h, server, "/name/", "P");
        Harness::writeFile(h.site() + "/neu.htm", "neu");
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        // The first Yes orders the backup, the second agrees to deleting what the site does not
        // hold. Afterwards alt.htm is gone from the server and survives in the backup, which
        // therefore has to be complete before the deletion starts.
        h.view.answers = {Message::Yes, Message::Yes};
        h.view.folders = {h.temp.path()};
        c.resyncHomepage();
        QCOMPARE(Harness::readFile(h.temp.path() + "/[P]FTPBackupI/name/alt.htm"), QByteArray("alt"));
        QCOMPARE(treeOf(server.root() + "/name"), treeOf(h.site()));
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
