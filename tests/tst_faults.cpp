// What the network, the server and the disk can throw at an update run or a backup: whatever
// fails, the run ends in order (lock released, failure logged, counted and reported), nothing
// local is lost, no registry is rewritten, nothing is written outside the backup folder, no
// wait outlasts its time-out, and the password appears nowhere.
#include "FtpSession.h"
#include "Harness.h"
#include "ParallelTransfers.h"
#include "TextFile.h"
#include "Trees.h"
#include "WholeUpload.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const QString kPassword = QStringLiteral("geheim");

bool mentionsPassword(const MainController& c, const ScriptedView& view)
{
    QStringList texts = const_cast<MainController&>(c).log().protocol() + const_cast<MainController&>(c).log().errors()
                        + const_cast<MainController&>(c).model().memo;
    texts << const_cast<MainController&>(c).model().statusText;
    for (const Message::Box& box : view.asked)
        texts << box.caption << box.text;
    for (const QString& t : texts)
        if (t.contains(kPassword))
            return true;
    return false;
}

// A client that does everything at once and remembers a cancel.
class InstantClient : public FtpClient
{
public:
    std::atomic<bool> cancelled{false};
    Status connectAndLogin(const QString&, const QString&, const QString&) override { cancelled = false; return Status::success(); }
    Status changeDirectory(const QString&) override { return cancelled ? Status::cancelled() : Status::success(); }
    Result<QStringList> detailedListing() override { return QStringList{}; }
    Result<QStringList> namesListing() override { return QStringList{}; }
    bool namesListingShowedHidden() const override { return true; }
    Status deleteFile(const QString&) override { return Status::success(); }
    Status removeDirectory(const QString&) override { return Status::success(); }
    Status makeDirectory(const QString&) override { return Status::success(); }
    Status rename(const QString&, const QString&) override { return Status::success(); }
    Result<qint64> fileSize(const QString&) override { return qint64(0); }
    Status upload(const QString&, const QString&) override { return Status::success(); }
    Status download(const QString&, const QString&, qint64) override { return Status::success(); }
    void quit() override {}
    void cancel() override { cancelled = true; }
};
} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private:
    // A site (tests/data/in-step-site) in step with the server's /name/ and registered; then one
    // change for every phase: a removed file (delete), a removed folder with server content
    // (walk, remove folder), a new folder (make folder) and a changed file (upload).
    static MainController& preparedRun(Harness& h, const FtpTestServer& server)
    {
        MainController& c = h.start();
        h.useProject(&server, "/name/");
        const QString s = h.site();
        copyTree("in-step-site", s);
        Harness::setTime(s + "/index.htm", 1577880000);
        copyTree("in-step-site", server.root() + "/name");
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        QFile::remove(s + "/weg.htm");
        QFile::setPermissions(s + "/ordner/zzz.rgs", QFile::ReadOwner | QFile::WriteOwner);
        QDir(s + "/ordner").removeRecursively();
        QDir().mkpath(s + "/neu");
        Harness::writeFile(s + "/index.htm", binaryContent(300000, 4), 1577880000 + 86400);
        c.searchChanges();
        h.view.asked.clear();
        return c;
    }

    // As preparedRun, with a page of a megabyte to upload: on a throttled server (the first
    // two seconds' worth go unthrottled) it takes seconds.
    static MainController& bigPageRun(Harness& h, const FtpTestServer& server)
    {
        MainController& c = preparedRun(h, server);
        Harness::writeFile(h.site() + "/index.htm", binaryContent(1000000, 5), 1577880000 + 2 * 86400);
        c.searchChanges();
        return c;
    }

    // A server folder /name/ with a file and a subfolder, and a project that backs it up into
    // the folder the view chooses.
    static MainController& backupProject(Harness& h, const FtpTestServer& server)
    {
        Harness::writeFile(server.root() + "/name/a.htm", binaryContent(50000, 1));
        Harness::writeFile(server.root() + "/name/sub/b.htm", "b");
        MainController& c = h.start();
        h.useProject(&server, "/name/");
        const QString chosen = h.temp.path() + "/sich";
        QDir().mkpath(chosen);
        h.view.folders = {chosen};
        return c;
    }

    // Runs `operation`, pressing "Abbrechen" once the protocol shows `text`; the milliseconds
    // it took.
    static qint64 cancelledOnce(Harness& h, MainController& c, const char* text, const std::function<void()>& operation)
    {
        h.view.onProcessEvents = [&c, text] {
            if (c.model().enabled.cancel && !c.log().protocol().filter(text).isEmpty())
                c.cancelRun();
        };
        QElapsedTimer timer;
        timer.start();
        operation();
        h.view.onProcessEvents = nullptr;
        return timer.elapsed();
    }

    // The registries claim nothing the server lacks, after any run: the search lists every
    // local file or folder the server does not hold as it is here, and every server file or
    // folder the site no longer holds (or one above it). (A temporary name of an upload cut
    // off is the next run's to settle.)
    static void recordFollowsTheServer(MainController& c, Harness& h, const FtpTestServer& server)
    {
        c.searchChanges();
        const MainWindowModel& m = c.model();
        const QString site = h.site();
        const auto local = treeOf(site);
        const auto served = treeOf(server.root() + "/name");
        const auto listed = [](const QStringList& items, const QString& path) {
            const qsizetype slash = path.lastIndexOf('/');
            return items.contains(path.left(slash + 1) + "<>" + path.mid(slash + 1));
        };
        for (auto entry = local.cbegin(); entry != local.cend(); ++entry) {
            if (served.value(entry.key()) == entry.value())
                continue;
            const bool found = entry.value() == "<dir>" ? listed(m.foldersToCreate.items, site + entry.key())
                                                        : listed(m.filesToUpload.items, site + entry.key());
            QVERIFY2(found, qPrintable("not listed to send: " + entry.key()));
        }
        for (auto entry = served.cbegin(); entry != served.cend(); ++entry) {
            if (local.contains(entry.key()) || entry.key().contains(WholeUpload::temporaryName(QString())))
                continue;
            bool found = listed(m.filesToDelete.items, "/name" + entry.key());
            for (QString folder = entry.key(); !found && folder.contains('/'); folder = folder.section('/', 0, -2))
                found = listed(m.foldersToRemove.items, "/name" + folder);
            QVERIFY2(found, qPrintable("not listed to remove: " + entry.key()));
        }
    }

private slots:
    void updateRun_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("expectedLine");
        QTest::addColumn<QString>("expectedReason");
        QTest::newRow("connect: login refused") << QStringList{"--refuse", "PASS=530 Login incorrect."}
                                                << "   Webkiste not connected [FAILURE]" << " please check FTP login data";
        QTest::newRow("connect: 421 and hang up") << QStringList{"--hangup-421", "USER"}
                                                  << "   Webkiste not connected [FAILURE]" << " please check FTP login data";
        QTest::newRow("directory check: CWD refused") << QStringList{"--refuse", "CWD=550 No such directory."}
                                                      << "   directory dos not exist [FAILURE]   make sure you have a / in front and at the end !"
                                                      << " please check FTP server path";
        QTest::newRow("walk: listing refused") << QStringList{"--refuse", "LIST=451 Local error."}
                                               << "   read directory [FAILURE]" << " cannot read directory listing";
        QTest::newRow("walk: listing refused 550") << QStringList{"--refuse", "LIST=550 Permission denied."}
                                                   << "   read directory [FAILURE]" << " cannot read directory listing:  550";
        QTest::newRow("walk: listing refused 450") << QStringList{"--refuse", "LIST=450 Try later."}
                                                   << "   read directory [FAILURE]" << " cannot read directory listing:  450";
        QTest::newRow("walk: names listing refused 550") << QStringList{"--refuse", "NLST=550 Permission denied."}
                                                         << "   read directory [FAILURE]"
                                                         << " cannot read directory listing:  550";
        QTest::newRow("walk: listing stalls") << QStringList{"--stall", "LIST"} << "   read directory [FAILURE]"
                                              << " cannot read directory listing";
        QTest::newRow("delete refused") << QStringList{"--refuse", "DELE=550 Permission denied."}
                                        << "   delete file [FAILURE]" << " file dos not exist or with different name";
        QTest::newRow("remove folder refused") << QStringList{"--refuse", "RMD=550 Permission denied."}
                                               << "   read directory [FAILURE]" << " dir dos not exist or with different name";
        QTest::newRow("make folder refused") << QStringList{"--refuse", "MKD=550 Permission denied."}
                                             << "   make directory [FAILURE]" << " dir may already exists";
        QTest::newRow("upload refused") << QStringList{"--refuse", "STOR=553 Not allowed."} << "   read directory [FAILURE]"
                                        << " failure during connection, that`s a bad thing man";
        QTest::newRow("upload stalls") << QStringList{"--stall", "STOR"} << "   read directory [FAILURE]"
                                       << " failure during connection, that`s a bad thing man";
        QTest::newRow("upload: data connection closed half-way") << QStringList{"--close-data", "STOR"}
                                                                 << "   read directory [FAILURE]"
                                                                 << " failure during connection, that`s a bad thing man";
        QTest::newRow("no data connection") << QStringList{"--no-data"} << "   read directory [FAILURE]"
                                            << " cannot read directory listing";
        QTest::newRow("connection lost mid-run") << QStringList{"--drop-after", "14"} << "   read directory [FAILURE]" << QString();
        QTest::newRow("upload: 226 without storing") << QStringList{"--store-nothing"} << "   read directory [FAILURE]"
                                                     << " Nicht bestätigt: der Server nennt keine Größe der Datei (550";
        QTest::newRow("upload: size refused, file not listed") << QStringList{"--store-nothing", "--refuse", "SIZE=502 Not implemented."}
                                                               << "   read directory [FAILURE]"
                                                               << " Nicht bestätigt: der Server nennt keine Größe der Datei (502";
        QTest::newRow("upload: rename refused") << QStringList{"--refuse", "RNFR=550 Not allowed."}
                                                << "   read directory [FAILURE]"
                                                << " failure during connection, that`s a bad thing man";
        QTest::newRow("upload: rename not answered") << QStringList{"--lose-reply", "RNTO"} << "   read directory [FAILURE]"
                                                     << QString();
    }
    void updateRun()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, expectedLine);
        QFETCH(QString, expectedReason);
        FtpTestServer server(faults);
        QVERIFY(server.isRunning());
        Harness h;
        MainController& c = preparedRun(h, server);
        QVERIFY(c.hasChangesToSend());
        const auto localBefore = treeOf(h.site());
        const QByteArray oldPage = Harness::readFile(server.root() + "/name/index.htm");
        const QByteArray newPage = Harness::readFile(h.site() + "/index.htm");
        h.view.answers = {Message::Cancel, Message::Cancel, Message::No};
        QElapsedTimer timer;
        timer.start();
        c.runUpdate();
        QVERIFY2(timer.elapsed() < 60000, "a wait outlasted its time-out");
        // (a) ended in order
        QCOMPARE(c.state().busy, 0);
        QVERIFY(c.model().enabled.search);
        QVERIFY(!c.log().protocol().filter(expectedLine).isEmpty());
        if (!expectedReason.isEmpty())
            QVERIFY2(!c.log().errors().filter(expectedReason).isEmpty(), qPrintable(c.log().errors().join('\n')));
        QVERIFY(!h.view.asked.isEmpty());
        QVERIFY(h.view.asked.first().caption == "FTP-Fehler!"
                || h.view.asked.first().caption == "Verbindung zum Server konnte nicht hergestellt werden!"
                || h.view.asked.first().caption == "Verzeichnisprüfung fehlgeschlagen!");
        // (b) nothing lost, and the registries record what the server confirmed: the next
        // search finds what is still to do; the page on the server is the old one or the new
        // one, never a part
        const QByteArray served = Harness::readFile(server.root() + "/name/index.htm");
        QVERIFY(served == oldPage || served == newPage);
        QCOMPARE(treeOf(h.site()), localBefore);
        recordFollowsTheServer(c, h, server);
        QVERIFY(c.hasChangesToSend());
        // (d) the password nowhere
        QVERIFY(!mentionsPassword(c, h.view));
    }

    void backup_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("expectedLine");
        QTest::addColumn<QString>("expectedReason");
        QTest::newRow("connect: login refused") << QStringList{"--refuse", "PASS=530 Login incorrect."}
                                                << "   Webkiste not connected [FAILURE]" << " please check FTP login data";
        QTest::newRow("walk: listing refused") << QStringList{"--refuse", "LIST=451 Local error."}
                                               << "   read directory [FAILURE]" << " cannot read directory listing:  451";
        QTest::newRow("walk: listing refused 550") << QStringList{"--refuse", "LIST=550 Permission denied."}
                                                   << "   read directory [FAILURE]" << " cannot read directory listing:  550";
        QTest::newRow("walk: names listing refused 450") << QStringList{"--refuse", "NLST=450 No files."}
                                                         << "   read directory [FAILURE]"
                                                         << " cannot read directory listing:  450";
        QTest::newRow("walk: connection lost at the listing") << QStringList{"--lose-reply", "LIST"}
                                                              << "   read directory [FAILURE]"
                                                              << " cannot read directory listing:  ";
        // What a server sends cannot keep the walk going or fill the memory.
        QTest::newRow("walk: endless listing") << QStringList{"--endless", "LIST"} << "   read directory [FAILURE]"
                                               << " cannot read directory listing:  Verzeichnisliste größer als 64 MB";
        QTest::newRow("walk: endless names listing") << QStringList{"--endless", "NLST"} << "   read directory [FAILURE]"
                                                     << " cannot read directory listing:  Verzeichnisliste größer als 64 MB";
        QTest::newRow("walk: dripping listing") << QStringList{"--drip", "LIST"} << "   read directory [FAILURE]"
                                                << " cannot read directory listing:  Verzeichnisliste kommt zu langsam";
        QTest::newRow("walk: endless depth") << QStringList{"--endless-depth"} << "   read directory [FAILURE]"
                                             << " folders nested deeper than 100 levels, walk stopped:  /name/sub/sub/";
        QTest::newRow("download refused") << QStringList{"--refuse", "RETR=550 Not allowed."} << "   download file [FAILURE]"
                                          << " file or lokal directory dos not exist or with different name:  550";
        QTest::newRow("download stalls") << QStringList{"--stall", "RETR"} << "   download file [FAILURE]" << QString();
        QTest::newRow("download: data connection closed half-way") << QStringList{"--close-data", "RETR"}
                                                                   << "   download file [FAILURE]" << QString();
        // libcurl stops at the size SIZE announced (the server then says 426); without SIZE,
        // the listing's size bounds the download.
        QTest::newRow("download longer than SIZE") << QStringList{"--endless", "RETR"} << "   download file [FAILURE]"
                                                   << "with different name:  426";
        QTest::newRow("download longer than listed") << QStringList{"--endless", "RETR", "--refuse", "SIZE=502 Command not implemented."}
                                                     << "   download file [FAILURE]"
                                                     << "mehr Daten, als er für die Datei angekündigt hat";
    }
    void backup()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, expectedLine);
        QFETCH(QString, expectedReason);
        FtpTestServer server(faults);
        Harness h;
        MainController& c = backupProject(h, server);
        const QString chosen = h.view.folders.first().value();
        h.view.answers = {Message::Cancel};
        QElapsedTimer timer;
        timer.start();
        c.downloadBackup();
        QVERIFY(timer.elapsed() < 60000);
        QCOMPARE(c.state().busy, 0);
        QVERIFY(c.model().enabled.search);
        QVERIFY(!c.log().protocol().filter(expectedLine).isEmpty());
        if (!expectedReason.isEmpty())
            QVERIFY2(!c.log().errors().filter(expectedReason).isEmpty(), qPrintable(c.log().errors().join('\n')));
        if (!expectedLine.contains("not connected"))
            QCOMPARE(c.model().statusText, "Fehler beim Übertragen der Daten!");
        // No partial file under a target's name; nothing beside the backup folder.
        const auto written = treeOf(chosen);
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            QVERIFY2(it.key().startsWith("/[Neu1]FTPBackupI"), qPrintable(it.key()));
            QVERIFY(!it.key().endsWith(".webkiste-teil"));
            if (it.key().endsWith("a.htm"))
                QCOMPARE(it.value(), binaryContent(50000, 1));
        }
        QVERIFY(!mentionsPassword(c, h.view));
    }

    // CR or LF in the login data or a name would let the rest be read as a command of its own:
    // nothing holding them is sent, whatever is stored.
    void lineBreaksAreNeverSent()
    {
        FtpTestServer server;
        Harness::writeFile(server.root() + "/injected.txt", "x");
        CurlFtpClient ftp(CurlFtpClient::Timeouts{2, 5});
        QVERIFY(!ftp.connectAndLogin(server.address(), "webkiste", "geheim\r\nDELE injected.txt"));
        QVERIFY(!ftp.connectAndLogin(server.address(), "webkiste\r\nDELE injected.txt", "geheim"));
        QVERIFY(ftp.connectAndLogin(server.address(), "webkiste", "geheim"));
        QVERIFY(!ftp.deleteFile("x\r\nDELE injected.txt"));
        QVERIFY(!ftp.makeDirectory("x\nDELE injected.txt"));
        QVERIFY(!ftp.changeDirectory("/\r\nDELE injected.txt"));
        QVERIFY(QFile::exists(server.root() + "/injected.txt"));
    }

    void hostileAndLargeListings()
    {
        // Names with blanks, umlauts, bytes that are no UTF-8, 260 characters, and 100,000 entries.
        QTemporaryDir scratch;
        QByteArray names = "mit blank.htm\n\xc3\xa4rger.htm\n\xe4\xff.htm\n" + QByteArray(256, 'l') + ".htm\n../x.htm\na\\b.htm\n";
        for (int i = 0; i < 100000; ++i)
            names += "datei" + QByteArray::number(i) + ".htm\n";
        Harness::writeFile(scratch.path() + "/names", names);
        FtpTestServer server({"--listing", "/name=" + scratch.path() + "/names"});
        QDir().mkpath(server.root() + "/name");
        Harness h;
        MainController& c = h.start();
        h.useProject(&server, "/name/");
        c.state().busy = 1;
        c.applyLock();
        FtpSession session = c.operation<FtpSession>();
        QVERIFY(session.ConnectAndVerify(FtpSession::Wording::UpdateRun));
        QList<ChangeItem> folders = Harness::items({"<>/name/"}), found;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(session.ExpandServerFolders("walk", folders, found).result, FtpSession::WalkResult::Complete);
        QVERIFY(timer.elapsed() < 30000);
        const QStringList files = ChangeItem::texts(found);
        QCOMPARE(files.size(), 100004);
        QVERIFY(files.contains("/name/<>mit blank.htm"));
        QVERIFY(files.contains("/name/<>ärger.htm"));
        QVERIFY(files.contains("/name/<>" + QString(256, 'l') + ".htm"));
        QVERIFY(files.filter("x.htm").isEmpty());
        QVERIFY(files.filter("\\").isEmpty());
        h.ftp.quit();
    }

    // A server slow to list keeps the window alive: its events are processed while the client
    // waits, as during transfers.
    void slowListingKeepsWindowResponsive()
    {
        FtpTestServer server({"--stall", "LIST"});
        QDir().mkpath(server.root() + "/name");
        Harness h;
        MainController& c = h.start();
        h.useProject(&server, "/name/");
        FtpSession session = c.operation<FtpSession>();
        QVERIFY(session.ConnectAndVerify(FtpSession::Wording::UpdateRun));
        QList<ChangeItem> folders = Harness::items({"<>/name/"}), files;
        QElapsedTimer longestGap;
        qint64 gap = 0;
        int events = 0;
        h.view.onProcessEvents = [&] {
            if (longestGap.isValid())
                gap = std::max(gap, longestGap.elapsed());
            longestGap.restart();
            ++events;
        };
        QCOMPARE(session.ExpandServerFolders("walk", folders, files).result, FtpSession::WalkResult::ListingFailed);
        // The stall lasts the reply time-out (5 s); events every 40 ms or so.
        QVERIFY2(events > 40, qPrintable(QString::number(events)));
        QVERIFY2(gap < 500, qPrintable(QString::number(gap)));
        h.ftp.quit();
    }

    // "Abbrechen" during a transfer: it stops at once, what arrived before is recorded, no error box, the
    // lock is released, and the next search finds what is still to do.
    void cancelUpdateRun_data()
    {
        QTest::addColumn<int>("moreUploads");
        QTest::newRow("one upload") << 0;
        QTest::newRow("thirteen uploads on four connections") << 12;
    }
    void cancelUpdateRun()
    {
        QFETCH(int, moreUploads);
        FtpTestServer server({"--stall", "STOR"});
        Harness h;
        MainController& c = preparedRun(h, server);
        for (int i = 0; i < moreUploads; ++i)
            Harness::writeFile(h.site() + QString("/neu/datei%1.htm").arg(i), binaryContent(2000, i));
        c.searchChanges();
        const QStringList toUpload = c.model().filesToUpload.items;
        QCOMPARE(toUpload.size(), 1 + moreUploads);
        const qint64 elapsed = cancelledOnce(h, c, "try to upload file", [&c] { c.runUpdate(); });
        QVERIFY2(elapsed < 4000, "the stalled upload was waited for"); // the stall lasts 5 s
        QVERIFY2(h.view.asked.isEmpty(), qPrintable(h.view.askedTexts().join('|')));
        QVERIFY(!c.log().protocol().filter("   run cancelled by user").isEmpty());
        // A cancel is no error: no transfer is said to have failed, and none is counted.
        QVERIFY2(c.log().protocol().filter("[FAILURE]").isEmpty(), qPrintable(c.log().protocol().join('\n')));
        QVERIFY2(h.memo().filter(QRegularExpression(", 0 Fehler$")).size() == 1, qPrintable(h.memo().join('\n')));
        QCOMPARE(c.model().statusText, "Vom Benutzer abgebrochen.");
        QVERIFY(h.memo().contains("Vom Benutzer abgebrochen. Was schon übertragen ist, bleibt auf dem Server; die nächste "
                                  "Suche zeigt, was noch zu tun ist."));
        QCOMPARE(c.state().busy, 0);
        QVERIFY(!c.model().enabled.cancel);
        QVERIFY(c.model().enabled.search);
        recordFollowsTheServer(c, h, server);
        QVERIFY(c.hasChangesToSend());
        QCOMPARE(c.model().filesToUpload.items, toUpload);
    }

    // "Abbrechen" while the run's own connection deletes stops the uploads that went on beside
    // (behind a slow line, into a folder the deletions leave alone): a large one still under
    // way is not waited for and its old page stays; the protocol names the pages that reached
    // the server before, and what arrived is recorded.
    void cancelWhileUploadsGoBeside()
    {
        QTemporaryDir scratch;
        const QString received = scratch.path() + "/commands";
        FtpTestServer server({"--reply-delay", "0.03", "--throttle", "300000", "--log-commands", received});
        Harness h;
        MainController& c = h.start();
        h.useProject(&server, "/name/");
        const QStringList pages{"gross.htm", "s0.htm", "s1.htm", "s2.htm", "s3.htm", "s4.htm", "s5.htm"};
        for (const QString& page : pages)
            Harness::writeFile(h.site() + "/seiten/" + page, "alt", 1577880000);
        for (int i = 0; i < 24; ++i)
            Harness::writeFile(h.site() + QString("/archiv/a%1.htm").arg(i), "a", 1577880000);
        const QMap<QString, QByteArray> before = treeOf(h.site());
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (it.value() != "<dir>")
                Harness::writeFile(server.root() + "/name" + it.key(), it.value());
        }
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        // The large page goes first and takes seconds; the small ones arrive meanwhile.
        Harness::writeFile(h.site() + "/seiten/gross.htm", binaryContent(3000000, 7), 1577880000 + 86400);
        for (const QString& page : pages.mid(1))
            Harness::writeFile(h.site() + "/seiten/" + page, "neue Fassung", 1577880000 + 86400);
        for (int i = 0; i < 24; ++i)
            QVERIFY(QFile::remove(h.site() + QString("/archiv/a%1.htm").arg(i)));
        c.searchChanges();
        h.view.asked.clear();
        h.view.answers = {Message::No}; // a failed run is not started again
        // Cancelled once pages beside have arrived (their replies heard) and the deletions still
        // go on.
        QElapsedTimer sinceArrived, sinceCancel;
        h.view.onProcessEvents = [&] {
            if (!sinceArrived.isValid() && Harness::readFile(received).count("RNTO ") >= 2)
                sinceArrived.start();
            if (c.model().enabled.cancel && !sinceCancel.isValid() && sinceArrived.isValid()
                && sinceArrived.elapsed() > 500 && c.log().protocol().filter("delete file [OK]").size() < 24) {
                c.cancelRun();
                sinceCancel.start();
            }
        };
        c.runUpdate();
        h.view.onProcessEvents = nullptr;
        QVERIFY(sinceCancel.isValid());
        // The large page would take 8 s more.
        QVERIFY2(sinceCancel.elapsed() < 3000, qPrintable(QString::number(sinceCancel.elapsed())));
        QCOMPARE(c.model().statusText, "Vom Benutzer abgebrochen.");
        const QStringList protocol = c.log().protocol();
        QVERIFY2(protocol.filter("[FAILURE]").isEmpty(), qPrintable(protocol.join('\n')));
        QCOMPARE(Harness::readFile(server.root() + "/name/seiten/gross.htm"), "alt");
        // What the protocol names as sent is on the server. (One cut off between its rename and
        // the reply may be there unnamed, as any step a cancel cuts off there.)
        int reported = 0;
        QStringList sentPages;
        for (const QString& page : pages.mid(1)) {
            const bool isNew = Harness::readFile(server.root() + "/name/seiten/" + page) == "neue Fassung";
            const qsizetype tried = protocol.indexOf(QRegularExpression(".*   try to upload file ---> .*/seiten/" + QRegularExpression::escape(page)));
            const bool sent = tried >= 0 && protocol.value(tried + 1).endsWith("   upload file [OK]");
            QVERIFY2(isNew || !sent, qPrintable(page));
            reported += sent;
            if (sent)
                sentPages.append(h.site() + "/seiten/<>" + page);
        }
        QVERIFY2(reported >= 1, qPrintable(protocol.join('\n')));
        // What arrived is recorded and not sent again; the rest is.
        recordFollowsTheServer(c, h, server);
        for (const QString& page : std::as_const(sentPages))
            QVERIFY2(!c.model().filesToUpload.items.contains(page), qPrintable(page));
        QVERIFY(c.model().filesToUpload.items.contains(h.site() + "/seiten/<>gross.htm"));
    }

    // A visitor reading the page while its new version goes up gets the old page or the new one,
    // never a part; a server that will not rename onto an existing name shows none for a moment.
    void visitorNeverSeesHalfAPage_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<bool>("mayBeMissing");
        QTest::newRow("rename over the old page") << QStringList{} << false;
        QTest::newRow("server renames onto no existing name") << QStringList{"--no-rename-over"} << true;
    }
    void visitorNeverSeesHalfAPage()
    {
        QFETCH(QStringList, faults);
        QFETCH(bool, mayBeMissing);
        FtpTestServer server(faults + QStringList{"--throttle", "300000"});
        Harness h;
        MainController& c = bigPageRun(h, server);
        const QString page = server.root() + "/name/index.htm";
        const QByteArray oldPage = Harness::readFile(page);
        const QByteArray newPage = Harness::readFile(h.site() + "/index.htm");
        std::atomic<bool> running{true};
        int reads = 0, broken = 0, missing = 0;
        std::thread visitor([&] {
            while (running) {
                QFile file(page);
                if (!file.open(QIODevice::ReadOnly)) {
                    ++missing;
                } else {
                    const QByteArray got = file.readAll();
                    broken += got != oldPage && got != newPage;
                }
                ++reads;
            }
        });
        c.runUpdate();
        running = false;
        visitor.join();
        QVERIFY(reads > 10);
        QCOMPARE(broken, 0);
        if (!mayBeMissing)
            QCOMPARE(missing, 0);
        QCOMPARE(c.model().statusText, "Übertragung Abgeschlossen");
        QCOMPARE(Harness::readFile(page), newPage);
        QVERIFY(QDir(server.root() + "/name").entryList({"~webkiste*"}, QDir::Files).isEmpty());
    }

    // "Abbrechen" in the middle of an upload leaves the old page whole.
    void cancelMidUploadLeavesOldPage()
    {
        FtpTestServer server({"--throttle", "300000"});
        Harness h;
        MainController& c = bigPageRun(h, server);
        const QString page = server.root() + "/name/index.htm";
        const QByteArray oldPage = Harness::readFile(page);
        const QString temporary = server.root() + "/name/~webkiste neu~index.htm";
        h.view.onProcessEvents = [&c, temporary] {
            if (c.model().enabled.cancel && QFileInfo(temporary).size() > 50000)
                c.cancelRun();
        };
        c.runUpdate();
        h.view.onProcessEvents = nullptr;
        QVERIFY2(c.model().statusText.startsWith("Vom Benutzer abgebrochen."), qPrintable(c.model().statusText));
        QCOMPARE(Harness::readFile(page), oldPage);
        // The next run sends the page again, over what the cancel left.
        c.searchChanges();
        c.runUpdate();
        QCOMPARE(Harness::readFile(page), Harness::readFile(h.site() + "/index.htm"));
        QVERIFY(!QFile::exists(temporary));
    }

    // A cancel pressed before the uploads opens no further connection.
    void cancelBeforeTransfersOpensNoConnection()
    {
        QTemporaryDir scratch;
        const QString received = scratch.path() + "/commands";
        FtpTestServer server({"--log-commands", received});
        Harness h;
        MainController& c = preparedRun(h, server);
        QFile::remove(received);
        cancelledOnce(h, c, "try to delete file", [&c] { c.runUpdate(); });
        QVERIFY(!c.log().protocol().filter("   run cancelled by user").isEmpty());
        const QStringList sent = QString::fromUtf8(Harness::readFile(received)).split('\n');
        QCOMPARE(sent.filter(QRegularExpression("^USER ")).size(), 1);
        QVERIFY(sent.filter(QRegularExpression("^STOR ")).isEmpty());
    }

    // The transfers' connections are cancelled on their own threads: a cancel is not lost to a
    // login that is still going on (here with a server that never greets).
    void cancelReachesConnectionsStillLoggingIn()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        QVERIFY(::listen(listener, 16) == 0); // connections complete, nobody greets
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        QElapsedTimer timer;
        timer.start();
        {
            std::vector<ParallelTransfers::Job> jobs(4, {"/", "a.htm", "/nonexistent", -1});
            ParallelTransfers transfers(ParallelTransfers::Direction::Upload, &Harness::newFtpClient,
                                        {QString("127.0.0.1:%1").arg(ntohs(address.sin_port)), "u", "p"}, 4, jobs);
            QThread::msleep(200);
            transfers.cancel();
            QVERIFY(!transfers.resultOf(0, [] {}));
        }
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed()))); // the greeting waits 5 s
        ::close(listener);
    }

    // Waiting for the connections to say goodbye serves the window.
    void waitingForTheEndServesTheWindow()
    {
        FtpTestServer server({"--silent", "QUIT"});
        QTemporaryDir local;
        Harness::writeFile(local.path() + "/a.htm", "a");
        std::vector<ParallelTransfers::Job> jobs;
        for (int i = 0; i < 4; ++i)
            jobs.push_back({"/", QString("a%1.htm").arg(i), local.path() + "/a.htm", -1});
        ParallelTransfers transfers(ParallelTransfers::Direction::Upload, &Harness::newFtpClient,
                                    {server.address(), "webkiste", "geheim"}, 4, jobs);
        for (std::size_t i = 0; i < jobs.size(); ++i)
            QVERIFY(transfers.resultOf(i, [] {}));
        QElapsedTimer sinceLast;
        sinceLast.start();
        qint64 longestGap = 0;
        int calls = 0;
        transfers.waitForEnd([&] {
            longestGap = std::max(longestGap, sinceLast.restart());
            ++calls;
        });
        QVERIFY(calls > 10); // QUIT goes unanswered until the reply time-out
        QVERIFY2(longestGap < 200, qPrintable(QString::number(longestGap)));
    }

    // Transfers with an open queue that end without close() (an early return) give the lent
    // client back usable: it was only waiting for a job.
    void openQueueGivesTheLentClientBack()
    {
        InstantClient lent;
        {
            ParallelTransfers transfers(ParallelTransfers::Direction::Download,
                                        [] { return std::make_unique<InstantClient>(); }, {"127.0.0.1:1", "u", "p"}, 1,
                                        {}, &lent, ParallelTransfers::Queue::Open);
            ParallelTransfers::Job job;
            job.task = [](FtpClient& ftp) { return ftp.changeDirectory("/"); };
            QVERIFY(transfers.resultOf(transfers.add(job), [] {}));
        }
        QVERIFY(!lent.cancelled);
        QVERIFY(lent.changeDirectory("/"));
    }

    // Transfers that start later take no job before release() and leave the lent client alone
    // before lend(): a cancel meanwhile does not reach it, and its callbacks stay its own. The
    // guess of a job's time lets a second connection log in for the held jobs at once.
    void laterStartLeavesTheLentClientAlone()
    {
        InstantClient lent;
        bool ownWait = false;
        lent.onWait = [&ownWait] { ownWait = true; };
        std::vector<ParallelTransfers::Job> jobs(3, {"/", "a.htm", "/nonexistent", -1});
        {
            ParallelTransfers::Login login{"127.0.0.1:1", "u", "p", 1};
            login.jobGuessNs = 1000000000; // a second: more than the login
            ParallelTransfers transfers(ParallelTransfers::Direction::Upload,
                                        [] { return std::make_unique<InstantClient>(); }, login, 2, jobs, &lent,
                                        ParallelTransfers::Queue::Open, ParallelTransfers::Start::Later);
            QThread::msleep(50);
            QCOMPARE(transfers.jobsDone(), std::size_t(0));
            QCOMPARE(transfers.connectionsOpened(), std::size_t(2));
            transfers.release();
            QVERIFY(transfers.resultOf(2, [] {}));
            transfers.cancel();
        }
        QVERIFY(!lent.cancelled);
        QVERIFY(lent.onWait);
        lent.onWait();
        QVERIFY(ownWait);
    }

    // Transfers that start later and are given up with no job (the run's walk failed, or all
    // its uploads had to wait for its own connection) end at once: no connection waits on for a
    // release that will not come, and the lent client is not cancelled for it.
    void laterStartGivenUpWithoutJobs_data()
    {
        QTest::addColumn<qint64>("loginMs");
        QTest::addColumn<bool>("lent"); // lend() without release()
        QTest::newRow("login time unknown") << qint64(-1) << false;
        QTest::newRow("lent, never released") << qint64(1) << true;
    }
    void laterStartGivenUpWithoutJobs()
    {
        QFETCH(qint64, loginMs);
        QFETCH(bool, lent);
        // On the heap and on a thread of its own: a destructor that hangs fails the test
        // instead of holding it.
        auto* client = new InstantClient;
        auto* transfers = new ParallelTransfers(ParallelTransfers::Direction::Upload,
                                                [] { return std::make_unique<InstantClient>(); },
                                                {"127.0.0.1:1", "u", "p", loginMs}, 3, {}, client,
                                                ParallelTransfers::Queue::Open, ParallelTransfers::Start::Later);
        QThread::msleep(50); // the connections log in and wait
        if (lent)
            transfers->lend();
        auto ended = std::make_shared<std::atomic<bool>>(false);
        std::thread([transfers, ended] {
            delete transfers;
            *ended = true;
        }).detach();
        QTRY_VERIFY_WITH_TIMEOUT(ended->load(), 5000);
        QVERIFY(!client->cancelled);
        delete client;
    }

    // A cancel stops the backup where it is, in the walk as in the downloads.
    void cancelBackup_data()
    {
        QTest::addColumn<QString>("stalled");
        QTest::addColumn<QString>("cancelAt");
        QTest::addColumn<int>("downloads"); // begun
        QTest::newRow("download") << "RETR" << "try to download file" << 1;
        QTest::newRow("listing") << "LIST" << "try to read directory" << 0;
    }
    void cancelBackup()
    {
        QFETCH(QString, stalled);
        QFETCH(QString, cancelAt);
        QFETCH(int, downloads);
        FtpTestServer server({"--stall", stalled});
        Harness h;
        MainController& c = backupProject(h, server);
        const QString chosen = h.view.folders.first().value();
        bool saved = true;
        const qint64 elapsed = cancelledOnce(h, c, qPrintable(cancelAt), [&] { saved = c.downloadBackup(); });
        QVERIFY(!saved);
        QVERIFY(elapsed < 4000);
        QVERIFY2(h.view.asked.isEmpty(), qPrintable(h.view.askedTexts().join('|')));
        QVERIFY(!c.log().protocol().filter("   run cancelled by user").isEmpty());
        QCOMPARE(c.log().protocol().filter("try to download file").size(), downloads);
        QVERIFY2(c.log().protocol().filter("[FAILURE]").isEmpty(), qPrintable(c.log().protocol().join('\n')));
        QCOMPARE(c.model().statusText, "Vom Benutzer abgebrochen.");
        QCOMPARE(c.state().busy, 0);
        const auto written = treeOf(chosen);
        for (auto it = written.cbegin(); it != written.cend(); ++it)
            QVERIFY2(it.value() == "<dir>", qPrintable(it.key())); // no file, partial or whole
    }

    // A cancel that lands while the backup's walk enters a folder is a cancel, not a folder that
    // failed: no "[FAILURE]" line, no error counted.
    void cancelWhileTheWalkEntersAFolder()
    {
        FtpTestServer server({"--reply-delay", "0.4"});
        Harness h;
        MainController& c = backupProject(h, server);
        bool saved = true;
        cancelledOnce(h, c, "try to read directory ---> /name/sub", [&] { saved = c.downloadBackup(); });
        QVERIFY(!saved);
        QCOMPARE(c.model().statusText, "Vom Benutzer abgebrochen.");
        QVERIFY2(c.log().protocol().filter("[FAILURE]").isEmpty(), qPrintable(c.log().protocol().join('\n')));
        QVERIFY2(h.memo().filter(QRegularExpression(", 0 Fehler$")).size() == 1, qPrintable(h.memo().join('\n')));
    }

    // A cancel that lands while the walk takes a folder's listing in (not while it waits for
    // one) stops the listings handed out already: the backup ends at once, not after them.
    void cancelWhileTheWalkTakesAListing()
    {
        QTemporaryDir scratch;
        QStringList rootNames, bigNames;
        for (int k = 0; k < 120; ++k)
            rootNames << QString("d%1").arg(k, 3, 10, QLatin1Char('0'));
        for (int k = 0; k < 50000; ++k)
            bigNames << QString("f%1.htm").arg(k, 5, 10, QLatin1Char('0'));
        Harness::writeFile(scratch.path() + "/root", rootNames.join('\n').toUtf8());
        Harness::writeFile(scratch.path() + "/big", bigNames.join('\n').toUtf8());
        FtpTestServer server({"--reply-delay", "0.05", "--listing", "/name=" + scratch.path() + "/root", "--listing",
                              "/name/d000=" + scratch.path() + "/big"});
        for (const QString& name : rootNames)
            QVERIFY(QDir().mkpath(server.root() + "/name/" + name));
        Harness h;
        MainController& c = h.start();
        h.useProject(&server, "/name/");
        h.view.folders = {h.temp.path()};
        QElapsedTimer sinceCancel;
        h.view.onProcessEvents = [&] {
            if (!sinceCancel.isValid() && c.model().enabled.cancel
                && c.log().protocol().filter("   read directory [OK]").size() >= 2) {
                sinceCancel.start();
                c.cancelRun();
            }
        };
        QVERIFY(!c.downloadBackup());
        h.view.onProcessEvents = nullptr;
        QVERIFY(sinceCancel.isValid());
        QCOMPARE(c.model().statusText, "Vom Benutzer abgebrochen.");
        QVERIFY2(sinceCancel.elapsed() < 1500, qPrintable(QString::number(sinceCancel.elapsed())));
    }

    // A server that never answers DELE, MKD or RMD keeps the window alive until the time-out.
    void silentServerKeepsWindowResponsive_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("DELE") << "DELE";
        QTest::newRow("MKD") << "MKD";
        QTest::newRow("RMD") << "RMD";
    }
    void silentServerKeepsWindowResponsive()
    {
        QFETCH(QString, command);
        FtpTestServer server({"--silent", command});
        QDir().mkpath(server.root() + "/in/ordner");
        Harness::writeFile(server.root() + "/in/a.htm", "a");
        CurlFtpClient ftp(CurlFtpClient::Timeouts{2, 3});
        int waits = 0;
        ftp.onWait = [&waits] { ++waits; };
        QVERIFY(ftp.connectAndLogin(server.address(), "webkiste", "geheim"));
        QVERIFY(ftp.changeDirectory("/in"));
        waits = 0;
        const Status s = command == "DELE" ? ftp.deleteFile("a.htm")
                         : command == "MKD" ? ftp.makeDirectory("neu")
                                            : ftp.removeDirectory("ordner");
        QVERIFY(!s);
        QVERIFY2(waits > 50, qPrintable(QString::number(waits)));
        // Answered, each acts on the name in the folder entered.
        QVERIFY(ftp.connectAndLogin(server.address(), "webkiste", "geheim"));
        QVERIFY(ftp.changeDirectory("/in"));
        if (command != "MKD") {
            QVERIFY(ftp.makeDirectory("neu"));
            QVERIFY(QFileInfo(server.root() + "/in/neu").isDir());
        }
        if (command != "DELE") {
            QVERIFY(ftp.deleteFile("a.htm"));
            QVERIFY(!QFile::exists(server.root() + "/in/a.htm"));
        }
        if (command != "RMD") {
            QVERIFY(ftp.removeDirectory("ordner"));
            QVERIFY(!QFileInfo::exists(server.root() + "/in/ordner"));
        }
    }

    // While files move: files done, speed and time left beside the phase caption, and the big
    // bar filled by bytes.
    void transferProgress_data()
    {
        QTest::addColumn<int>("filesDone");
        QTest::addColumn<int>("files");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("totalBytes");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("position");
        QTest::newRow("megabytes") << 3 << 12 << qint64(3 << 20) << qint64(12 << 20) << qint64(2000)
                                   << "  3 von 12 Dateien · 1,5 MB/s · noch 6 s" << 50 + 300;
        QTest::newRow("kilobytes, minutes") << 0 << 1 << qint64(100 * 1024) << qint64(20 * 1024 * 1024) << qint64(1000)
                                            << "  0 von 1 Datei · 100 KB/s · noch 3:24 min" << 50 + 5;
        QTest::newRow("too early for a speed") << 0 << 2 << qint64(1000) << qint64(4000) << qint64(100)
                                               << "  0 von 2 Dateien" << 50 + 300;
    }
    void transferProgress()
    {
        QFETCH(int, filesDone);
        QFETCH(int, files);
        QFETCH(qint64, bytes);
        QFETCH(qint64, totalBytes);
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, line);
        QFETCH(int, position);
        Harness h;
        MainController& c = h.start();
        c.reporter().showTransferProgress(filesDone, files, bytes, totalBytes, elapsedMs, 50, 1200);
        QCOMPARE(c.model().transferProgress, line);
        QCOMPARE(c.model().progressPosition, position);
    }

    // During a slow download both bars move by bytes (the small one by the file's, the big one
    // by the run's), and the line beside the caption tells speed and time left.
    void barsMoveByBytesDuringABackup()
    {
        FtpTestServer server({"--throttle", "500000"});
        Harness h;
        MainController& c = backupProject(h, server);
        Harness::writeFile(server.root() + "/name/gross.bin", binaryContent(1500000, 2));
        bool smallMidway = false, bigMidway = false, lineShown = false;
        const QRegularExpression line("^  [0-2] von 3 Dateien · [0-9,]+ (KB|MB)/s · noch [0-9]+ s$");
        h.view.onProcessEvents = [&] {
            const MainWindowModel& m = c.model();
            if (m.transferProgress.isEmpty())
                return;
            smallMidway = smallMidway || (m.progress2Position > 0 && m.progress2Position < m.progress2Max);
            bigMidway = bigMidway || (m.progressPosition > 0 && m.progressPosition < m.progressMax);
            lineShown = lineShown || line.match(m.transferProgress).hasMatch();
        };
        QVERIFY(c.downloadBackup());
        h.view.onProcessEvents = nullptr;
        QVERIFY(smallMidway);
        QVERIFY(bigMidway);
        QVERIFY(lineShown);
    }

    // Small files count whole once sent, whatever the connection told of them while sending:
    // the big bar keeps up with the files done, and the time left stays that of the bytes left.
    void barKeepsUpWithSmallFiles()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = h.startInStep(server, 1577880000);
        const int files = 40;
        for (int i = 0; i < files; ++i)
            Harness::writeFile(h.site() + QString("/klein%1.htm").arg(i, 2, 10, QChar('0')), binaryContent(700, i));
        c.searchChanges();
        QCOMPARE(c.model().filesToUpload.items.size(), files);
        const QRegularExpression done("^  ([0-9]+) von 40 Dateien");
        int seen = 0;
        h.view.onProcessEvents = [&] {
            const MainWindowModel& m = c.model();
            const QRegularExpressionMatch match = done.match(m.transferProgress);
            if (!match.hasMatch())
                return;
            const int filesDone = match.captured(1).toInt();
            ++seen;
            QVERIFY2(m.progressPosition >= m.progressMax * filesDone / files,
                     qPrintable(QString("%1 of %2 files, bar at %3 of %4").arg(filesDone).arg(files)
                                    .arg(m.progressPosition).arg(m.progressMax)));
            QVERIFY2(!m.transferProgress.contains(" min"), qPrintable(m.transferProgress));
        };
        c.runUpdate();
        h.view.onProcessEvents = nullptr;
        QVERIFY(seen > 0);
        QCOMPARE(c.model().statusText, "Übertragung Abgeschlossen");
    }

    void fileVanishesBeforeUpload()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = preparedRun(h, server);
        QFile::remove(h.site() + "/index.htm");
        h.view.answers = {Message::Cancel, Message::No};
        c.runUpdate();
        QVERIFY(!c.log().errors().filter("that`s a bad thing man").isEmpty());
        QCOMPARE(c.state().busy, 0);
        recordFollowsTheServer(c, h, server);
    }

    void projectFileGarbage()
    {
        Harness h;
        QByteArray garbage;
        for (int i = 0; i < 124; ++i)
            garbage += QByteArray(17, static_cast<char>('!' + i % 90)) + "\x01\xff\r\n";
        Harness::writeFile(h.startDirectory() + "/server.ifo", garbage);
        MainController& c = h.start();
        QCOMPARE(c.model().projectNames.size(), 1);
        c.selectProject(0);
        c.showCompactView();
        QVERIFY(c.projectFile().save());
        QCOMPARE(TextFile::decode(Harness::readFile(h.startDirectory() + "/server.ifo")).lines.size(), 124);
    }
};

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
