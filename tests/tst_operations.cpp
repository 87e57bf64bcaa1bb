// Each click acts on what its user asked for: operations take their inputs and return their
// outcome. A cancelled, failed, foreign or stale operation leaves nothing behind that a later
// click would send.
#include "ChangeSearch.h"
#include "Harness.h"
#include "NameCheck.h"
#include "RunJournal.h"
#include "TextFile.h"
#include "Trees.h"
#include "UpdateRun.h"
#include "WholeUpload.h"

#include <QtTest>

namespace {
const qint64 kTime = 1577880000;
} // namespace

class TestOperations : public QObject
{
    Q_OBJECT

private:
    static QString at(const Harness& h, const QString& relative) { return h.site() + QLatin1Char('/') + relative; }

    // index.htm, weg.htm and ordner/a.htm, registered, and the same on the server in /name/;
    // the project is called "A".
    static MainController& siteInStep(Harness& h, const FtpTestServer& server)
    {
        MainController& c = h.startInStep(server, kTime);
        c.model().projectNames = {"A"};
        c.model().projectIndex = 0;
        return c;
    }

    static qsizetype connections(MainController& c)
    {
        return c.log().protocol().filter("   try to connect Server ---> ").size();
    }

    static QString staleText()
    {
        return "Nichts übertragen: Suche veraltet, bitte neu suchen.";
    }

    // Projects A and B (slots 0 and 1) on the same server, in /a/ and /b/, both holding the
    // site as the local directory holds it; `localB` is B's local directory.
    static MainController& twoProjects(Harness& h, const FtpTestServer& server, const QString& localB)
    {
        MainController& c = h.start();
        copyTree("in-step-site", h.site(), kTime);
        ProjectFile& file = c.projectFile();
        file.setLine(1, "2");
        const QStringList locals{h.site(), localB};
        for (int slot : {0, 1}) {
            const QString name = slot == 0 ? "A" : "B";
            copyTree("in-step-site", server.root() + "/" + name.toLower(), kTime);
            file.setLine(ProjectFile::lineOf(slot, ProjectFile::Name), name);
            file.setLine(ProjectFile::lineOf(slot, ProjectFile::ServerAddress), server.address());
            file.setLine(ProjectFile::lineOf(slot, ProjectFile::ServerDirectory), "/" + name.toLower() + "/");
            file.setLine(ProjectFile::lineOf(slot, ProjectFile::LocalDirectory), locals[slot]);
            file.setLine(ProjectFile::lineOf(slot, ProjectFile::UserName), FtpTestServer::user);
            file.setLine(ProjectFile::lineOf(slot, ProjectFile::Password), FtpTestServer::password);
        }
        c.model().projectNames = file.projectNames();
        c.selectProject(0);
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        h.view.asked.clear();
        return c;
    }

private slots:
    // Two projects on one local directory share its registries. After B's update run recorded
    // them, A's search finds nothing to send (A's server has the old page) and says for whom
    // they were recorded; B's own search does not.
    void registriesRecordedForAnotherProject()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = twoProjects(h, server, h.site() + "/");
        const auto recordedFor = [&c] { return c.operation<ChangeSearch>().run().recordedForOther; };
        QCOMPARE(recordedFor(), std::nullopt);
        // B never recorded: the registries are A's.
        c.selectProject(1);
        QCOMPARE(recordedFor(), std::optional<QString>("A"));

        // A change below the root: B's recording rewrites the root's registry all the same.
        Harness::writeFile(at(h, "ordner/a.htm"), "neu", kTime + 60);
        c.searchChanges();
        c.runUpdate();
        QCOMPARE(Harness::readFile(server.root() + "/b/ordner/a.htm"), QByteArray("neu"));
        QCOMPARE(recordedFor(), std::nullopt);

        c.selectProject(0);
        const SearchOutcome found = c.operation<ChangeSearch>().run();
        QCOMPARE(found.recordedForOther, std::optional<QString>("B"));
        QVERIFY(found.changes && found.changes->isEmpty());
        QCOMPARE(h.memo().filter("Die Reg-Dateien wurden zuletzt"),
                 QStringList{"Die Reg-Dateien wurden zuletzt für das Projekt B geschrieben: bitte den Server prüfen."});
        QVERIFY(Harness::readFile(server.root() + "/a/ordner/a.htm") != QByteArray("neu"));

        // A's search offers the check of A's own server, which finds what B's run sent and A's
        // server lacks; the repair sends it.
        h.view.answers = {Message::Yes};
        c.searchChanges();
        QVERIFY(h.view.askedTexts().last().endsWith("Jetzt den Server dieses Projekts prüfen?"));
        QCOMPARE(c.model().filesToUpload.items, QStringList{at(h, "ordner/<>a.htm")});
        c.runUpdate();
        QCOMPARE(Harness::readFile(server.root() + "/a/ordner/a.htm"), QByteArray("neu"));
        QCOMPARE(recordedFor(), std::nullopt);

        // A's own recording makes them A's again.
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        QCOMPARE(recordedFor(), std::nullopt);
    }

    // A's run fails below the root: what arrived on A's server goes into the shared registries,
    // the root's untouched. B's search must not take them for its own: it says for whom they
    // were recorded.
    void failedRunOfAnotherProjectBelowTheRoot()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = twoProjects(h, server, h.site() + "/");
        c.selectProject(1);
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        c.selectProject(0);
        Harness::writeFile(at(h, "ordner/a.htm"), "neu", kTime + 60);
        Harness::writeFile(at(h, "ordner/b.htm"), "b", kTime);
        QVERIFY(QDir().mkpath(server.root() + "/a/ordner/" + WholeUpload::temporaryName("b.htm")));
        c.searchChanges();
        h.view.answers = {Message::Cancel, Message::No};
        c.runUpdate();
        QCOMPARE(Harness::readFile(server.root() + "/a/ordner/a.htm"), QByteArray("neu"));

        c.selectProject(1);
        const SearchOutcome found = c.operation<ChangeSearch>().run();
        QCOMPARE(found.recordedForOther, std::optional<QString>("A"));
    }

    // A's run was killed after A's server confirmed a page; B's search is the next to run and
    // puts that confirmation into the shared registries. B's server lacks the page: B's search
    // must not take it for its own.
    void killedRunOfAnotherProjectSettledByTheSearch()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = twoProjects(h, server, h.site() + "/");
        c.selectProject(1);
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        Harness::writeFile(at(h, "ordner/a.htm"), "neu", kTime + 60);
        c.selectProject(0);
        c.searchChanges();
        QCOMPARE(c.model().filesToUpload.items, QStringList{at(h, "ordner/<>a.htm")});
        {
            // What A's run journalled before the kill.
            RunJournal journal(h.fs, h.site(), QString(FtpTestServer::user) + "@" + server.address() + "/a/", c.lastChanges()->record);
            QVERIFY(journal.begin({"/a/ordner/"}));
            journal.confirmArrived(at(h, "ordner"), "a.htm");
        }

        c.selectProject(1);
        const SearchOutcome found = c.operation<ChangeSearch>().run();
        QCOMPARE(found.recordedForOther, std::optional<QString>("A"));
    }

    // A project alone on its local directory never says so, whoever changed its registries.
    void aProjectAloneNeverReportsAnother()
    {
        FtpTestServer server;
        Harness h;
        QDir().mkpath(h.temp.path() + "/b");
        MainController& c = twoProjects(h, server, h.temp.path() + "/b");
        Registry::setProtected(h.fs, h.site(), false);
        Harness::writeFile(at(h, "zzz.rgs"), Harness::readFile(at(h, "zzz.rgs")) + "alt <time> 01.01.2020\r\n");
        const SearchOutcome found = c.operation<ChangeSearch>().run();
        QCOMPARE(found.recordedForOther, std::nullopt);
        QVERIFY(h.memo().filter("Die Reg-Dateien wurden zuletzt").isEmpty());
    }

    // Search without a registry, "HP neu Abgleichen" in the hint window, and the re-sync ends
    // early: neither it nor the search that showed the window sends anything.
    void resyncFromHintEndsWhereItStops_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QList<Message::Button>>("answers");
        QTest::newRow("Abbrechen at the backup question") << QStringList() << QList<Message::Button>{Message::Cancel};
        QTest::newRow("backup incomplete") << QStringList{"--refuse", "RETR=550 Not allowed."}
                                           << QList<Message::Button>{Message::Yes, Message::Cancel, Message::Ok};
    }
    void resyncFromHintEndsWhereItStops()
    {
        QFETCH(QStringList, faults);
        QFETCH(QList<Message::Button>, answers);
        FtpTestServer server(faults);
        Harness::writeFile(server.root() + "/name/index.htm", "die einzige Kopie");
        Harness h;
        MainController& c = h.start();
        h.useProject(&server, "/name/");
        Harness::writeFile(at(h, "index.htm"), "lokal");
        h.view.hintChoices = {RegistryHintChoice::Resync};
        h.view.answers = answers;
        h.view.folders = {h.temp.path()};
        c.searchChanges();
        QCOMPARE(Harness::readFile(server.root() + "/name/index.htm"), QByteArray("die einzige Kopie"));
        QVERIFY(c.log().protocol().filter("try to upload file").isEmpty());
        QVERIFY(!h.memo().contains("Übertragung Abgeschlossen"));
        QVERIFY(!QFile::exists(at(h, "zzz.rgs")));
        QCOMPARE(h.view.asked.size(), answers.size());
        QCOMPARE(c.state().busy, 0);
    }

    // What a search found is sent only while nothing happened since that changes what a search
    // would find or where it goes.
    void staleChangesAreNotSent_data()
    {
        QTest::addColumn<QString>("event");
        for (const char* event : {"another project", "another local directory", "settings saved", "registries created",
                                  "registries removed", "backup", "re-sync", "newer search"})
            QTest::newRow(event) << QString::fromLatin1(event);
    }
    void staleChangesAreNotSent()
    {
        QFETCH(QString, event);
        FtpTestServer server;
        Harness h;
        MainController& c = siteInStep(h, server);
        Harness::writeFile(at(h, "neu.htm"), "neu", kTime);
        c.searchChanges();
        QVERIFY(c.hasChangesToSend());
        const ChangeSet found = *c.lastChanges();

        if (event == "another project") {
            // Project B: another local site and server directory on the same server.
            ProjectFile& file = c.projectFile();
            file.setLine(1, "2");
            file.setLine(ProjectFile::lineOf(1, ProjectFile::Name), "B");
            file.setLine(ProjectFile::lineOf(1, ProjectFile::ServerAddress), server.address());
            file.setLine(ProjectFile::lineOf(1, ProjectFile::ServerDirectory), "/b/");
            file.setLine(ProjectFile::lineOf(1, ProjectFile::LocalDirectory), h.temp.path() + "/b");
            file.setLine(ProjectFile::lineOf(1, ProjectFile::UserName), FtpTestServer::user);
            file.setLine(ProjectFile::lineOf(1, ProjectFile::Password), FtpTestServer::password);
            QDir().mkpath(h.temp.path() + "/b");
            QDir().mkpath(server.root() + "/b");
            c.model().projectNames = file.projectNames();
            c.selectProject(1);
            c.trigger(Command::RefreshStructure);
        } else if (event == "another local directory") {
            copyTree("in-step-site", h.temp.path() + "/kopie", kTime);
            c.setLocalDirectory(h.temp.path() + "/kopie");
        } else if (event == "settings saved") {
            ProjectSettings& s = c.settings();
            s.open();
            s.setField(ProjectFile::Name, "A");
            s.setField(ProjectFile::ServerAddress, server.address());
            s.setField(ProjectFile::ServerDirectory, "/name/");
            s.setField(ProjectFile::LocalDirectory, h.site());
            s.setField(ProjectFile::UserName, FtpTestServer::user);
            s.setField(ProjectFile::Password, FtpTestServer::password);
            s.save();
            QVERIFY2(h.view.asked.isEmpty(), qPrintable(h.view.askedTexts().join('|')));
        } else if (event == "registries created") {
            c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        } else if (event == "registries removed") {
            h.view.answers = {Message::Yes};
            c.removeRegistries();
        } else if (event == "backup") {
            h.view.folders = {h.temp.path()};
            QVERIFY(c.downloadBackup());
        } else if (event == "re-sync") {
            h.view.answers = {Message::No};
            c.resyncHomepage();
            QCOMPARE(h.memo().last(), "Übertragung Abgeschlossen");
        } else if (event == "newer search") {
            c.searchChanges();
        }

        const qsizetype connectedBefore = connections(c);
        const UpdateOutcome outcome = c.sendChanges(found);
        QCOMPARE(outcome.kind, UpdateOutcome::Kind::Refused);
        QCOMPARE(h.memo().last(), staleText());
        QCOMPARE(connections(c), connectedBefore);
        if (event != "re-sync")
            QVERIFY(!QFile::exists(server.root() + "/name/neu.htm"));
        QVERIFY(!QFile::exists(server.root() + "/b/neu.htm"));
    }

    // A project chosen after the search: "Aktuallisieren" sends nothing into its server folder.
    void foreignChangesAreNotSent()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = siteInStep(h, server);
        Harness::writeFile(at(h, "neu.htm"), "neu", kTime);
        c.searchChanges();
        // Same slot, another server directory: only the owner tells the set apart.
        c.state().serverDirectory = "/b/";
        QDir().mkpath(server.root() + "/b");
        c.applyLock();
        c.runUpdate();
        QCOMPARE(h.memo().last(), staleText());
        QCOMPARE(connections(c), 0);
        QVERIFY(treeOf(server.root() + "/b").isEmpty());
    }

    // A name the name check refused is never sent: not by "Aktuallisieren" after a later
    // operation unlocked the window, not after a re-sync, whose server directory stays as it is.
    void refusedNamesNeverReachTheServer_data()
    {
        QTest::addColumn<bool>("resync");
        QTest::newRow("search") << false;
        QTest::newRow("re-sync") << true;
    }
    void refusedNamesNeverReachTheServer()
    {
        QFETCH(bool, resync);
        FtpTestServer server;
        Harness h;
        MainController& c = siteInStep(h, server);
        Harness::writeFile(at(h, "mein bild.htm"), "b", kTime);
        const auto serverBefore = treeOf(server.root());
        if (resync) {
            h.view.answers = {Message::No};
            c.resyncHomepage();
        } else {
            c.searchChanges();
        }
        QCOMPARE(h.view.namingHintShown, 1);
        QVERIFY(!c.model().enabled.update);
        c.trigger(Command::RefreshStructure); // any operation unlocks the window
        QVERIFY(c.model().enabled.update);
        c.runUpdate();
        c.runUpdate();
        QCOMPARE(h.memo().last(), "Nichts übertragen: ungültige Namen, bitte korrigieren.");
        QCOMPARE(connections(c), 0);
        QCOMPARE(treeOf(server.root()), serverBefore);
    }

    // An update run that deleted a file and then failed, answered "Nein": the backup after it
    // works from its own listing of the server, not from what the run left in the window.
    void backupAfterFailedRunListsTheServer()
    {
        FtpTestServer server({"--refuse", "STOR=550 Permission denied."});
        Harness h;
        MainController& c = siteInStep(h, server);
        QFile::remove(at(h, "weg.htm"));
        Harness::writeFile(at(h, "neu.htm"), "neu", kTime);
        c.searchChanges();
        h.view.answers = {Message::Cancel, Message::No};
        c.runUpdate();
        QVERIFY(!QFile::exists(server.root() + "/name/weg.htm"));
        QCOMPARE(c.model().filesToDelete.items, QStringList{"/name/<>weg.htm"});
        h.view.asked.clear();
        h.view.folders = {h.temp.path()};
        QVERIFY(c.downloadBackup());
        QCOMPARE(h.memo().last(), "FTPBackup erfolgreich durchgeführt");
        QVERIFY(c.log().protocol().filter("try to download file ---> /name/weg.htm").isEmpty());
        QCOMPARE(treeOf(h.temp.path() + "/[A]FTPBackupI/name"), treeOf(server.root() + "/name"));
    }

    // Registry creation writes no registry that would hold one line for two names: it reports
    // the name it cannot hold as the search does.
    void creationRefusesNamesTheRegistryCannotHold()
    {
        Harness h;
        MainController& c = h.start();
        h.useProject();
        Harness::writeFile(at(h, "a.htm"), "a", kTime);
        Harness::writeFile(at(h, "sub/ā.htm"), "ā", kTime);
        h.view.answers = {Message::Yes};
        c.createRegistries();
        QCOMPARE(h.view.namingHintShown, 1);
        QCOMPARE(c.model().namingHintPaths,
                 QStringList{at(h, "sub/ā.htm") + "  – " + NameCheck::registryCannotHoldReason()});
        QCOMPARE(h.memo().last(), "Datei bzw. Ordnername ungültig, bitte korrigieren!");
        QVERIFY(!QFile::exists(at(h, "zzz.rgs")));
        QVERIFY(!QFile::exists(at(h, "sub/zzz.rgs")));
        QCOMPARE(c.state().busy, 0);
    }

    // In the compact view a re-sync runs the update once: "Nein" to the repeat ends it.
    void compactResyncRunsOnce()
    {
        FtpTestServer server({"--refuse", "STOR=550 Permission denied."});
        Harness h;
        MainController& c = siteInStep(h, server);
        c.showCompactView();
        h.view.answers = {Message::No, Message::Cancel, Message::No};
        c.resyncHomepage();
        QCOMPARE(h.view.askedTexts().filter("Aktualisierung erneut starten?").size(), 1);
        QCOMPARE(h.view.askedTexts().filter("Bei der Übertragung sind Fehler aufgetreten").size(), 1);
        // The check's listing of the server, and the one run.
        QCOMPARE(connections(c), 2);
        QCOMPARE(c.state().busy, 0);
    }

    // The closing line counts every failure, a folder the walk could not enter included. The
    // server lists "geist" without a kind, and has no such folder.
    void closingLineCountsEveryFailure_data()
    {
        QTest::addColumn<bool>("backup");
        QTest::addColumn<QString>("closing");
        QTest::newRow("backup") << true << "1 Datei gesichert, 3 Ordner angelegt, 1 Fehler";
        // The walk's failure and the removal of "geist" that follows from it.
        QTest::newRow("update run") << false << "0 Dateien hochgeladen, 0 Ordner angelegt, 1 Datei gelöscht, 1 Ordner gelöscht, 2 Fehler";
    }
    void closingLineCountsEveryFailure()
    {
        QFETCH(bool, backup);
        QFETCH(QString, closing);
        QTemporaryDir scratch;
        Harness::writeFile(scratch.path() + "/names", "a.htm\ngeist\n");
        FtpTestServer server({"--listing", "/name/ordner=" + scratch.path() + "/names"});
        Harness h;
        MainController& c = siteInStep(h, server);
        if (backup) {
            QDir(server.root() + "/name").removeRecursively();
            Harness::writeFile(server.root() + "/name/ordner/a.htm", "a");
            h.view.folders = {h.temp.path()};
            h.view.answers = {Message::Cancel};
            QVERIFY(!c.downloadBackup());
        } else {
            QFile::setPermissions(at(h, "ordner/zzz.rgs"), QFile::ReadOwner | QFile::WriteOwner);
            QDir(at(h, "ordner")).removeRecursively();
            c.searchChanges();
            h.view.answers = {Message::Cancel, Message::No};
            c.runUpdate();
        }
        QVERIFY2(h.memo().contains(closing), qPrintable(h.memo().join('\n')));
        QCOMPARE(h.memo().last(), "Fehler beim Übertragen der Daten!");
    }

    // The view stays usable while the search runs. Switched meanwhile, it does not decide:
    // "Suche Änderungen" (details) sends nothing, "Suche und Aktuallisiere" (compact) sends.
    void viewSwitchedDuringSearch_data()
    {
        QTest::addColumn<bool>("clickedInCompact");
        QTest::newRow("details, switched to compact") << false;
        QTest::newRow("compact, switched to details") << true;
    }
    void viewSwitchedDuringSearch()
    {
        QFETCH(bool, clickedInCompact);
        FtpTestServer server;
        Harness h;
        MainController& c = siteInStep(h, server);
        if (clickedInCompact)
            c.showCompactView();
        Harness::writeFile(at(h, "neu.htm"), "neu", kTime);
        h.view.onProcessEvents = [&] {
            if (c.model().statusText.startsWith("Prüfung läuft"))
                c.trigger(clickedInCompact ? Command::DetailedView : Command::CompactView);
        };
        c.searchChanges();
        h.view.onProcessEvents = nullptr;
        QCOMPARE(c.state().compactMode, clickedInCompact ? 0 : 1);
        QCOMPARE(connections(c), clickedInCompact ? 1 : 0);
        QCOMPARE(QFile::exists(server.root() + "/name/neu.htm"), clickedInCompact);
    }

    // A run that failed, answered "Nein", a view round trip (the project file saved silently),
    // and a second click on "Aktuallisieren": the same changes are sent and recorded.
    void repeatClickAfterFailedRunSends()
    {
        FtpTestServer server({"--refuse-once", "STOR=550 Busy."});
        Harness h;
        MainController& c = siteInStep(h, server);
        Harness::writeFile(at(h, "neu.htm"), "neu", kTime);
        c.searchChanges();
        h.view.answers = {Message::Cancel, Message::No};
        c.runUpdate();
        QVERIFY(!QFile::exists(server.root() + "/name/neu.htm"));
        c.showCompactView();
        c.showDetailedView();
        QVERIFY(c.model().enabled.update);
        c.runUpdate();
        QCOMPARE(connections(c), 2);
        QCOMPARE(Harness::readFile(server.root() + "/name/neu.htm"), QByteArray("neu"));
        QCOMPARE(h.memo().last(), "Übertragung Abgeschlossen");
        c.searchChanges();
        QVERIFY(!c.hasChangesToSend());
    }

    // Clicks that change nothing a search would find leave the changes sendable.
    void declinedOperationsKeepChangesSendable_data()
    {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QList<Message::Button>>("answers");
        QTest::newRow("creation declined") << Command::CreateRegistries << QList<Message::Button>{Message::No};
        QTest::newRow("removal declined") << Command::RemoveRegistries << QList<Message::Button>{Message::No};
        QTest::newRow("no backup folder") << Command::DownloadBackup << QList<Message::Button>{};
        QTest::newRow("re-sync cancelled") << Command::ResyncHomepage << QList<Message::Button>{Message::Cancel};
        QTest::newRow("structure refreshed") << Command::RefreshStructure << QList<Message::Button>{};
    }
    void declinedOperationsKeepChangesSendable()
    {
        QFETCH(Command, command);
        QFETCH(QList<Message::Button>, answers);
        FtpTestServer server;
        Harness h;
        MainController& c = siteInStep(h, server);
        Harness::writeFile(at(h, "neu.htm"), "neu", kTime);
        c.searchChanges();
        h.view.answers = answers;
        c.trigger(command);
        QVERIFY(c.hasChangesToSend());
        c.runUpdate();
        QCOMPARE(Harness::readFile(server.root() + "/name/neu.htm"), QByteArray("neu"));
    }

    // "Ja" to the backup question, then "Abbrechen" in the folder chooser: no backup is made,
    // so the re-sync must not go on to empty the server.
    void resyncWithoutChosenBackupFolderStops()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = siteInStep(h, server);
        Harness::writeFile(server.root() + "/name/nur-hier.htm", "einzige Kopie");
        h.view.answers = {Message::Yes};
        c.resyncHomepage();
        QCOMPARE(h.view.folderCaptions.size(), 1);
        QCOMPARE(Harness::readFile(server.root() + "/name/nur-hier.htm"), QByteArray("einzige Kopie"));
        QCOMPARE(connections(c), 0);
    }

    // "Löschen" in the FTP log window (usable while a run works) during a run: the closing
    // line still counts the run's two refused uploads.
    void closingLineCountsAfterLogCleared()
    {
        FtpTestServer server({"--refuse", "STOR=550 Permission denied."});
        Harness h;
        MainController& c = siteInStep(h, server);
        c.setTransferConnections(1);
        Harness::writeFile(at(h, "neu1.htm"), "1", kTime);
        Harness::writeFile(at(h, "neu2.htm"), "2", kTime);
        c.searchChanges();
        h.view.answers = {Message::Cancel, Message::No};
        c.runUpdate(); // two errors in the log from before
        bool cleared = false;
        h.view.onProcessEvents = [&] {
            if (!cleared && c.model().statusText.startsWith("Übertrage Datei")) {
                cleared = true;
                c.clearTransferLog();
            }
        };
        h.view.answers = {Message::Cancel, Message::No};
        c.runUpdate();
        h.view.onProcessEvents = nullptr;
        QVERIFY(cleared);
        QVERIFY2(h.memo().contains("0 Dateien hochgeladen, 0 Ordner angelegt, 0 Dateien gelöscht, 0 Ordner gelöscht, 2 Fehler"),
                 qPrintable(h.memo().join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestOperations)
#include "tst_operations.moc"
