// The structure listing, creating and removing registries, and the missing-registry hint
// window's buttons.
#include "Harness.h"
#include "NameCheck.h"
#include "TextFile.h"
#include "StructureListing.h"
#include "Trees.h"

#include <QtTest>

// Lets the enum travel in a QVariant, which the test table of hintWindowButtons needs for its
// "choice" column. The macro has to stand outside any class.
Q_DECLARE_METATYPE(RegistryHintChoice)

class TestStructure : public QObject
{
    Q_OBJECT

private:
    // The second part is read as Latin-1, so it must be plain ASCII; names with umlauts need
    // another way. An empty part leaves a slash at the end, which renameFailsHalfWay makes use of.
    static QString join(const QString& a, const char* b) { return a + QLatin1Char('/') + QLatin1String(b); }

private slots:
    void orderIncludesHiddenAndFollowsLinksOnce()
    {
        Harness h;
        MainController& c = h.start();
        h.useProject();
        const QString s = h.site();
        for (const char* d : {"b", "a/x", ".versteckt/tief", "A2"})
            QDir().mkpath(join(s, d));
        // The registry's presence in the root is enough to keep the hint window closed, whatever
        // it contains.
        Harness::writeFile(join(s, "zzz.rgs"), "x");
        QVERIFY(QFile::link(s, join(s, "a/x/zurueck"))); // a cycle
        c.trigger(Command::RefreshStructure);
        // Each folder comes before those inside it, and neighbours are sorted without regard to
        // case: "A2" stands between "a" and "b", where a plain comparison would put it before "a".
        // The link back to the site adds no entry.
        QCOMPARE(c.model().structure.items,
                 (QStringList{s, join(s, ".versteckt"), join(s, ".versteckt/tief"), join(s, "a"), join(s, "a/x"),
                              join(s, "A2"), join(s, "b")}));
        QCOMPARE(h.view.registryHintShown, 0);
        QCOMPARE(h.memo().mid(0, 3), (QStringList{QStringLiteral("Verzeichnisstruktur wird eingelesen, bitte warten..."),
                                                  QStringLiteral("Verzeichnisstruktur wird aufbereitet, bitte warten..."),
                                                  QStringLiteral("Verzeichnisstruktur wurde eingelesen")}));
        QCOMPARE(c.state().busy, 0);
        QVERIFY(c.model().enabled.search);
    }

    // Folder links are never followed: every walk ends, each folder is handled at its own path,
    // nothing is written outside the site, and a link to a folder outside it is reported.
    void folderLinks()
    {
        Harness h;
        MainController& c = h.start();
        h.useProject();
        const QString s = h.site();
        const QString outside = h.temp.path() + "/draussen";
        Harness::writeFile(join(s, "echt/e.htm"), "e");
        Harness::writeFile(join(outside, "o.htm"), "o");
        // Two links that exist before the registries: one to a neighbouring folder, one back up to
        // the site. Neither may appear in the structure.
        QVERIFY(QFile::link(join(s, "echt"), join(s, "innen")));
        QVERIFY(QFile::link(s, join(s, "echt/zurueck")));
        c.trigger(Command::RefreshStructure);
        QCOMPARE(c.model().structure.items, (QStringList{s, join(s, "echt")}));
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        QCOMPARE(h.memo().last(), "Die erzeugten Dateien \"zzz.rgs\" nicht manuel löschen oder ändern!");
        QVERIFY(!h.registry(join(s, "echt")).isEmpty());
        // The link is left out of the site's registry too, not only out of the structure list.
        QVERIFY(h.registry(s).filter("innen").isEmpty());

        // Links made after the registries: one to the outside, and cycles inside a new folder.
        QVERIFY(QFile::link(outside, join(s, "aussen")));
        QDir().mkpath(join(s, "neu"));
        QVERIFY(QFile::link(s, join(s, "neu/zurueck")));
        QVERIFY(QFile::link(join(s, "neu"), join(s, "neu/selbst")));
        c.searchChanges();
        // Only the link that leads outside is reported. Those within the site, including the two
        // cycles in "neu", are passed over without a word.
        QCOMPARE(c.model().namingHintPaths, QStringList{join(s, "aussen") + "  – " + NameCheck::outsideLinkReason()});
        // An entry is the path of the parent folder, a slash, then "<>" in front of the new name.
        QCOMPARE(c.model().foldersToCreate.items, QStringList{s + "/<>neu"});
        // "neu" holds nothing but links, so there is no file to upload, and the outside folder's
        // o.htm must not turn up here either.
        QVERIFY(c.model().filesToUpload.items.isEmpty());
        QVERIFY(c.model().foldersToRemove.items.isEmpty());

        h.view.answers = {Message::Yes};
        c.removeRegistries();
        QVERIFY(!QFile::exists(join(outside, "zzz.rgs")));
        // Still just the one file: neither creating nor removing registries, nor the search, went
        // through the link.
        QCOMPARE(treeOf(outside), (QMap<QString, QByteArray>{{"/o.htm", "o"}}));
    }

    // A missing-registry status left by a cancelled hint window does not swallow a later search.
    void staleMissingRegistryStatus()
    {
        Harness h;
        MainController& c = h.start();
        h.useProject();
        // No answer is prepared for the hint window, and it leaves the missing-registry status
        // behind. The search further down must not take that old status for its own result.
        c.trigger(Command::RefreshStructure);
        QCOMPARE(h.view.registryHintShown, 1);
        // Started without a trigger, the creation asks first and reports afterwards, hence two
        // answers.
        h.view.answers = {Message::Yes, Message::Ok};
        c.createRegistries();
        // Written after the registries, so that it counts as new.
        Harness::writeFile(join(h.site(), "neu.htm"), "n");
        c.searchChanges();
        QCOMPARE(c.model().filesToUpload.items, QStringList{h.site() + "/<>neu.htm"});
    }

    void unreadableSubdirectoryListedWithoutContents()
    {
        Harness h;
        MainController& c = h.start();
        h.useProject();
        QDir().mkpath(join(h.site(), "zu/innen"));
        Harness::writeFile(join(h.site(), "zzz.rgs"), "x");
        // The harness's file system plays the unreadable folder. Real permission bits would not
        // hold back a test run as root.
        h.fs.unreadable = {join(h.site(), "zu")};
        c.trigger(Command::RefreshStructure);
        QCOMPARE(c.model().structure.items, (QStringList{h.site(), join(h.site(), "zu")}));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("memo");
        // Status 2 is a root that does not exist, status 1 one with a blank in its name. The first
        // is turned down before the reading is announced, so its memo has one line and not two.
        QTest::newRow("missing") << QStringLiteral("/gibt/es/nicht") << 2
                                 << QStringList{QStringLiteral("Ungültiges \"lokales Verzeichnis\"!")};
        QTest::newRow("blank") << QStringLiteral("mit blank") << 1
                               << QStringList{QStringLiteral("Verzeichnisstruktur wird eingelesen, bitte warten..."),
                                              QStringLiteral("Ungültiges \"lokales Verzeichnis\"!")};
    }
    void failures()
    {
        QFETCH(QString, root);
        QFETCH(int, status);
        QFETCH(QStringList, memo);
        Harness h;
        MainController& c = h.start();
        QString path = root;
        // The blank root has to exist, or it would be refused as missing and the row would test
        // the wrong case.
        if (status == 1) {
            path = h.temp.path() + QStringLiteral("/") + root;
            QDir().mkpath(path);
        }
        c.setLocalDirectory(path);
        c.model().memo.clear(); // the hint of a project not set up aside
        int lockedDuringRun = 0;
        // Adds up the lock each time the program lets events through, so the sum is above 0 only
        // if the window was locked while the run was going on.
        h.view.onProcessEvents = [&] { lockedDuringRun += c.state().busy; };
        c.trigger(Command::RefreshStructure);
        QCOMPARE(c.state().localDirStatus, status);
        QVERIFY(c.model().structure.items.isEmpty());
        QVERIFY(c.model().localDirectoryInvalid);
        QCOMPARE(h.memo(), memo);
        QCOMPARE(c.state().busy, 0);
        // The run with a blank in the path gets far enough to lock the window; the one with a
        // missing root ends before that. Both must leave the lock at 0.
        QCOMPARE(lockedDuringRun > 0, status == 1);
        // Choosing a valid directory clears the mark and the status by itself, without a new
        // listing.
        c.setLocalDirectory(h.site());
        QVERIFY(!c.model().localDirectoryInvalid);
        QCOMPARE(c.state().localDirStatus, 0);
    }

    void missingRegistryOpensHint()
    {
        Harness h;
        MainController& c = h.start();
        h.useProject();
        c.trigger(Command::RefreshStructure);
        QCOMPARE(h.view.registryHintShown, 1);
        // Status 3 stands for a root without a registry.
        QCOMPARE(c.state().localDirStatus, 3);
        QCOMPARE(h.memo().last(), QStringLiteral("Reg-Datei nicht gefunden!"));
        // The registry is still missing, but with the check switched off the folders are listed
        // all the same and the window does not open a second time.
        QCOMPARE(c.operation<StructureListing>().run(StructureListing::RegistryCheck::Off).outcome,
                 StructureListing::Outcome::Listed);
        QCOMPARE(h.view.registryHintShown, 1);
    }

    void lockedClickDoesNothing()
    {
        Harness h;
        MainController& c = h.start();
        h.useProject();
        // Set by hand, as if a run were under way. The command must then be dropped in silence,
        // with neither a list nor a memo line.
        c.state().busy = 1;
        c.applyLock();
        c.trigger(Command::RefreshStructure);
        QVERIFY(c.model().structure.items.isEmpty());
        QVERIFY(h.memo().isEmpty());
    }

    void creationModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("lastMemo");
        QTest::addColumn<QStringList>("boxes");
        const QString question = QStringLiteral("Sollen die Reg-Dateien neu angelegt und somit Webkiste zurückgesetzt werden?");
        const QString done = QStringLiteral("Reg-Datei wurde Erstellt, Webkiste ist aktiviert.");
        // The three modes differ in what they say: the menu asks first and reports at the end, the
        // hint window only reports since its button was already the answer, and the update run
        // shows no box and ends with its own memo line.
        QTest::newRow("menu") << 0 << QStringLiteral("Die erzeugten Dateien \"zzz.rgs\" nicht manuel löschen oder ändern!")
                              << QStringList{question, done};
        QTest::newRow("update run") << 1 << QStringLiteral("Übertragung Abgeschlossen") << QStringList();
        QTest::newRow("hint window") << 2 << QStringLiteral("Die erzeugten Dateien \"zzz.rgs\" nicht manuel löschen oder ändern!")
                                     << QStringList{done};
    }
    void creationModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, lastMemo);
        QFETCH(QStringList, boxes);
        Harness h;
        MainController& c = h.start();
        h.useProject();
        QDir().mkpath(join(h.site(), "a/b"));
        Harness::writeFile(join(h.site(), "a/x.htm"), "x");
        // Leftovers of an earlier search. New registries make such results void, so the lists and
        // the caption must be reset and the update button disabled.
        c.model().filesToUpload.items = {QStringLiteral("alt")};
        c.model().localCaption = QStringLiteral("Zahlen");
        h.view.answers = {Message::Yes};
        if (mode == 0) {
            c.createRegistries();
        } else if (mode == 2) {
            c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        } else {
            // What a search saw in every directory.
            SearchRecord seen;
            // Builds each registry in memory from the folder's present state, without writing it.
            // The update run hands over what the search saw, so that record() stores that state
            // and not a later one.
            for (const QString& d : {h.site(), join(h.site(), "a"), join(h.site(), "a/b")}) {
                seen.directories << d;
                seen.registries.insert(d, TextFile::encode(Registry::DirectoryListing(h.fs, d, TimeFormats::german(), 0)));
            }
            c.operation<RegistryCreation>().record(seen);
        }
        // Three folders, the site, "a" and "a/b", at two steps each make 6. The removal test gets
        // the same number from its three folders.
        QCOMPARE(c.model().progressMax, 6);
        QCOMPARE(h.memo().last(), lastMemo);
        QCOMPARE(h.view.askedTexts(), boxes);
        QVERIFY(c.model().filesToUpload.items.isEmpty());
        QCOMPARE(c.model().localCaption, QStringLiteral(" Lokal "));
        QVERIFY(!c.model().enabled.update);
        QCOMPARE(c.state().busy, 0);
        for (const QString& d : c.model().structure.items) {
            QVERIFY(QFile::exists(d + QStringLiteral("/zzz.rgs")));
            // Registries are left write-protected, so code that replaces one has to reckon with
            // that.
            QVERIFY(!(QFile::permissions(d + QStringLiteral("/zzz.rgs")) & QFile::WriteOwner));
        }
        QCOMPARE(h.registry(join(h.site(), "a")).size(), 4); // ., .., b, x.htm
    }

    void creationAnsweredNo()
    {
        Harness h;
        MainController& c = h.start();
        h.useProject();
        h.view.answers = {Message::No};
        c.trigger(Command::CreateRegistries);
        // After a "No" not even the structure is read.
        QVERIFY(c.model().structure.items.isEmpty());
        QVERIFY(!QFile::exists(join(h.site(), "zzz.rgs")));
    }

    // Also where the file system refuses to rename onto a protected file (a mounted Windows
    // share): the registry is unprotected for the rename, and protected again.
    void creatingTwiceRecordsRegistry_data()
    {
        QTest::addColumn<bool>("refusesProtected");
        QTest::newRow("replaces protected files") << false;
        QTest::newRow("refuses to replace protected files") << true;
    }
    void creatingTwiceRecordsRegistry()
    {
        QFETCH(bool, refusesProtected);
        Harness h;
        // Makes the harness's file system refuse a rename onto a write-protected file, which every
        // registry is after its first creation.
        h.fs.renameRefusesProtected = refusesProtected;
        MainController& c = h.start();
        h.useProject();
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        // The second run is the one that matters: it has to replace protected registries that the
        // first run left.
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        QCOMPARE(h.memo().last(), QStringLiteral("Die erzeugten Dateien \"zzz.rgs\" nicht manuel löschen oder ändern!"));
        const QStringList lines = h.registry(h.site());
        // The lines are ".", ".." and the registry itself, which the first run could not record
        // because it did not exist yet. In creationModes, where registries are made once, no such
        // line is counted.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[2].startsWith(QStringLiteral("zzz.rgs <time> ")));
        QVERIFY(!QFile::exists(join(h.site(), "zzz.rgs.neu")));
        QVERIFY(!(QFile::permissions(join(h.site(), "zzz.rgs")) & QFile::WriteOwner));
    }

    // "." and ".." record the folder's own time and the one of the folder above.
    void registriesRecordFolderTimes()
    {
        Harness h;
        MainController& c = h.start();
        // The registries hold local times, so the offset set here must be the 3600 that the
        // expected lines below use.
        h.clock.setUtcOffset(3600);
        h.useProject();
        // Files and folders come first and the times last, because creating an entry changes the
        // time of the folder that holds it, while setting a time does not touch the folder above.
        Harness::writeFile(join(h.site(), "a/b/x.htm"), "x");
        const qint64 site = LocalDateTime{2019, 3, 4, 5, 6, 8}.toSeconds();
        const qint64 a = LocalDateTime{2020, 1, 2, 3, 4, 6}.toSeconds();
        const qint64 b = LocalDateTime{2021, 7, 8, 9, 10, 12}.toSeconds();
        Harness::setTime(join(h.site(), "a/b"), b);
        Harness::setTime(join(h.site(), "a"), a);
        Harness::setTime(h.site(), site);
        // Putting a registry into a folder changes that folder's time as well. The expected lines
        // therefore hold only if all the times are read before the first registry is put in place.
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        const auto line = [](const char* name, qint64 utc) {
            return Registry::makeLine(QString::fromUtf8(name), TimeFormats::german(), Registry::recordedTime(utc, 3600));
        };
        // The site's own ".." is not checked, as it carries the time of the temporary directory
        // above, which the test does not set.
        QCOMPARE(h.registry(h.site()).value(0), line(".", site));
        QCOMPARE(h.registry(h.site()).value(2), line("a", a));
        // With three different dates a mix-up shows at once: in "a" the own time is that of 2020,
        // the parent's 2019 and that of "b" 2021.
        QCOMPARE(h.registry(join(h.site(), "a")).mid(0, 3), (QStringList{line(".", a), line("..", site), line("b", b)}));
        QCOMPARE(h.registry(join(h.site(), "a/b")).mid(0, 2), (QStringList{line(".", b), line("..", a)}));
    }

    void unwritableRegistryStopsAndKeepsOthers()
    {
        Harness h;
        MainController& c = h.start();
        h.useProject();
        QDir().mkpath(join(h.site(), "a"));
        QDir().mkpath(join(h.site(), "b"));
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        const QByteArray before = Harness::readFile(join(h.site(), "a/zzz.rgs"));
        // With this file a new registry for "a" would differ from the old one, so the comparison
        // below can tell whether it was replaced.
        Harness::writeFile(join(h.site(), "a/neu.htm"), "x");
        h.fs.failWritesUnder = join(h.site(), "b");
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        // "a" comes before "b" in the order of folders, yet its registry is unchanged: every new
        // registry is written under another name first, and none is put in place unless all could
        // be written.
        QCOMPARE(Harness::readFile(join(h.site(), "a/zzz.rgs")), before);
        QVERIFY(h.view.asked.last().text.contains(QStringLiteral("konnte nicht geschrieben werden")));
        QCOMPARE(c.state().busy, 0);
        QVERIFY(c.model().enabled.search);
        QVERIFY(!QFile::exists(join(h.site(), "a/zzz.rgs.neu")));
    }

    // The staged registries never overwrite a file of the user's; a leftover of an earlier run
    // that ended half-way is cleared away.
    void stagedRegistryName()
    {
        Harness h;
        MainController& c = h.start();
        h.useProject();
        const QString s = h.site();
        // Looks like a staging file but belongs to the user; the name in use is the longer one
        // ending in ".webkiste-neu".
        Harness::writeFile(join(s, "zzz.rgs.neu"), "meins");
        // A leftover is known by its content, not by its name alone: this text begins like a
        // registry, with a line for ".", and may be cleared away even though it breaks off.
        Harness::writeFile(join(s, "alt/zzz.rgs.webkiste-neu"), ". <time> 01.01.2020 10:00:00\r\nalt");
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        QCOMPARE(Harness::readFile(join(s, "zzz.rgs.neu")), QByteArray("meins"));
        QVERIFY(!QFile::exists(join(s, "alt/zzz.rgs.webkiste-neu")));
        QVERIFY(!h.registry(join(s, "alt")).isEmpty());

        // The same name, but content that is no registry. It is taken for the user's file, and the
        // run must stop before any registry is replaced.
        Harness::writeFile(join(s, "alt/zzz.rgs.webkiste-neu"), "fremd");
        const QByteArray before = Harness::readFile(join(s, "zzz.rgs"));
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        QCOMPARE(Harness::readFile(join(s, "alt/zzz.rgs.webkiste-neu")), QByteArray("fremd"));
        QCOMPARE(Harness::readFile(join(s, "zzz.rgs")), before);
        QVERIFY(h.view.askedTexts().last().endsWith("Die Reg-Dateien wurden nicht verändert."));
    }

    // A registry that cannot be put in place after others were: the message names those.
    void renameFailsHalfWay()
    {
        Harness h;
        MainController& c = h.start();
        h.useProject();
        const QString s = h.site();
        QDir().mkpath(join(s, "a"));
        QDir().mkpath(join(s, "b"));
        // Unlike failWritesUnder, this lets the new registry be written in "b" and fails only when
        // it is moved to its final name. By then the site and "a", which come earlier in the
        // order, have theirs.
        h.fs.failRenamesInto = join(s, "b");
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        QCOMPARE(h.view.asked.last().text,
                 "Die Reg-Datei im Verzeichnis\n" + join(s, "b") + "\nkonnte nicht geschrieben werden "
                 "(Eingabe-/Ausgabefehler).\nDie Reg-Dateien dieser Verzeichnisse wurden bereits ersetzt:\n"
                 + s + "\n" + join(s, "a"));
        QVERIFY(!h.registry(join(s, "a")).isEmpty());
        QVERIFY(!QFile::exists(join(s, "b/zzz.rgs")));
        // Staged files must be gone from each folder, also from "b", where the rename failed. The
        // empty name stands for the site itself; the double slash this gives does no harm.
        for (const char* d : {"", "a", "b"})
            QVERIFY(!QFile::exists(join(s, d) + "/zzz.rgs.webkiste-neu"));
        QCOMPARE(c.state().busy, 0);
    }

    void blankRootCreatesNothing()
    {
        Harness h;
        MainController& c = h.start();
        const QString root = h.temp.path() + QStringLiteral("/mit blank");
        QDir().mkpath(root);
        c.setLocalDirectory(root);
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        QVERIFY(!QFile::exists(root + QStringLiteral("/zzz.rgs")));
        // The refusal goes to the memo only, with no message box.
        QVERIFY(h.view.asked.isEmpty());
        QCOMPARE(h.memo().last(), QStringLiteral("Ungültiges \"lokales Verzeichnis\"!"));
    }

    void missingRootForCreationAndRemoval()
    {
        Harness h;
        MainController& c = h.start();
        c.setLocalDirectory(QStringLiteral("/gibt/es/nicht"));
        c.model().memo.clear(); // the hint of a project not set up aside
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        // The same status that a listing sets for a missing root.
        QCOMPARE(c.state().localDirStatus, 2);
        QCOMPARE(h.memo(), (QStringList{QStringLiteral("Ungültiges \"lokales Verzeichnis\"!"),
                                        QStringLiteral("Ungültiges \"lokales Verzeichnis\"!")}));
    }

    void removal()
    {
        Harness h;
        MainController& c = h.start();
        h.useProject();
        QDir().mkpath(join(h.site(), "a"));
        QDir().mkpath(join(h.site(), "b"));
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        // The registry is write-protected, and some systems do not delete such a file, so the
        // protection is lifted first. With the file gone by hand, the removal must cope with a
        // folder that has no registry.
        QFile::setPermissions(join(h.site(), "b/zzz.rgs"), QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(join(h.site(), "b/zzz.rgs"));
        c.model().foldersToCreate.items = {QStringLiteral("bleibt")};
        h.view.answers = {Message::Yes};
        c.trigger(Command::RemoveRegistries);
        // Two steps for each of the three folders, "b" included although it has nothing left to
        // remove.
        QCOMPARE(c.model().progressMax, 6);
        QVERIFY(!QFile::exists(join(h.site(), "zzz.rgs")));
        QVERIFY(!QFile::exists(join(h.site(), "a/zzz.rgs")));
        QCOMPARE(h.memo().last(), QStringLiteral("Reg-Dateien wurden entfernt, Webkiste ist deaktiviert!"));
        // Removal leaves the lists of a search as they are, in contrast to creation, which empties
        // them.
        QCOMPARE(c.model().foldersToCreate.items, QStringList{QStringLiteral("bleibt")});
    }

    // A registry that stays is named, and the program does not claim to be switched off.
    void removalThatFails()
    {
        Harness h;
        MainController& c = h.start();
        h.useProject();
        QDir().mkpath(join(h.site(), "a"));
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        // Only "a" refuses. The site's registry must still be removed, so one failure does not
        // save the others.
        h.fs.failRemovesUnder = join(h.site(), "a");
        h.view.answers = {Message::Yes};
        c.trigger(Command::RemoveRegistries);
        QVERIFY(!QFile::exists(join(h.site(), "zzz.rgs")));
        QVERIFY(QFile::exists(join(h.site(), "a/zzz.rgs")));
        // The last two memo lines: first the file that stayed with the reason, then the closing
        // line, which takes the place of "Webkiste ist deaktiviert!".
        QCOMPARE(h.memo().mid(h.memo().size() - 2),
                 (QStringList{"Reg-Datei nicht entfernt: " + join(h.site(), "a/zzz.rgs") + " (Keine Berechtigung)",
                              QStringLiteral("Nicht alle Reg-Dateien konnten entfernt werden!")}));
    }

    // The hint window's answer ends with what it answers: a search started afterwards searches
    // (after "Reg's neu Anlegen" it reports the edit made since).
    void hintWindowButtons_data()
    {
        QTest::addColumn<RegistryHintChoice>("choice");
        QTest::addColumn<int>("status");
        // Creating the registries clears the status to 0, while "Abbruch" leaves the 3 of a
        // missing registry.
        QTest::newRow("Reg's neu Anlegen") << RegistryHintChoice::CreateRegistries << 0;
        QTest::newRow("Abbruch") << RegistryHintChoice::Cancel << 3;
    }
    void hintWindowButtons()
    {
        QFETCH(RegistryHintChoice, choice);
        QFETCH(int, status);
        const bool create = choice == RegistryHintChoice::CreateRegistries;
        Harness h;
        MainController& c = h.start();
        h.useProject();
        h.view.hintChoices = {choice};
        c.trigger(Command::RefreshStructure);
        QCOMPARE(c.state().localDirStatus, status);
        QCOMPARE(QFile::exists(join(h.site(), "zzz.rgs")), create);
        if (create)
            QCOMPARE(h.view.askedTexts(), QStringList{QStringLiteral("Reg-Datei wurde Erstellt, Webkiste ist aktiviert.")});
        // Written after the window was answered, so registries made there do not know the file
        // yet.
        Harness::writeFile(join(h.site(), "neu.htm"), "x");
        c.searchChanges();
        QCOMPARE(c.model().filesToUpload.items,
                 create ? QStringList{join(h.site(), "<>neu.htm")} : QStringList());
        // After "Abbruch" there is still no registry, so the search finds nothing to compare with
        // and opens the window a second time. After creation it runs through and the count stays
        // at 1.
        QCOMPARE(h.view.registryHintShown, create ? 1 : 2);
        // Whatever the first answer was, a search leaves no status behind, unlike the cancelled
        // refresh above.
        QCOMPARE(c.state().localDirStatus, 0);
    }

    void hintMemo()
    {
        const QStringList memo = StructureListing::registryHintText();
        // The heading, its underline and a line of a single blank come first, so the text itself
        // starts at index 3.
        QCOMPARE(memo.mid(0, 3), (QStringList{QStringLiteral("Mehr darüber"), QStringLiteral("------------"), QStringLiteral(" ")}));
        QVERIFY(memo[3].startsWith(QStringLiteral("Die Reg-Dateien (zzz.rgs) werden benötigt")));
        QVERIFY(memo[3].endsWith(QStringLiteral("nutzen wollen. ")));
    }
};

QTEST_GUILESS_MAIN(TestStructure)
#include "tst_structure.moc"
