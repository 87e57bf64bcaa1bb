// The FTP client against a real server, the transfer log, connecting and checking the server
// directory, the walk through server folders, and the update run.
#include "Harness.h"
#include "Trees.h"
#include "Loopback.h"
#include "VsftpdTestServer.h"

#include <QtTest>

#include <cerrno>
#include <cstring>

// What the user changed before an update run, in the test of what goes beside the deletions.
enum class Change { PagesBesideDeletions, Resync };

class TestFtp : public QObject
{
    Q_OBJECT

private:
    static QString at(const Harness& h, const QString& relative) { return h.site() + QLatin1Char('/') + relative; }

    // A registered local site, in step with a server whose folder /name/ (or another server
    // directory) holds the same.
    template <typename Server>
    static MainController& siteInStep(Harness& h, const Server& server, const QString& serverDirectory = QStringLiteral("/name/"))
    {
        MainController& c = h.start();
        h.useProject(&server, serverDirectory);
        Harness::writeFile(at(h, QStringLiteral("index.htm")), binaryContent(3000, 1));
        Harness::writeFile(at(h, QStringLiteral("alt.htm")), "alt");
        Harness::writeFile(at(h, QStringLiteral("img/logo.gif")), binaryContent(5000, 2));
        Harness::writeFile(at(h, QStringLiteral("weg/a.htm")), "a");
        Harness::writeFile(at(h, QStringLiteral("weg/unter/b.htm")), "b");
        const QMap<QString, QByteArray> tree = treeOf(h.site());
        for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
            const QString target = server.root() + serverDirectory.chopped(1) + it.key();
            if (it.value() == "<dir>")
                QDir().mkpath(target);
            else
                Harness::writeFile(target, it.value());
        }
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        h.view.asked.clear();
        return c;
    }

    // The commands the server logged to `received` during a search and update run.
    static QStringList commandsOfUpdate(MainController& c, const QString& received)
    {
        c.searchChanges();
        QFile::remove(received);
        c.runUpdate();
        QThread::msleep(100); // the server's log is written as commands arrive
        return QString::fromUtf8(Harness::readFile(received)).split('\n');
    }

    // A backup brings hidden files home; a folder holding one is removed.
    template <typename Server>
    static void hiddenFilesOn(const Server& server, const std::function<void()>& afterWriting = {})
    {
        Harness h;
        MainController& c = siteInStep(h, server);
        Harness::writeFile(server.root() + "/name/.htaccess", "Deny from all");
        Harness::writeFile(server.root() + "/name/weg/unter/.htpasswd", "u:x");
        // Folders with a dot in their name, hidden or not.
        Harness::writeFile(server.root() + "/name/.well-known/acme-challenge/token.txt", "t");
        Harness::writeFile(server.root() + "/name/weg/v1.2/.well-known/x.txt", "x");
        if (afterWriting)
            afterWriting();
        const QString chosen = h.temp.path() + "/sich";
        QDir().mkpath(chosen);
        h.view.folders = {chosen};
        QVERIFY2(c.downloadBackup(), qPrintable(c.log().errors().join('\n')));
        QCOMPARE(Harness::readFile(chosen + "/[Neu1]FTPBackupI/name/.htaccess"), QByteArray("Deny from all"));
        QCOMPARE(Harness::readFile(chosen + "/[Neu1]FTPBackupI/name/weg/unter/.htpasswd"), QByteArray("u:x"));
        QCOMPARE(Harness::readFile(chosen + "/[Neu1]FTPBackupI/name/.well-known/acme-challenge/token.txt"), QByteArray("t"));
        QCOMPARE(Harness::readFile(chosen + "/[Neu1]FTPBackupI/name/weg/v1.2/.well-known/x.txt"), QByteArray("x"));

        QDir(at(h, "weg")).removeRecursively();
        c.searchChanges();
        c.runUpdate();
        QVERIFY2(h.view.asked.isEmpty(), qPrintable(c.log().errors().join('\n')));
        QVERIFY(!QFileInfo::exists(server.root() + "/name/weg"));
        QVERIFY(QFileInfo::exists(server.root() + "/name/.htaccess"));
    }
private slots:
    // A login that fails says in German which server did what, for FTP, FTPS and SFTP alike.
    void loginFailuresInGerman_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("text"); // %1: host and port
        for (const char* scheme : {"", "ftpes://", "sftp://"})
            QTest::addRow("%snobody listens", scheme) << scheme << "closed" << "Der Server %1 nimmt keine Verbindung an.";
        QTest::newRow("login refused") << "" << "refused" << "Der Server %1 lehnt die Anmeldung ab.";
        QTest::newRow("no answer") << "" << "silent" << "Der Server %1 antwortet nicht.";
    }
    void loginFailuresInGerman()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, situation);
        QFETCH(QString, text);
        std::unique_ptr<FtpTestServer> server;
        int port = loopback::freePort();
        // A server that takes the connection (the system does, for a listening socket) and
        // never says a word.
        const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
        const auto closeSilent = qScopeGuard([silent] { ::close(silent); });
        if (situation == "refused") {
            server = std::make_unique<FtpTestServer>(QStringList{"--refuse", "PASS=530 Login incorrect."});
            port = server->port();
        } else if (situation == "silent") {
            sockaddr_in bound = loopback::address(0);
            socklen_t length = sizeof bound;
            QVERIFY(::bind(silent, reinterpret_cast<sockaddr*>(&bound), sizeof bound) == 0 && ::listen(silent, 4) == 0);
            ::getsockname(silent, reinterpret_cast<sockaddr*>(&bound), &length);
            port = ntohs(bound.sin_port);
        }
        const QString hostAndPort = QStringLiteral("127.0.0.1:%1").arg(port);
        CurlFtpClient ftp(CurlFtpClient::Timeouts{2, 2});
        const Status failed = ftp.connectAndLogin(scheme + hostAndPort, "webkiste", "geheim");
        QVERIFY(!failed);
        QCOMPARE(failed.error, text.arg(hostAndPort));

        // The window says it above its usual question.
        Harness h;
        MainController& c = h.start();
        h.useProject();
        c.state().serverAddress = scheme + hostAndPort;
        c.state().userName = "webkiste";
        c.state().password = "geheim";
        h.view.answers = {Message::Cancel};
        h.foundUploads({"etwas"});
        c.runUpdate();
        QCOMPARE(h.view.asked.size(), 1);
        QCOMPARE(h.view.asked[0].text, text.arg(hostAndPort) + "\n\nEntweder besteht keine Internetverbindung oder die "
                                                                  "Zugangsdaten sind fehlerhaft, jetzt prüfen?");
    }

    void clientOperations()
    {
        FtpTestServer server;
        QVERIFY(server.isRunning());
        CurlFtpClient ftp(CurlFtpClient::Timeouts{2, 5});
        QVERIFY(!ftp.connectAndLogin(server.address(), "webkiste", "falsch"));
        QVERIFY(ftp.connectAndLogin(server.address(), "webkiste", "geheim"));
        const Status missing = ftp.changeDirectory("/gibt/es/nicht");
        QVERIFY(!missing);
        QVERIFY(missing.error.startsWith("550"));
        QVERIFY(ftp.changeDirectory("/")); // the connection survived the failed CWD
        QVERIFY(ftp.makeDirectory("Grüße mit Blank"));
        QVERIFY(!ftp.makeDirectory("Grüße mit Blank"));
        QVERIFY(ftp.changeDirectory("/Grüße mit Blank"));
        QStringList names;
        QVERIFY(Harness::take(ftp.namesListing(), names));
        QVERIFY(names.isEmpty());
        QTemporaryDir local;
        const QByteArray content = binaryContent(200000, 7);
        Harness::writeFile(local.path() + "/groß.bin", content);
        QVERIFY(ftp.upload(local.path() + "/groß.bin", "ä b.bin"));
        QCOMPARE(Harness::readFile(server.root() + "/Grüße mit Blank/ä b.bin"), content);
        Harness::writeFile(local.path() + "/kurz.bin", "kurz");
        QVERIFY(ftp.upload(local.path() + "/kurz.bin", "ä b.bin")); // replaces, never appends
        QCOMPARE(Harness::readFile(server.root() + "/Grüße mit Blank/ä b.bin"), QByteArray("kurz"));
        QVERIFY(Harness::take(ftp.namesListing(), names));
        QCOMPARE(names, QStringList{"ä b.bin"});
        QStringList lines;
        QVERIFY(Harness::take(ftp.detailedListing(), lines));
        QCOMPARE(lines.size(), 1);
        Harness::writeFile(local.path() + "/ziel.bin", "alter Inhalt, viel länger als der neue");
        QVERIFY(ftp.download("ä b.bin", local.path() + "/ziel.bin"));
        QCOMPARE(Harness::readFile(local.path() + "/ziel.bin"), QByteArray("kurz"));
        QVERIFY(!ftp.download("fehlt.bin", local.path() + "/fehlt.bin"));
        QVERIFY(!QFile::exists(local.path() + "/fehlt.bin"));
        QVERIFY(!QFile::exists(local.path() + "/fehlt.bin.webkiste-teil"));
        QVERIFY(!ftp.deleteFile("fehlt.bin"));
        QVERIFY(ftp.deleteFile("ä b.bin"));
        QVERIFY(!ftp.deleteFile("a\r\nDELE x")); // never sent
        QVERIFY(ftp.changeDirectory("/"));
        QVERIFY(!ftp.removeDirectory("fehlt"));
        QVERIFY(ftp.removeDirectory("Grüße mit Blank"));
        QVERIFY(!QFileInfo::exists(server.root() + "/Grüße mit Blank"));
        ftp.quit();
        QVERIFY(!ftp.changeDirectory("/"));
    }

    // Listings asked for hidden entries leave out "." and ".." but keep a folder whose name
    // only ends so.
    void selfAndParentLeftOut()
    {
        FtpTestServer server({"--hide-dotfiles"});
        QDir().mkpath(server.root() + "/weiter ..");
        QDir().mkpath(server.root() + "/normal");
        CurlFtpClient ftp(CurlFtpClient::Timeouts{2, 5});
        QVERIFY(ftp.connectAndLogin(server.address(), "webkiste", "geheim"));
        QVERIFY(ftp.changeDirectory("/"));
        QStringList lines;
        QVERIFY(Harness::take(ftp.detailedListing(), lines));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.filter(QRegularExpression(" (weiter \\.\\.|normal)$")).size(), 2);
    }

    void activeWhenPassiveFails()
    {
        FtpTestServer server({"--no-pasv-port"});
        QVERIFY(server.isRunning());
        Harness::writeFile(server.root() + "/a.htm", "a");
        CurlFtpClient ftp(CurlFtpClient::Timeouts{2, 5});
        QVERIFY(ftp.connectAndLogin(server.address(), "webkiste", "geheim"));
        QVERIFY(ftp.changeDirectory("/"));
        QStringList names;
        QVERIFY(Harness::take(ftp.namesListing(), names));
        QCOMPARE(names, QStringList{"a.htm"});
    }

    void loginFailure()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = h.start();
        h.useProject(&server);
        c.state().password = "falsch";
        bool unlockedWhenSettingsOpened = false;
        h.view.onProjectSettings = [&] { unlockedWhenSettingsOpened = c.state().busy == 0 && c.model().enabled.search; };
        h.foundUploads({"etwas"});
        c.runUpdate();
        QCOMPARE(h.view.asked.size(), 1);
        QCOMPARE(h.view.asked[0].caption, "Verbindung zum Server konnte nicht hergestellt werden!");
        // Which server failed comes first (the test's short time-outs take the server's slow
        // refusal of a wrong password for silence), then the usual question.
        QVERIFY2(h.view.asked[0].text.startsWith("Der Server " + server.address() + " "), qPrintable(h.view.asked[0].text));
        QVERIFY(h.view.asked[0].text.endsWith(
            ".\n\nEntweder besteht keine Internetverbindung oder die Zugangsdaten sind fehlerhaft, jetzt prüfen?"));
        QCOMPARE(c.model().statusText, "Fehler beim Verbinden mit dem FTP-Server" + server.address());
        QCOMPARE(h.memo(), (QStringList{"Verbinde mit FTP-Server ", "Fehler beim Verbinden mit dem FTP-Server" + server.address()}));
        const QStringList& protocol = c.log().protocol();
        QCOMPARE(protocol[0], "RichEdit1");
        QCOMPARE(protocol[1], TransferLog::separatorLine());
        QVERIFY(protocol[2].startsWith("<2> "));
        QVERIFY(protocol[2].endsWith("   try to connect Server ---> " + server.address()));
        QVERIFY(protocol[3].startsWith("<3> "));
        QVERIFY(protocol[3].endsWith("   Webkiste not connected [FAILURE]"));
        QCOMPARE(protocol[4], TransferLog::separatorLine());
        QVERIFY(c.log().errors()[1].contains("  Error in Line <3>  Der Server " + server.address() + " "));
        QVERIFY(c.log().errors()[2].endsWith("  Error in Line <3>  please check FTP login data"));
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d  Error").match(c.log().errors()[2]).hasMatch());
        QCOMPARE(h.view.settingsShown, 1);
        QVERIFY(unlockedWhenSettingsOpened);
        QCOMPARE(c.lastChanges()->filesToUpload, Harness::items({"etwas"}));
    }

    void missingServerDirectory()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = h.start();
        h.useProject(&server, "/name/");
        h.view.answers = {Message::Cancel};
        h.foundUploads({"etwas"});
        c.runUpdate();
        QCOMPARE(h.view.asked[0].caption, "Verzeichnisprüfung fehlgeschlagen!");
        QCOMPARE(h.view.asked[0].text, "Angegebenes Serververzeichnis  /name/  ist nicht vorhanden, jetzt prüfen?");
        QCOMPARE(c.model().statusText, "Angegebenes Serververzeichnis ist nicht vorhanden, bitte prüfen!");
        const QStringList& p = c.log().protocol();
        const int n = static_cast<int>(p.size());
        QVERIFY(p[n - 3].endsWith("   directory dos not exist [FAILURE]   make sure you have a / in front and at the end !"));
        const QString tag = p[n - 3].section(' ', 0, 0);
        QVERIFY(p[n - 2].startsWith(tag + " "));
        QVERIFY(p[n - 2].endsWith("   Webkiste disconnected"));
        QVERIFY(c.log().errors().last().endsWith("Error in Line " + tag + "  please check FTP server path"));
        QCOMPARE(h.view.settingsShown, 0);
        QCOMPARE(c.state().busy, 0);
        QVERIFY(c.model().enabled.search);
    }

    void serverRootIsNotChecked()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = h.start();
        h.useProject(&server, "/");
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        Harness::writeFile(at(h, "neu.htm"), "n");
        c.searchChanges();
        c.runUpdate();
        QVERIFY(c.log().protocol().filter("   directory found [OK]").size() == 1);
        QVERIFY(c.log().errors().last().endsWith("   no errors found [OK]"));
        QCOMPARE(h.memo().last(), "Übertragung Abgeschlossen");
        QCOMPARE(Harness::readFile(server.root() + "/neu.htm"), QByteArray("n"));
    }

    void updateRunEndToEnd()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = siteInStep(h, server);
        Harness::writeFile(at(h, "index.htm"), binaryContent(4000, 9));
        Harness::setTime(at(h, "index.htm"), QDateTime::currentSecsSinceEpoch() + 7200 * 3);
        QFile::remove(at(h, "alt.htm"));
        Harness::writeFile(at(h, "neu/x.htm"), "x");
        Harness::writeFile(at(h, "neu/tief/y.bin"), binaryContent(70000, 3));
        QDir(at(h, "weg")).removeRecursively();
        Harness::writeFile(server.root() + "/name/weg/nur-auf-server.htm", "s");
        c.searchChanges();
        QCOMPARE(c.model().foldersToRemove.items, QStringList{"/name/<>weg"});
        QCOMPARE(c.model().filesToDelete.items, QStringList{"/name/<>alt.htm"});
        QVERIFY(c.hasChangesToSend());
        c.runUpdate();
        QVERIFY2(h.view.asked.isEmpty(), qPrintable(h.view.askedTexts().join('|')));
        QCOMPARE(treeOf(server.root() + "/name"), treeOf(h.site()));
        // The walk found the server's content of the removed folder; files went first, then the
        // subfolder, then the folder.
        const QStringList p = c.log().protocol();
        const auto index = [&p](const QString& text) {
            for (int i = 0; i < p.size(); ++i)
                if (p[i].endsWith(text))
                    return i;
            return -1;
        };
        QVERIFY(index("try to delete file ---> /name/weg/unter/b.htm") > 0);
        QVERIFY(index("try to delete file ---> /name/weg/unter/b.htm") < index("try to delete directory ---> /name/weg/unter"));
        QVERIFY(index("try to delete directory ---> /name/weg/unter") < index("try to delete directory ---> /name/weg"));
        QCOMPARE(h.memo().last(), "Übertragung Abgeschlossen");
        QVERIFY(h.memo().contains("3 Dateien hochgeladen, 2 Ordner angelegt, 4 Dateien gelöscht, 2 Ordner gelöscht, 0 Fehler"));
        QCOMPARE(c.state().busy, 0);
        QVERIFY(!c.model().enabled.update);
        QVERIFY(c.model().filesToUpload.items.isEmpty());
        c.searchChanges();
        QCOMPARE(h.memo().last(), "Keine Änderung festgestellt, Aktuallisierung ist nicht nötig.");
    }

    // Servers such as vsftpd leave names starting with "." out of plain listings: the backup
    // brings them home all the same, and a folder holding one is removed.
    void hiddenFiles_data()
    {
        QTest::addColumn<QStringList>("server");
        QTest::newRow("hidden unless asked with -a") << QStringList{"--hide-dotfiles"};
        QTest::newRow("options refused, all shown") << QStringList{"--no-list-options"};
    }
    void hiddenFiles()
    {
        QFETCH(QStringList, server);
        hiddenFilesOn(FtpTestServer(server));
    }
    void hiddenFilesOnVsftpd()
    {
        VsftpdTestServer server;
        if (!server.isRunning())
            QSKIP(qPrintable(QStringLiteral("not tried against vsftpd: ") + server.unavailableBecause()));
        hiddenFilesOn(server, [&server] { server.makeWritable(); });
    }

    // A server that takes "-a" and hides dotfiles all the same: a dotfile missing from its
    // listings is not taken for gone; a failed deletion stays a failure.
    void hiddenNameNotTakenForGone()
    {
        FtpTestServer server({"--hide-dotfiles", "--ignore-list-options", "--refuse", "DELE=550 Permission denied."});
        Harness h;
        MainController& c = siteInStep(h, server);
        Harness::writeFile(at(h, ".htaccess"), "Deny from all");
        Harness::writeFile(server.root() + "/name/.htaccess", "Deny from all");
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        QFile::remove(at(h, ".htaccess"));
        c.searchChanges();
        QCOMPARE(c.model().filesToDelete.items, QStringList{"/name/<>.htaccess"});
        h.view.answers = {Message::Cancel, Message::No};
        c.runUpdate();
        QVERIFY(c.log().protocol().filter("file already gone [OK]").isEmpty());
        QCOMPARE(c.log().protocol().filter("delete file [FAILURE]").size(), 1);
        QVERIFY(QFile::exists(server.root() + "/name/.htaccess"));
    }

    // A data connection that fails once says nothing about "-a": the backup reports the failed
    // listing instead of going on without the hidden files.
    void transientListingFailureKeepsHiddenFiles()
    {
        FtpTestServer server({"--hide-dotfiles", "--refuse-once", "NLST=425 Can't open data connection."});
        Harness::writeFile(server.root() + "/name/.htaccess", "Deny from all");
        Harness::writeFile(server.root() + "/name/a.htm", "a");
        Harness h;
        MainController& c = h.start();
        h.useProject(&server, "/name/");
        const QString chosen = h.temp.path() + "/sich";
        QDir().mkpath(chosen);
        h.view.folders = {chosen};
        h.view.answers = {Message::Cancel};
        if (c.downloadBackup())
            QCOMPARE(Harness::readFile(chosen + "/[Neu1]FTPBackupI/name/.htaccess"), QByteArray("Deny from all"));
        else
            QVERIFY2(!c.log().errors().filter("425").isEmpty(), qPrintable(c.log().errors().join('\n')));
    }

    // A link in a server folder is removed as a link, never walked into: what it points to
    // stays, even where it lies inside the site.
    void linksAreNotWalkedInto()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = siteInStep(h, server);
        QVERIFY(QFile::link("../img", server.root() + "/name/weg/bilder"));
        QDir(at(h, "weg")).removeRecursively();
        c.searchChanges();
        c.runUpdate();
        QVERIFY2(h.view.asked.isEmpty(), qPrintable(c.log().errors().join('\n')));
        QVERIFY(!QFileInfo::exists(server.root() + "/name/weg"));
        QCOMPARE(Harness::readFile(server.root() + "/name/img/logo.gif"), binaryContent(5000, 2));
    }

    // A server that answers NLST of an empty folder with 550 or 450: the folder is empty, not
    // unreadable, since its detailed listing came back empty.
    void emptyFolderWithRefusedNames_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::newRow("550") << "NLST=550 No files found.";
        QTest::newRow("450") << "NLST=450 No files found.";
    }
    void emptyFolderWithRefusedNames()
    {
        QFETCH(QString, refusal);
        FtpTestServer server({"--refuse", refusal});
        Harness h;
        MainController& c = siteInStep(h, server);
        QDir(server.root() + "/name/weg").removeRecursively();
        QDir().mkpath(server.root() + "/name/weg");
        QDir(at(h, "weg")).removeRecursively();
        c.searchChanges();
        c.runUpdate();
        QVERIFY2(h.view.asked.isEmpty(), qPrintable(c.log().errors().join('\n')));
        QVERIFY(!QFileInfo::exists(server.root() + "/name/weg"));
    }

    // FEAT once for each new control connection; OPTS UTF8 ON only where FEAT announced UTF8,
    // never once per transfer. Counted where the server receives them, over all connections.
    void featuresOncePerConnection_data()
    {
        QTest::addColumn<QStringList>("server");
        QTest::addColumn<bool>("announcesUtf8");
        QTest::newRow("announces UTF8") << QStringList{} << true;
        QTest::newRow("knows no FEAT") << QStringList{"--refuse", "FEAT=500 Unknown command."} << false;
    }
    void featuresOncePerConnection()
    {
        QFETCH(QStringList, server);
        QFETCH(bool, announcesUtf8);
        QTemporaryDir scratch;
        const QString received = scratch.path() + "/commands";
        FtpTestServer ftpServer(server + QStringList{"--log-commands", received});
        Harness h;
        MainController& c = siteInStep(h, ftpServer);
        for (int i = 0; i < 10; ++i)
            Harness::writeFile(at(h, QString("neu/n%1.htm").arg(i)), "n");
        const QStringList sent = commandsOfUpdate(c, received);
        QVERIFY2(h.view.asked.isEmpty(), qPrintable(c.log().errors().join('\n')));
        const auto count = [&sent](const char* pattern) { return sent.filter(QRegularExpression(pattern)).size(); };
        QCOMPARE(count("^STOR "), 10);
        // The run's own and the transfers'; on a loaded machine the transfers may open fewer, and
        // one still logging in when the work is done is given up before or after its FEAT.
        const qsizetype connections = count("^USER ");
        QVERIFY2(connections >= 1 && connections <= 5, qPrintable(sent.join('|')));
        const qsizetype features = count("^FEAT$"), utf8 = count("^OPTS UTF8 ON$");
        QVERIFY2(features >= 1 && features <= connections, qPrintable(sent.join('|')));
        if (announcesUtf8)
            QVERIFY2(utf8 >= 1 && utf8 <= features, qPrintable(sent.join('|')));
        else
            QCOMPARE(utf8, 0);
    }

    // More connections log in only where the work waiting would take longer than a login: a
    // small change to a server whose login is slow (a password hash) goes over the run's own
    // connection, the same change behind a slow line over several. A refused command costs no
    // connection.
    void connectionsWhenTheyPay_data()
    {
        QTest::addColumn<QStringList>("server");
        QTest::addColumn<int>("fewestLogins");
        QTest::addColumn<int>("mostLogins");
        QTest::addColumn<int>("sizeQuestions"); // SIZE commands sent
        // The server directory is entered once, to see that it is there; other folders only to
        // look at their listings.
        QTest::addColumn<QString>("entered");
        QTest::newRow("slow login") << QStringList{"--login-delay", "1"} << 1 << 1 << 6 << "/name";
        // The refused deletion is looked for in the folder's listing.
        QTest::newRow("slow login, deletion refused")
            << QStringList{"--login-delay", "1", "--refuse", "DELE=550 Permission denied."} << 1 << 1 << 6
            << "/name /name/alt.htm /name /name/img/logo.gif /name/img";
        // Where the server does not know SIZE, the uploads are checked by the listing, and
        // SIZE is not asked again on that connection.
        QTest::newRow("slow login, SIZE unknown")
            << QStringList{"--login-delay", "1", "--refuse", "SIZE=502 Not implemented."} << 1 << 1 << 1 << "/name /name/neu";
        QTest::newRow("slow line") << QStringList{"--reply-delay", "0.03"} << 2 << 4 << 6 << "/name";
    }
    void connectionsWhenTheyPay()
    {
        QFETCH(QStringList, server);
        QFETCH(int, fewestLogins);
        QFETCH(int, mostLogins);
        QFETCH(int, sizeQuestions);
        QFETCH(QString, entered);
        QTemporaryDir scratch;
        const QString received = scratch.path() + "/commands";
        FtpTestServer ftpServer(server + QStringList{"--log-commands", received});
        Harness h;
        MainController& c = siteInStep(h, ftpServer);
        for (int i = 0; i < 6; ++i)
            Harness::writeFile(at(h, QString("neu/n%1.htm").arg(i)), "neu");
        QVERIFY(QFile::remove(at(h, "alt.htm")));
        QVERIFY(QFile::remove(at(h, "img/logo.gif")));
        h.view.answers = {Message::Cancel, Message::No, Message::Cancel, Message::No};
        const QStringList sent = commandsOfUpdate(c, received);
        const auto count = [&sent](const char* pattern) { return sent.filter(QRegularExpression(pattern)).size(); };
        QCOMPARE(count("^STOR "), 6);
        QCOMPARE(count("^DELE /name/alt.htm$"), 1);
        QCOMPARE(count("^DELE /name/img/logo.gif$"), 1);
        const qsizetype logins = count("^USER ");
        QVERIFY2(logins >= fewestLogins && logins <= mostLogins, qPrintable(QString::number(logins)));
        QCOMPARE(count("^SIZE "), sizeQuestions);
        // The uploads, the deletion and the new folder name full paths: no folder is entered
        // for them.
        QCOMPARE(count("^STOR /name/neu/~webkiste neu~n\\d\\.htm$"), 6);
        QCOMPARE(count("^MKD /name/neu$"), 1);
        QCOMPARE(sent.filter(QRegularExpression("^CWD ")).join(' ').remove("CWD "), entered);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(Harness::readFile(ftpServer.root() + QString("/name/neu/n%1.htm").arg(i)), "neu");
    }

    // Behind a slow line the uploads into folders the run deletes nothing in begin on
    // connections of their own while the run's own connection still deletes. An upload into a
    // folder where something goes waits for that; so does every upload of a re-sync, which
    // empties the server directory first.
    void uploadsBesideTheDeletions_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("serverDirectory");
        QTest::addColumn<QString>("earlier"); // the first command of this form comes
        QTest::addColumn<QString>("later");   // before the last one of this (%1: the server directory)
        QTest::newRow("pages beside the deletions") << Change::PagesBesideDeletions << "/name/" << "^STOR %1seiten/"
                                                    << "^DELE ";
        // No folder is entered to check the server root: the uploads go beside all the same.
        QTest::newRow("pages beside the deletions, server root")
            << Change::PagesBesideDeletions << "/" << "^STOR %1seiten/" << "^DELE ";
        QTest::newRow("pages where a page goes") << Change::PagesBesideDeletions << "/name/" << "^DELE %1img/logo.gif$"
                                                 << "^STOR %1img/";
        // The re-sync deletes what the site no longer holds after its uploads.
        QTest::newRow("re-sync") << Change::Resync << "/name/" << "^STOR %1seiten/" << "^DELE %1archiv/";
    }
    void uploadsBesideTheDeletions()
    {
        QFETCH(Change, change);
        QFETCH(QString, serverDirectory);
        QFETCH(QString, earlier);
        QFETCH(QString, later);
        earlier.replace("%1", serverDirectory);
        later.replace("%1", serverDirectory);
        QTemporaryDir scratch;
        const QString received = scratch.path() + "/commands";
        FtpTestServer ftpServer({"--reply-delay", "0.03", "--log-commands", received});
        Harness h;
        for (int i = 0; i < 6; ++i)
            Harness::writeFile(at(h, QString("seiten/s%1.htm").arg(i)), "alt");
        for (int i = 0; i < 24; ++i)
            Harness::writeFile(at(h, QString("archiv/a%1.htm").arg(i)), "a");
        MainController& c = siteInStep(h, ftpServer, serverDirectory);
        // Edited hours later, as the search tells edits.
        const qint64 editedAt = QDateTime::currentSecsSinceEpoch() + 7200 * 3;
        for (int i = 0; i < 6; ++i) {
            Harness::writeFile(at(h, QString("seiten/s%1.htm").arg(i)), "neue Fassung");
            Harness::setTime(at(h, QString("seiten/s%1.htm").arg(i)), editedAt);
        }
        QFile::remove(received);
        switch (change) {
        case Change::PagesBesideDeletions:
            QVERIFY(QFile::remove(at(h, "img/logo.gif")));
            Harness::writeFile(at(h, "img/neu.gif"), "gif");
            for (int i = 1; i < 24; ++i) // enough for a login's time, and some
                QVERIFY(QFile::remove(at(h, QString("archiv/a%1.htm").arg(i))));
            c.searchChanges();
            c.runUpdate();
            break;
        case Change::Resync:
            for (int i = 1; i < 24; ++i)
                QVERIFY(QFile::remove(at(h, QString("archiv/a%1.htm").arg(i))));
            h.view.answers = {Message::No, Message::No}; // no backup first; after a failure, no second try
            c.resyncHomepage();
            break;
        }
        QVERIFY2(h.view.asked.size() == (change == Change::Resync ? 1 : 0), qPrintable(c.log().errors().join('\n')));
        QCOMPARE(treeOf(ftpServer.root() + serverDirectory.chopped(1)), treeOf(h.site()));
        QThread::msleep(100); // the server's log is written as commands arrive
        const QStringList sent = QString::fromUtf8(Harness::readFile(received)).split('\n');
        const auto matching = [&sent](const QString& pattern) {
            QList<qsizetype> at;
            for (qsizetype i = 0; i < sent.size(); ++i) {
                if (QRegularExpression(pattern).match(sent[i]).hasMatch())
                    at.append(i);
            }
            return at.isEmpty() ? QList<qsizetype>{-1} : at;
        };
        const qsizetype first = matching(earlier).first();
        const qsizetype last = matching(later).last();
        QVERIFY2(first >= 0 && last >= 0 && first < last, qPrintable(sent.join('\n')));
    }

    // Done, the client says QUIT where the connection is still open and waits for the reply
    // only briefly, serving the window; where the server dropped it, it does not log in again
    // just to say goodbye.
    void goodbye_data()
    {
        QTest::addColumn<QStringList>("server");
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<int>("quits");
        QTest::newRow("answered") << QStringList{} << 0 << 1;
        QTest::newRow("never answered") << QStringList{"--silent", "QUIT"} << 0 << 1;
        QTest::newRow("dropped when idle") << QStringList{"--idle-timeout", "1"} << 2000 << 0;
    }
    void goodbye()
    {
        QFETCH(QStringList, server);
        QFETCH(int, idleMs);
        QFETCH(int, quits);
        QTemporaryDir scratch;
        const QString received = scratch.path() + "/commands";
        FtpTestServer ftpServer(server + QStringList{"--log-commands", received});
        CurlFtpClient ftp(CurlFtpClient::Timeouts{2, 30});
        qint64 waits = 0;
        ftp.onWait = [&waits] { ++waits; };
        QVERIFY(ftp.connectAndLogin(ftpServer.address(), "webkiste", "geheim"));
        QVERIFY(ftp.makeDirectory("a"));
        QThread::msleep(idleMs);
        waits = 0;
        QElapsedTimer timer;
        timer.start();
        ftp.quit();
        QVERIFY2(timer.elapsed() < 4500, qPrintable(QString::number(timer.elapsed()))); // not the 30 s reply time
        if (timer.elapsed() > 1000)
            QVERIFY2(waits > 50, qPrintable(QString::number(waits)));
        QThread::msleep(100); // the server's log is written as commands arrive
        const QStringList sent = QString::fromUtf8(Harness::readFile(received)).split('\n');
        QCOMPARE(sent.filter(QRegularExpression("^USER ")).size(), 1);
        QCOMPARE(sent.filter(QRegularExpression("^QUIT")).size(), quits);
    }

    // A server that dropped the idle connection: libcurl opens a new one, which is asked for its
    // features again.
    void featuresAfterReconnect()
    {
        FtpTestServer server({"--idle-timeout", "1"});
        CurlFtpClient ftp(CurlFtpClient::Timeouts{2, 5});
        QStringList sent;
        ftp.trace = [&sent](const QString& line) {
            if (line.startsWith("> "))
                sent << line.mid(2);
        };
        QVERIFY(ftp.connectAndLogin(server.address(), "webkiste", "geheim"));
        QVERIFY(ftp.makeDirectory("a"));
        QCOMPARE(sent.filter(QRegularExpression("^FEAT$")).size(), 1);
        QThread::msleep(2000); // the server closes the idle connection
        QVERIFY(ftp.makeDirectory("b"));
        QVERIFY(QFileInfo(server.root() + "/b").isDir());
        QCOMPARE(sent.filter(QRegularExpression("^USER ")).size(), 2);
        QCOMPARE(sent.filter(QRegularExpression("^FEAT$")).size(), 2);
        QCOMPARE(sent.filter(QRegularExpression("^OPTS UTF8 ON$")).size(), 2);
        ftp.quit();
    }

    // Uploads on several connections: the protocol reads as that of a run on one connection.
    void parallelProtocolEqualsSequential()
    {
        QStringList protocols[2];
        for (const int connections : {1, 4}) {
            FtpTestServer server;
            Harness h;
            MainController& c = siteInStep(h, server);
            for (int i = 0; i < 24; ++i)
                Harness::writeFile(at(h, QString("neu%1/datei%2.htm").arg(i % 3).arg(i)), binaryContent(1000 + i * 500, i));
            c.searchChanges();
            h.settings.RegWriteInteger("Webkiste", "Verbindungen", connections);
            c.runUpdate();
            QVERIFY2(h.view.asked.isEmpty(), qPrintable(c.log().errors().join('\n')));
            QCOMPARE(treeOf(server.root() + "/name"), treeOf(h.site()));
            // The run's own connection was lent to the transfers and given back whole.
            QVERIFY(h.ftp.onWait && h.ftp.onProgress);
            for (QString line : c.log().protocol()) {
                line.remove(QRegularExpression("^<\\d+> \\d\\d:\\d\\d:\\d\\d"));
                line.remove(QRegularExpression("127\\.0\\.0\\.1:\\d+"));
                protocols[connections == 1 ? 0 : 1] << line;
            }
        }
        QVERIFY(protocols[0].filter("upload file [OK]").size() == 24);
        QCOMPARE(protocols[1], protocols[0]);
    }

    // A host that allows one connection at a time: the run's own connection does all uploads.
    void parallelUploadsOnAOneConnectionHost()
    {
        FtpTestServer server({"--one-connection"});
        Harness h;
        MainController& c = siteInStep(h, server);
        for (int i = 0; i < 8; ++i)
            Harness::writeFile(at(h, QString("neu/datei%1.htm").arg(i)), binaryContent(2000, i));
        c.searchChanges();
        h.view.answers = {Message::Cancel, Message::No};
        c.runUpdate();
        QVERIFY2(h.view.asked.isEmpty(), qPrintable(c.log().errors().join('\n')));
        QCOMPARE(treeOf(server.root() + "/name"), treeOf(h.site()));
    }

    // One connection loses its reply mid-run: that upload is reported failed in its place, the
    // connection is replaced, the others finish, and what they sent is recorded. The next run
    // sends only the one that failed and removes what it left.
    void parallelUploadWithAFailingConnection()
    {
        FtpTestServer server({"--lose-reply", "STOR"});
        Harness h;
        MainController& c = siteInStep(h, server);
        for (int i = 0; i < 12; ++i)
            Harness::writeFile(at(h, QString("neu/datei%1.htm").arg(i)), binaryContent(2000, i));
        c.searchChanges();
        h.view.answers = {Message::Cancel, Message::No};
        c.runUpdate();
        const QStringList p = c.log().protocol();
        QCOMPARE(p.filter("upload file [OK]").size(), 11);
        QVERIFY(h.memo().contains("11 Dateien hochgeladen, 1 Ordner angelegt, 0 Dateien gelöscht, 0 Ordner gelöscht, 1 Fehler"));
        QCOMPARE(c.log().errors().filter("that`s a bad thing man").size(), 1);
        // The upload whose reply was lost stays under its temporary name: it is not published
        // unconfirmed, and the next run sends it again.
        const QDir folder(server.root() + "/name/neu");
        QCOMPARE(folder.entryList({"datei*.htm"}, QDir::Files).size(), 11);
        QCOMPARE(folder.entryList({"~webkiste neu~datei*.htm"}, QDir::Files).size(), 1);
        QCOMPARE(h.view.askedTexts().last(), "Aktualisierung erneut starten?");
        QCOMPARE(c.state().busy, 0);
        QVERIFY(h.memo().contains("12 von 13 übertragen und erfasst"));

        c.searchChanges();
        QCOMPARE(c.model().filesToUpload.items.size(), 1);
        QVERIFY(c.model().foldersToCreate.items.isEmpty());
        h.view.answers = {};
        c.runUpdate();
        QVERIFY2(c.log().errors().last().endsWith("   no errors found [OK]"), qPrintable(c.log().errors().join('\n')));
        QCOMPARE(c.log().protocol().filter("upload file [OK]").size(), 11 + 1);
        QCOMPARE(treeOf(server.root() + "/name"), treeOf(h.site()));
    }

    // Dummy registries left by an earlier version's re-sync never empty the server: the site is
    // sent again, and what the server holds besides it stays.
    void dummyRegistriesKeepTheServerDirectory()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = siteInStep(h, server);
        Harness::writeFile(server.root() + "/name/fremd/z.htm", "z");
        for (const QString& d : c.model().structure.items) {
            Registry::setProtected(h.fs, d, false);
            QVERIFY(Registry::write(h.fs, d, Registry::dummyRegistry()));
        }
        c.searchChanges();
        QVERIFY(c.model().foldersToRemove.items.isEmpty());
        c.runUpdate();
        QVERIFY(h.view.asked.isEmpty());
        QCOMPARE(Harness::readFile(server.root() + "/name/fremd/z.htm"), QByteArray("z"));
        QDir(server.root() + "/name/fremd").removeRecursively();
        QCOMPARE(treeOf(server.root() + "/name"), treeOf(h.site()));
        QVERIFY(h.registry(h.site()).first() != Registry::dummyLine());
    }

    // An earlier run made the folder but its reply was lost: the folder is there, so the step
    // is done and the run succeeds.
    void existingFolderCountsAsMade()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = siteInStep(h, server);
        Harness::writeFile(at(h, "neu/x.htm"), "x");
        QDir().mkpath(server.root() + "/name/neu");
        c.searchChanges();
        c.runUpdate();
        QCOMPARE(c.log().protocol().filter("   make directory [FAILURE]").size(), 0);
        QCOMPARE(c.log().protocol().filter("   directory already exists [OK]").size(), 1);
        QVERIFY(c.log().errors().last().endsWith("   no errors found [OK]"));
        QVERIFY(h.view.asked.isEmpty());
        QCOMPARE(h.memo().last(), "Übertragung Abgeschlossen");
        QCOMPARE(Harness::readFile(server.root() + "/name/neu/x.htm"), QByteArray("x"));
        c.searchChanges();
        QVERIFY(c.model().filesToUpload.items.isEmpty());
        QVERIFY(c.model().foldersToCreate.items.isEmpty());
    }

    void repeatAfterErrors()
    {
        FtpTestServer server({"--refuse", "MKD=550 Nein"});
        Harness h;
        MainController& c = siteInStep(h, server);
        QDir().mkpath(at(h, "neu"));
        c.searchChanges();
        h.view.answers = {Message::Ok, Message::Yes, Message::Cancel, Message::No};
        c.runUpdate();
        QCOMPARE(h.view.transferLogShown, 1);
        QCOMPARE(c.log().protocol().filter("   make directory [FAILURE]").size(), 2);
        QCOMPARE(h.view.asked.size(), 4);
        QVERIFY(!c.model().enabled.update);
    }

    void droppedConnection()
    {
        // USER, PASS, TYPE?, OPTS, PWD, CWD ... then the server hangs up.
        FtpTestServer server({"--drop-after", "8"});
        Harness h;
        MainController& c = siteInStep(h, server);
        for (int i = 0; i < 5; ++i)
            Harness::writeFile(at(h, QString("n%1.htm").arg(i)), "n");
        c.searchChanges();
        h.view.answers = {Message::Cancel, Message::No};
        c.runUpdate();
        QCOMPARE(c.state().busy, 0);
        QVERIFY(c.model().enabled.search);
        const QStringList p = c.log().protocol();
        QVERIFY(p.filter("   read directory [FAILURE]").size() >= 4);
        QVERIFY(p[p.size() - 2].endsWith("   Webkiste disconnected"));
        QCOMPARE(h.memo().last(), "Fehler beim Übertragen der Daten!");
        QVERIFY(!c.log().errors().filter("that`s a bad thing man").isEmpty());
    }

    void transferLogWindow()
    {
        Harness h;
        MainController& c = h.start();
        c.log().add("   eins");
        QCOMPARE(c.log().counterText(), "<2>");
        c.showTransferLog();
        QCOMPARE(h.view.transferLogShown, 1);
        QCOMPARE(c.log().protocol().size(), 1);
        QCOMPARE(c.log().counterText(), "<1>");
        QVERIFY(c.log().errors().isEmpty());
        h.view.saveFiles = {h.temp.path() + "/log.txt"};
        QVERIFY(c.saveTransferLog());
        QCOMPARE(h.view.saveFilters, QStringList{"*.txt"});
        QVERIFY(QFile::exists(h.temp.path() + "/log.txt.txt"));
        QVERIFY(Harness::readFile(h.temp.path() + "/log.txt.txt").endsWith("   eins\r\n"));
        c.model().memo = {"x"};
        c.clearTransferLog();
        QCOMPARE(c.log().counterText(), "<0000>");
        QVERIFY(c.model().memo.isEmpty());
        c.log().add("   zwei");
        QCOMPARE(c.log().counterText(), "<1>");
        QVERIFY(c.log().protocol()[0].startsWith("<0> "));
    }

    // The log's "Speichern" when the chooser is cancelled or the file cannot be written.
    void transferLogNotSaved_data()
    {
        QTest::addColumn<QString>("chosen"); // below the temporary folder; empty: cancelled
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("cancelled") << QString() << QStringList();
        QTest::newRow("folder missing")
            << "fehlt/log"
            << QStringList{"Das Protokoll konnte nicht gespeichert werden (" + QString::fromLocal8Bit(std::strerror(ENOENT)) + ")."};
    }
    void transferLogNotSaved()
    {
        QFETCH(QString, chosen);
        QFETCH(QStringList, messages);
        Harness h;
        MainController& c = h.start();
        c.log().add("   eins");
        if (!chosen.isEmpty())
            h.view.saveFiles = {h.temp.path() + "/" + chosen};
        QVERIFY(!c.saveTransferLog());
        QCOMPARE(h.view.askedTexts(), messages);
        for (const Message::Box& box : h.view.asked) {
            QCOMPARE(box.caption, "Fehler!");
            QCOMPARE(box.icon, Message::Icon::Warning);
            QCOMPARE(box.buttons, int(Message::Ok));
        }
        QVERIFY(!QFile::exists(h.temp.path() + "/fehlt"));
    }

    void manyProtocolLines()
    {
        Harness h;
        MainController& c = h.start();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 100000; ++i)
            c.log().add("   upload file [OK]");
        QCOMPARE(c.log().protocol().size(), 100001);
        QCOMPARE(c.log().counterText(), "<100001>");
    }
};

QTEST_GUILESS_MAIN(TestFtp)
#include "tst_ftp.moc"
