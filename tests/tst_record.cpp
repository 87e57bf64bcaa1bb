// What the registries record after an update run is what was sent: edits made while a run
// is busy, runs without a search, runs after an interruption, and registry names that would
// reach outside the server directory.
#include "Harness.h"
#include "Trees.h"
#include "VsftpdTestServer.h"
#include "RunJournal.h"
#include "TextFile.h"
#include "WholeUpload.h"

#include <QtTest>

namespace {
// One shared time for every tree: files are written with it and startInStep gets it too, so a page
// counts as edited only where a test passes a later value, such as kTime + 86400.
const qint64 kTime = 1577880000;
}

// Each test starts a server and a Harness of its own, brings site and server into step, changes
// files on disk, lets searchChanges() fill the change set and runUpdate() work it off. The outcome
// is then read from three places: the log and memo, the server's directory on disk, and in many
// tests a second search, which shows what the registries now hold. The static templates carry test
// bodies that run against both kinds of server.
class TestRecord : public QObject
{
    Q_OBJECT

private:
    static QString at(const Harness& h, const QString& relative) { return h.site() + QLatin1Char('/') + relative; }

    // index.htm, weg.htm and ordner/a.htm, registered, and the same on the server in /name/.
    static MainController& siteInStep(Harness& h, const FtpTestServer& server) { return h.startInStep(server, kTime); }

    // Reads the lists the last search left in the model, so searchChanges() has to run first;
    // otherwise it judges an older result. Renames in letter case do not appear in these four
    // lists.
    static bool nothingToSend(MainController& c)
    {
        const MainWindowModel& m = c.model();
        return m.foldersToCreate.items.isEmpty() && m.filesToUpload.items.isEmpty()
               && m.foldersToRemove.items.isEmpty() && m.filesToDelete.items.isEmpty();
    }

    // Server needs only what startInStep() uses and root(). The ready callback runs once the
    // server's files are in place: for vsftpd it makes them writable, for the other server it does
    // nothing. A failing QVERIFY leaves only this helper, which is enough because the calling
    // slots do nothing after it.
    template <typename Server>
    static void fileWithoutDotOn(const Server& server, const QString& operation, const std::function<void()>& ready)
    {
        Harness h;
        MainController& c = h.startInStep(server, kTime);
        // The file is put on the server alone, behind the back of the registry. In the "remove"
        // case the search therefore cannot know it, and the run has to discover it in the server's
        // listing before the folder can go.
        Harness::writeFile(server.root() + "/name/ordner/LICENSE", "l", kTime);
        ready();
        if (operation == "remove") {
            // Windows refuses to delete a read-only file, so the registry gets write permission
            // before its folder is removed.
            QFile::setPermissions(at(h, "ordner/zzz.rgs"), QFile::ReadOwner | QFile::WriteOwner);
            QDir(at(h, "ordner")).removeRecursively();
            c.searchChanges();
            c.runUpdate();
            QVERIFY(!QFile::exists(server.root() + "/name/ordner"));
        } else {
            // Here the page exists locally while the registries are created, so it becomes a
            // recorded entry, and deleting it afterwards turns it into a pending removal. Without
            // createRegistries() in between, the search would have nothing to compare with.
            Harness::writeFile(at(h, "ordner/LICENSE"), "l", kTime);
            c.createRegistries(RegistryCreation::Trigger::RegistryHint);
            // Drops whatever creating the registries asked, so that the check at the end of the
            // helper covers only the search and the run.
            h.view.asked.clear();
            QFile::remove(at(h, "ordner/LICENSE"));
            c.searchChanges();
            // The entry stands among the folders although it is a file: this is the misjudged case
            // the run must correct. The mark <> separates the directory from the name, here
            // "/name/ordner/" and "LICENSE".
            QCOMPARE(c.model().foldersToRemove.items, QStringList{"/name/ordner/<>LICENSE"});
            c.runUpdate();
            QVERIFY(!QFile::exists(server.root() + "/name/ordner/LICENSE"));
            // The neighbour must survive: treating LICENSE as a folder must not lead to the
            // removal of anything else in ordner.
            QVERIFY(QFile::exists(server.root() + "/name/ordner/a.htm"));
        }
        QVERIFY2(c.log().errors().last().endsWith("   no errors found [OK]"), qPrintable(c.log().errors().join('\n')));
        // A question would mean the run met something it could not settle alone, even if the log
        // ended well.
        QVERIFY(h.view.asked.isEmpty());
    }

    // A folder and a page renamed in letter case only are renamed on the server, a new page
    // goes into the folder's new spelling, and the record follows.
    template <typename Server>
    static void caseOnlyRenamesOn(const Server& server, const std::function<void()>& ready)
    {
        Harness h;
        MainController& c = h.startInStep(server, kTime);
        ready();
        QVERIFY(QDir(h.site()).rename("ordner", "Ordner"));
        QVERIFY(QDir(h.site()).rename("index.htm", "Index.htm"));
        // Written after the rename and through the new spelling, so the upload path expected below
        // has "Ordner", a name the server does not have until the run has renamed the folder.
        Harness::writeFile(at(h, "Ordner/neu.htm"), "neu", kTime);
        c.searchChanges();
        // Only the new page is listed. If the search took a changed spelling for a new name,
        // Index.htm and a.htm would be uploaded again and the old names deleted.
        QCOMPARE(c.model().filesToUpload.items, QStringList{at(h, "Ordner/<>neu.htm")});
        QVERIFY(c.model().foldersToCreate.items.isEmpty() && c.model().filesToDelete.items.isEmpty()
                && c.model().foldersToRemove.items.isEmpty());
        QVERIFY(h.memo().contains("Nur in Groß-/Kleinschreibung geändert, wird umbenannt: /name/index.htm → Index.htm"));
        QVERIFY(h.memo().contains("Nur in Groß-/Kleinschreibung geändert, wird umbenannt: /name/ordner → Ordner"));
        c.runUpdate();
        QVERIFY2(c.log().errors().last().endsWith("   no errors found [OK]"), qPrintable(c.log().errors().join('\n')));
        QCOMPARE(c.log().protocol().filter("   rename [OK]").size(), 2);
        QVERIFY(h.memo().contains("Umbenannt: /name/ordner → Ordner"));
        const QDir served(server.root() + "/name");
        // The exact list matters: on a file system that tells letter case apart, a copy under the
        // new name beside the old one would show up as a fourth entry.
        QCOMPARE(served.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"Index.htm", "Ordner", "weg.htm"}));
        QCOMPARE(QDir(served.filePath("Ordner")).entryList(QDir::Files), (QStringList{"a.htm", "neu.htm"}));
        c.searchChanges();
        // The whole change set is asked here, not the four model lists, because a pending rename
        // leaves those empty, as seen after the first search. The pointer is tested first since
        // there may be no result.
        QVERIFY(c.lastChanges() && c.lastChanges()->isEmpty());
    }

    // A run with errors records what the server confirmed: a new page it sent and that is then
    // withdrawn is deleted by the next run, a deletion it made is not tried again, and only
    // the page that failed is sent then.
    template <typename Server>
    static void failedRunRecordsWhatArrivedOn(const Server& server, const std::function<void()>& ready)
    {
        Harness h;
        MainController& c = h.startInStep(server, kTime);
        ready();
        // Three changes with three fates: neu.htm is sent, b.htm is refused, and the deletion of
        // weg.htm succeeds. That gives the "2 von 3" expected in the memo.
        Harness::writeFile(at(h, "neu.htm"), "neu", kTime);
        Harness::writeFile(at(h, "ordner/b.htm"), "b", kTime);
        QFile::remove(at(h, "weg.htm"));
        // The server refuses b.htm: a folder holds the name its upload goes to first.
        const QString blocker = server.root() + "/name/ordner/" + WholeUpload::temporaryName("b.htm");
        QVERIFY(QDir().mkpath(blocker));
        c.searchChanges();
        // Prepared replies for the questions a run with a failure raises. They have to be in place
        // before runUpdate(), which asks while it works.
        h.view.answers = {Message::Cancel, Message::No};
        c.runUpdate();
        QCOMPARE(c.log().protocol().filter("   upload file [OK]").size(), 1);
        QVERIFY2(h.memo().contains("2 von 3 übertragen und erfasst"), qPrintable(h.memo().join('\n')));

        QFile::remove(at(h, "neu.htm"));
        c.searchChanges();
        // This deletion can only be found if the failed run recorded neu.htm as sent. Likewise
        // weg.htm is missing from the list because its deletion was recorded, while b.htm is still
        // waiting to be uploaded.
        QCOMPARE(c.model().filesToDelete.items, QStringList{"/name/<>neu.htm"});
        QCOMPARE(c.model().filesToUpload.items, QStringList{at(h, "ordner/<>b.htm")});
        QVERIFY(c.model().foldersToCreate.items.isEmpty() && c.model().foldersToRemove.items.isEmpty());
        // Cleared after the search and before the run, so the same upload that was refused now
        // goes through.
        QVERIFY(QDir(blocker).removeRecursively());
        c.runUpdate();
        QVERIFY2(c.log().errors().last().endsWith("   no errors found [OK]"), qPrintable(c.log().errors().join('\n')));
        QCOMPARE(treeOf(server.root() + "/name"), treeOf(h.site()));
        c.searchChanges();
        QVERIFY(nothingToSend(c));
    }

private slots:
    void caseOnlyRenamesReachTheServer_data()
    {
        // The column name and type must match the QFETCH in the slot of the same name without
        // _data; the slot then runs once per row.
        QTest::addColumn<bool>("vsftpd");
        QTest::newRow("pyftpdlib") << false;
        QTest::newRow("vsftpd") << true;
    }
    void caseOnlyRenamesReachTheServer()
    {
        QFETCH(bool, vsftpd);
        if (!vsftpd) {
            // The temporary server lives until the end of this full expression, so it outlasts the
            // whole call, including the Harness inside the helper.
            caseOnlyRenamesOn(FtpTestServer(), [] {});
            return;
        }
        VsftpdTestServer server;
        // A machine without a usable vsftpd skips this row only; the pyftpdlib row still runs and
        // counts.
        if (!server.isRunning())
            QSKIP(qPrintable(QStringLiteral("not tried against vsftpd: ") + server.unavailableBecause()));
        caseOnlyRenamesOn(server, [&server] { server.makeWritable(); });
    }

    void editDuringRunIsReportedNext()
    {
        // Declared before the Harness and so destroyed after it: the server is still there while
        // the controller is taken down.
        FtpTestServer server;
        Harness h;
        MainController& c = siteInStep(h, server);
        Harness::writeFile(at(h, "a.htm"), "a", kTime);
        Harness::writeFile(at(h, "b.htm"), binaryContent(200000, 1), kTime);
        c.searchChanges();
        QCOMPARE(c.model().filesToUpload.items, QStringList({at(h, "<>a.htm"), at(h, "<>b.htm")}));
        // While b.htm goes up, a.htm (sent already) is edited and c.htm appears.
        bool edited = false;
        // The hook runs inside runUpdate(), whenever the view is told to process events. It waits
        // for the status text naming b.htm, which comes second in the list, so a.htm has already
        // gone up. The flag keeps it from writing the files again at each later call.
        h.view.onProcessEvents = [&] {
            if (!edited && c.model().statusText == "Übertrage Datei --> b.htm") {
                Harness::writeFile(at(h, "a.htm"), "a, neu", kTime + 3 * 7200);
                Harness::writeFile(at(h, "c.htm"), "c", kTime);
                edited = true;
            }
        };
        c.runUpdate();
        // Without this check the test would pass even if the hook never saw its moment and nothing
        // was edited.
        QVERIFY(edited);
        QCOMPARE(h.memo().last(), "Übertragung Abgeschlossen");
        // The server holds the first version, so this is the version the registry has to describe.
        QCOMPARE(Harness::readFile(server.root() + "/name/a.htm"), QByteArray("a"));
        // The hook refers to local variables of this slot and belongs to the run only; the search
        // that follows must not trigger it.
        h.view.onProcessEvents = nullptr;
        c.searchChanges();
        // Had the run recorded the files as they lay on disk at its end, a.htm would count as sent
        // and c.htm as known, and both edits would never reach the server.
        QCOMPARE(c.model().filesToUpload.items, QStringList({at(h, "<>a.htm"), at(h, "<>c.htm")}));
        QVERIFY(c.model().filesToDelete.items.isEmpty());
    }

    // With no search result there is nothing to send: no connection, the registries stay as they
    // were and the edit is still found.
    void updateWithoutSearchRecordsNothing_data()
    {
        QTest::addColumn<bool>("registriesRemoved");
        QTest::newRow("after creating the registries") << false;
        QTest::newRow("after removing the registries") << true;
    }
    void updateWithoutSearchRecordsNothing()
    {
        QFETCH(bool, registriesRemoved);
        FtpTestServer server;
        Harness h;
        MainController& c = siteInStep(h, server);
        if (registriesRemoved) {
            // Removing the registries asks for confirmation, so the answer is queued first.
            h.view.answers = {Message::Yes};
            c.removeRegistries();
        }
        const QByteArray registryBefore = registriesRemoved ? QByteArray() : Harness::readFile(at(h, "zzz.rgs"));
        // Changed in content and dated one day later (86400 seconds), so a search against the
        // untouched registry is bound to notice it.
        Harness::writeFile(at(h, "index.htm"), "geändert", kTime + 86400);
        c.runUpdate();
        QCOMPARE(h.memo().last(), "Nichts übertragen: bitte zuerst suchen.");
        QVERIFY(c.log().protocol().filter("try to connect").isEmpty());
        // Both rows in one line: an existing registry stays, and a removed one is not created by a
        // run that sent nothing.
        QCOMPARE(QFile::exists(at(h, "zzz.rgs")), !registriesRemoved);
        if (!registriesRemoved) {
            QCOMPARE(Harness::readFile(at(h, "zzz.rgs")), registryBefore);
            c.searchChanges();
            QCOMPARE(c.model().filesToUpload.items, QStringList{at(h, "<>index.htm")});
        }
    }

    // The server is already as wanted (an earlier run was interrupted after the server acted):
    // the run succeeds, says so in the protocol, and records.
    void interruptedRunSucceedsNext_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<bool>("removedOnServerBefore");
        QTest::addColumn<QStringList>("expectedLines");
        QTest::newRow("deleted and removed before the run")
            << QStringList() << true
            << QStringList{"   file already gone [OK]", "   directory already gone [OK]"};
        // The server carries out the command but its answer does not arrive, so the run cannot
        // tell success from failure by the reply and has to look at the server's state.
        QTest::newRow("reply to DELE lost") << QStringList{"--lose-reply", "DELE"} << false
                                            << QStringList{"   file already gone [OK]"};
        QTest::newRow("reply to RMD lost") << QStringList{"--lose-reply", "RMD"} << false
                                           << QStringList{"   directory already gone [OK]"};
        QTest::newRow("reply to MKD lost") << QStringList{"--lose-reply", "MKD"} << false
                                           << QStringList{"   directory already exists [OK]"};
    }
    void interruptedRunSucceedsNext()
    {
        QFETCH(QStringList, faults);
        QFETCH(bool, removedOnServerBefore);
        QFETCH(QStringList, expectedLines);
        FtpTestServer server(faults);
        Harness h;
        MainController& c = siteInStep(h, server);
        // These changes need all three commands named in the rows: DELE for weg.htm, RMD for
        // ordner and MKD for neu. Each lost reply therefore hits a command the run really sends.
        QFile::remove(at(h, "weg.htm"));
        QFile::setPermissions(at(h, "ordner/zzz.rgs"), QFile::ReadOwner | QFile::WriteOwner);
        QDir(at(h, "ordner")).removeRecursively();
        Harness::writeFile(at(h, "neu/n.htm"), "n", kTime);
        c.searchChanges();
        // Done after the search, so the change set still lists both entries and the run asks for
        // the removal of things that no longer exist.
        if (removedOnServerBefore) {
            QFile::remove(server.root() + "/name/weg.htm");
            QDir(server.root() + "/name/ordner").removeRecursively();
        }
        c.runUpdate();
        for (const QString& line : expectedLines)
            QVERIFY2(!c.log().protocol().filter(line).isEmpty(), qPrintable(line));
        QVERIFY2(c.log().errors().last().endsWith("   no errors found [OK]"), qPrintable(c.log().errors().join('\n')));
        QCOMPARE(h.memo().last(), "Übertragung Abgeschlossen");
        QVERIFY(!QFile::exists(server.root() + "/name/weg.htm"));
        QVERIFY(!QFile::exists(server.root() + "/name/ordner"));
        QCOMPARE(Harness::readFile(server.root() + "/name/neu/n.htm"), QByteArray("n"));
        c.searchChanges();
        QVERIFY(nothingToSend(c));
    }

    // A delete the server refuses while the file is still there stays a failure.
    void refusedDeleteOfPresentFileFails_data()
    {
        QTest::addColumn<QString>("reply");
        // In FTP a 4xx reply is a temporary refusal and a 5xx reply a permanent one. Many servers
        // also answer 550 for a missing file, so the code alone does not show whether the file is
        // gone.
        QTest::newRow("450") << "DELE=450 File busy.";
        QTest::newRow("550") << "DELE=550 Permission denied.";
    }
    void refusedDeleteOfPresentFileFails()
    {
        QFETCH(QString, reply);
        FtpTestServer server({"--refuse", reply});
        Harness h;
        MainController& c = siteInStep(h, server);
        QFile::remove(at(h, "weg.htm"));
        c.searchChanges();
        // Read after the search and just before the run, so that a difference later can come only
        // from the run.
        const QByteArray registryBefore = Harness::readFile(at(h, "zzz.rgs"));
        h.view.answers = {Message::Cancel, Message::No};
        c.runUpdate();
        QCOMPARE(c.log().protocol().filter("   delete file [FAILURE]").size(), 1);
        QVERIFY(c.log().protocol().filter("already gone").isEmpty());
        QCOMPARE(Harness::readFile(at(h, "zzz.rgs")), registryBefore);
    }

    // A set that removes last (the re-sync's) deletes and removes after its uploads; an entry in
    // the way of an upload (a folder where a file goes) goes first.
    void removalsGoAfterTheUploads()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = siteInStep(h, server);
        QFile::setPermissions(at(h, "ordner/zzz.rgs"), QFile::ReadOwner | QFile::WriteOwner);
        QDir(at(h, "ordner")).removeRecursively();
        Harness::writeFile(at(h, "neu.htm"), "neu");
        // On the server weg.htm becomes a folder with content, while locally it stays a page. The
        // upload cannot succeed until that folder has been emptied and removed.
        QFile::remove(server.root() + "/name/weg.htm");
        QDir().mkpath(server.root() + "/name/weg.htm");
        Harness::writeFile(server.root() + "/name/weg.htm/alt.htm", "alt");
        c.searchChanges();
        // A copy of the search result, extended by hand and given back through handChanges(). The
        // pointer is valid only because a search has just been made.
        ChangeSet changes = *c.lastChanges();
        changes.removesLast = true;
        changes.foldersToRemove.append(ChangeItem{QStringLiteral("/name/"), QStringLiteral("weg.htm")});
        changes.filesToUpload.append(ChangeItem{h.site() + "/", QStringLiteral("weg.htm")});
        c.handChanges(changes);
        c.runUpdate();
        const QStringList p = c.log().protocol();
        // Gives the index of the first protocol line with this ending, or -1. One chain of
        // comparisons then covers missing lines as well: if the upload or the later removal is
        // absent, its -1 cannot be greater than the index before it.
        const auto lineOf = [&](const QString& text) {
            const auto found = std::find_if(p.cbegin(), p.cend(), [&](const QString& line) { return line.endsWith(text); });
            return found == p.cend() ? -1 : found - p.cbegin();
        };
        const auto inTheWay = lineOf("try to delete directory ---> /name/weg.htm");
        const auto upload = lineOf("try to upload file ---> /name/neu.htm");
        const auto removed = lineOf("try to delete directory ---> /name/ordner");
        QVERIFY2(inTheWay >= 0 && inTheWay < upload && upload < removed, qPrintable(p.join('\n')));
        QVERIFY(!QFile::exists(server.root() + "/name/ordner"));
        QCOMPARE(Harness::readFile(server.root() + "/name/weg.htm"), Harness::readFile(at(h, "weg.htm")));
    }

    // The server still holds the name in other letter case: not gone, the failure stays.
    void otherCaseIsNotGone()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = siteInStep(h, server);
        QVERIFY(QFile::rename(at(h, "index.htm"), at(h, "Index.htm")));
        // Records the new spelling at once, so the search sees no rename. After the page is
        // deleted, the registry asks for the removal of Index.htm while the server still has
        // index.htm.
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        QFile::remove(at(h, "Index.htm"));
        c.searchChanges();
        QCOMPARE(c.model().filesToDelete.items, QStringList{"/name/<>Index.htm"});
        h.view.answers = {Message::Cancel, Message::No};
        c.runUpdate();
        QCOMPARE(c.log().protocol().filter("   delete file [FAILURE]").size(), 1);
        QVERIFY(c.log().protocol().filter("already gone").isEmpty());
    }

    // Recording fails on the disk: the next creation from the menu asks as always.
    void failedRecordAsksNextTime()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = siteInStep(h, server);
        Harness::writeFile(at(h, "ordner/neu.htm"), "n", kTime);
        c.searchChanges();
        // Set after the search, so only the recording at the end of the run is hit. The new page
        // lies in ordner, which makes that folder's registry one that must be rewritten.
        h.fs.failRenamesInto = at(h, "ordner");
        c.runUpdate();
        QCOMPARE(h.memo().last(), "Reg-Datei konnte nicht geschrieben werden!");
        h.fs.failRenamesInto.clear();
        // Forgets the questions of the run, so the list compared below holds only what
        // createRegistries() asks.
        h.view.asked.clear();
        h.view.answers = {Message::No};
        c.createRegistries();
        QCOMPARE(h.view.askedTexts(),
                 QStringList{"Sollen die Reg-Dateien neu angelegt und somit Webkiste zurückgesetzt werden?"});
    }

    // A name without a dot that the server's detailed listing shows as a file is a file: a
    // folder holding it is removed, and one the registry recorded (by the folder rule) is
    // deleted as a file. (The backup saves it: tst_backup.)
    void fileWithoutDotIsAFile_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("vsftpd");
        // Two servers and two operations give four rows, named for example "vsftpd: folder
        // removed". The helper tests only for "remove"; any other word takes the deletion branch.
        for (const bool vsftpd : {false, true}) {
            const char* server = vsftpd ? "vsftpd" : "pyftpdlib";
            QTest::addRow("%s: folder removed", server) << "remove" << vsftpd;
            QTest::addRow("%s: recorded as a folder, deleted", server) << "delete" << vsftpd;
        }
    }
    void fileWithoutDotIsAFile()
    {
        QFETCH(QString, operation);
        QFETCH(bool, vsftpd);
        if (!vsftpd) {
            fileWithoutDotOn(FtpTestServer(), operation, [] {});
            return;
        }
        VsftpdTestServer server;
        if (!server.isRunning())
            QSKIP(qPrintable(QStringLiteral("not tried against vsftpd: ") + server.unavailableBecause()));
        fileWithoutDotOn(server, operation, [&server] { server.makeWritable(); });
    }

    // Registry names that would address something outside their folder count for nothing, and
    // no command is sent for a path outside the server directory whatever the lists say.
    void failedRunRecordsWhatArrived_data()
    {
        QTest::addColumn<bool>("vsftpd");
        QTest::newRow("pyftpdlib") << false;
        QTest::newRow("vsftpd") << true;
    }
    void failedRunRecordsWhatArrived()
    {
        QFETCH(bool, vsftpd);
        if (!vsftpd) {
            failedRunRecordsWhatArrivedOn(FtpTestServer(), [] {});
            return;
        }
        VsftpdTestServer server;
        if (!server.isRunning())
            QSKIP(qPrintable(QStringLiteral("not tried against vsftpd: ") + server.unavailableBecause()));
        failedRunRecordsWhatArrivedOn(server, [&server] { server.makeWritable(); });
    }

    // The journal puts what a run confirmed into the registries of directories inside the
    // site only, passes over a line a crash cut short, keeps the folders to look at, and
    // changes nothing when it is settled again.
    void journalSettlesOnlyInsideTheSite()
    {
        FtpTestServer server;
        Harness h;
        siteInStep(h, server);
        // A directory next to the site with a registry of its own. It can be reached both by its
        // full path and as site/../draussen.
        const QString outside = h.temp.path() + "/draussen";
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(Registry::write(h.fs, outside, {". <time> 01.01.2020", ".. <time> 01.01.2020", "x.htm <time> 01.01.2020"}));
        Harness::writeFile(at(h, "neu.htm"), "neu", kTime);
        // Built with the same format and UTC offset that settle() gets below; with different ones
        // the line would not match the settled registry.
        const QString neuLine = Registry::makeLine("neu.htm", TimeFormats::german(), Registry::recordedTime(kTime, h.clock.now().offsetFromUtc()));
        SearchRecord record;
        record.directories = {h.site()};
        // Stands for what a search would have found: confirmArrived() passes only directory and
        // name, and the line for neu.htm is in this record.
        record.registries.insert(h.site(), TextFile::encode(QStringList{". <time> x", ".. <time> x", neuLine}));
        const QByteArray outsideBefore = Harness::readFile(outside + "/zzz.rgs");
        {
            // The block ends the journal's life before the file is appended to and settled, as if
            // the program had stopped after the run.
            RunJournal journal(h.fs, h.site(), "webkiste@server/name/", record);
            QVERIFY(journal.begin({"/name/"}));
            journal.confirmArrived(h.site(), "neu.htm");
            journal.confirmGone(h.site(), "weg.htm");
            // This path begins with the site's own path, so a plain comparison of beginnings would
            // accept it; the next call names the same directory openly. Neither may touch the
            // registry there.
            journal.confirmGone(h.site() + "/../draussen", "x.htm");
            journal.confirmGone(outside, "x.htm");
        }
        // An entry without a line end, as a crash in mid-write leaves it. If it counted, index.htm
        // would vanish from the registry. Percent-encoding keeps spaces in the directory from
        // splitting the entry.
        QVERIFY(h.fs.appendToFile(RunJournal::pathIn(h.site(), '/'), "D " + QUrl::toPercentEncoding(h.site()) + " index.htm"));

        const RunJournal::Settled settled = RunJournal::settle(h.fs, h.site(), TimeFormats::german(), h.clock.now().offsetFromUtc());
        QVERIFY(settled.status);
        QCOMPARE(settled.registries, 1);
        const QStringList lines = h.registry(h.site());
        QVERIFY(lines.contains(neuLine));
        QVERIFY(lines.filter(QRegularExpression("^weg\\.htm ")).isEmpty());
        QCOMPARE(lines.filter(QRegularExpression("^index\\.htm ")).size(), 1);
        QCOMPARE(Harness::readFile(outside + "/zzz.rgs"), outsideBefore);
        QCOMPARE(RunJournal::foldersToLookAt(h.fs, h.site(), "webkiste@server/name/"), QStringList{"/name/"});
        // The folders to look at belong to one target: the same journal yields nothing when asked
        // for a different server.
        QVERIFY(RunJournal::foldersToLookAt(h.fs, h.site(), "webkiste@anderer/name/").isEmpty());

        const QByteArray registry = Harness::readFile(at(h, "zzz.rgs"));
        // Settling is repeatable: the second time no registry needs a change, so the count is 0
        // and the file stays the same byte for byte.
        QCOMPARE(RunJournal::settle(h.fs, h.site(), TimeFormats::german(), h.clock.now().offsetFromUtc()).registries, 0);
        QCOMPARE(Harness::readFile(at(h, "zzz.rgs")), registry);
        QVERIFY(RunJournal::forget(h.fs, h.site(), "webkiste@server/name/"));
        QVERIFY(!QFile::exists(RunJournal::pathIn(h.site(), '/')));
    }

    void nothingOutsideTheServerDirectory()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = siteInStep(h, server);
        Harness::writeFile(server.root() + "/victim.html", "v");
        Harness::writeFile(server.root() + "/name/ordner/x.html", "x");
        QStringList lines = h.registry(h.site());
        // Borrows the part from " <time> " onwards from a real entry, so the added lines are well
        // formed and can be rejected only for their names.
        const QString time = lines.last().mid(lines.last().indexOf(" <time> "));
        // Five ways to leave the folder: upwards, from the root, the parent itself, into a
        // subfolder, and with a backslash. None exists locally, so any name that counted would
        // turn up as a deletion.
        lines << "../../victim.html" + time << "/x.html" + time << ".." + time << "ordner/x.html" + time
              << "a\\x.html" + time;
        QFile::setPermissions(at(h, "zzz.rgs"), QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(Registry::write(h.fs, h.site(), lines));
        c.searchChanges();
        QVERIFY2(nothingToSend(c), qPrintable(c.model().filesToDelete.items.join(' ') + c.model().foldersToRemove.items.join(' ')));

        // The server directory itself stands only first, and only in a re-sync.
        ChangeSet changes = *c.lastChanges();
        // The directory part is empty and the name is the whole server directory, so carrying this
        // out would remove the complete site.
        changes.foldersToRemove = Harness::items({"<>/name/"});
        c.handChanges(changes);
        h.view.answers = {Message::Cancel, Message::No};
        c.runUpdate();
        QVERIFY(QFile::exists(server.root() + "/name/index.htm"));
        QVERIFY(QFile::exists(server.root() + "/name/ordner/a.htm"));

        // The lists are now filled directly, past the registry check, so the refusal has to come
        // from the run itself. The folder set next, "/name/../name", leads back to the server
        // directory by a detour.
        changes.filesToDelete = Harness::items({"/name/../<>victim.html", "/<>victim.html", "/name/ordner/<>../x.html"});
        changes.foldersToRemove = Harness::items({"/name/../<>name"});
        c.handChanges(changes);
        // Set again because this is a second run with failures and questions of its own.
        h.view.answers = {Message::Cancel, Message::No};
        c.runUpdate();
        QVERIFY(QFile::exists(server.root() + "/victim.html"));
        QVERIFY(QFile::exists(server.root() + "/name/ordner/x.html"));
        QVERIFY(QFile::exists(server.root() + "/name/index.htm"));
        // The walk read "/name/../name" and queued its content under that path: refused as well.
        QVERIFY(c.log().errors().filter("not sent: path outside the server directory").size() >= 4);
        // Files still present could also mean that a command was sent and failed; the absence of
        // any success line for a deletion supports the checks on disk.
        QVERIFY(c.log().protocol().filter("delete file [OK]").isEmpty());
        QVERIFY(c.log().protocol().filter("delete directory [OK]").isEmpty());
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The .moc file is included
// after it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestRecord)
#include "tst_record.moc"
