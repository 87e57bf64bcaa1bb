// The change search and the name rules.
#include "ChangeSearch.h"
#include "Harness.h"
#include "LocaleTimeFormats.h"
#include "NameCheck.h"
#include "Registry.h"
#include "TextFile.h"
#include "Trees.h"

#include <QtTest>

namespace {
// Checks how the change search compares a site on disk with the registries written earlier, and
// which names it refuses. Most tests let registeredSite build a small registered site, disturb
// files, times or registries, run searchChanges and compare four lists: folders to create, files
// to upload, folders to remove and files to delete. The order matters: clock and file times are
// set before the registries are written, and the disturbance comes after. Further tests run the
// search with and without its shortcuts and demand equal results. The static switch for them is
// shared by all tests, so each use sets it back to true.
const qint64 kTime = LocalDateTime{2016, 4, 1, 9, 0, 0}.toSeconds();
}

class TestChangeSearch : public QObject
{
    Q_OBJECT

private:
    // Also used to build expected list entries, since the relative part may hold the marker: at(h,
    // "img/<>tief") gives the entry for the folder tief in img.
    static QString at(const Harness& h, const QString& relative) { return h.site() + QLatin1Char('/') + relative; }

    // site/a.htm, site/img/b.gif, site/img/tief/c.htm (tests/data/three-files), all registered.
    static MainController& registeredSite(Harness& h, const QString& serverDirectory = QStringLiteral("/name/"),
                                          const TimeFormats& formats = TimeFormats::german())
    {
        MainController& c = h.start(formats);
        // Has to come before the registries are written. With offset 0 the files dated kTime are
        // recorded as 01.04.2016 09:00:00, whatever zone the machine is in, and the crafted
        // registries further down rely on that text.
        h.clock.setUtcOffset(0);
        // No server is passed: the search finds out what to delete from the registries alone, and
        // the server directory just supplies the start of the server paths.
        h.useProject(nullptr, serverDirectory);
        copyTree(QStringLiteral("three-files"), h.site(), kTime);
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        // Questions from creating the registries are dropped, so that a test sees just those its
        // own search asks.
        h.view.asked.clear();
        return c;
    }

    // As if registeredSite had written its registries at `written`.
    static void setRegistryTimes(const Harness& h, const QDateTime& written)
    {
        // One registry in each folder of the three-file site. All three are dated alike, because
        // the time a registry was written decides which offset from UTC its recorded times were
        // read with.
        for (const char* folder : {"", "/img", "/img/tief"})
            Harness::setTime(h.site() + QLatin1String(folder) + QStringLiteral("/zzz.rgs"), written.toSecsSinceEpoch());
    }

    // QVERIFY returns from this helper and not from the test that called it: after a failed rename
    // the test is marked as failed but runs on.
    static void rename(const QString& from, const QString& to) { QVERIFY(QFile::rename(from, to)); }

private slots:
    // Each row names one disturbance, which rules() applies to the registered site, and then the
    // four expected lists. The lists are compared in order, so a row also fixes the sequence, such
    // as a folder before its subfolder.
    void rules_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("uploads");
        QTest::addColumn<QStringList>("removedFolders");
        QTest::addColumn<QStringList>("deletions");
        const QString s = QStringLiteral("SITE");
        QTest::newRow("new file") << "new" << QStringList() << QStringList{s + "/<>neu.htm"} << QStringList() << QStringList();
        QTest::newRow("time two hours later") << "later2" << QStringList() << QStringList{s + "/<>a.htm"} << QStringList() << QStringList();
        // The offset from UTC did not change since the registries were written (changeOfOffset).
        QTest::newRow("time one hour later") << "later1" << QStringList() << QStringList{s + "/<>a.htm"} << QStringList() << QStringList();
        QTest::newRow("time one hour earlier") << "earlier1" << QStringList() << QStringList{s + "/<>a.htm"} << QStringList() << QStringList();
        QTest::newRow("removed file") << "removed" << QStringList() << QStringList() << QStringList()
                                      << QStringList{"/name/<>a.htm"};
        // A rename is not recognised as one: the new name is uploaded and the old one deleted.
        QTest::newRow("renamed file") << "renamed" << QStringList() << QStringList{s + "/<>b.htm"} << QStringList()
                                      << QStringList{"/name/<>a.htm"};
        // The folder neu has to stand before neu/sub, since the server cannot create a folder
        // whose parent is missing.
        QTest::newRow("new nested folder") << "nested" << QStringList{s + "/<>neu", s + "/neu/<>sub"}
                                           << QStringList{s + "/neu/<>x.htm", s + "/neu/sub/<>y.htm"} << QStringList() << QStringList();
        // Just the top folder is listed. The file img/b.gif and the folder img/tief go with it and
        // get no entries of their own.
        QTest::newRow("removed folder") << "removedFolder" << QStringList() << QStringList() << QStringList{"/name/<>img"}
                                        << QStringList();
        // Copied in with a registry of its own: what that records is new on the server all the same.
        QTest::newRow("new folder with a registry") << "copiedIn" << QStringList{s + "/<>neu"}
                                                    << QStringList{s + "/neu/<>y.htm", s + "/neu/<>x.htm"} << QStringList()
                                                    << QStringList();
        // Without the registry of img everything in it is new. That reaches down into tief: its
        // own registry is still there and records c.htm, yet c.htm is sent, because tief itself
        // now counts as a new folder.
        QTest::newRow("directory without registry") << "noRegistry" << QStringList{s + "/img/<>tief"}
                                                    << QStringList{s + "/img/<>b.gif", s + "/img/tief/<>c.htm"} << QStringList() << QStringList();
        QTest::newRow("letter case only") << "case" << QStringList() << QStringList() << QStringList() << QStringList();
        QTest::newRow("hidden file") << "hidden" << QStringList() << QStringList{s + "/img/<>.htaccess"} << QStringList()
                                     << QStringList();
        // Files whose names contain zzz.rgs are passed over wherever they lie, and not just the
        // registry itself, so backups and copies of registries are not sent to the server.
        QTest::newRow("names holding zzz.rgs") << "zzz" << QStringList() << QStringList() << QStringList() << QStringList();
    }
    void rules()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, folders);
        QFETCH(QStringList, uploads);
        QFETCH(QStringList, removedFolders);
        QFETCH(QStringList, deletions);
        Harness h;
        MainController& c = registeredSite(h);
        if (change == QLatin1String("new"))
            Harness::writeFile(at(h, QStringLiteral("neu.htm")), "n");
        else if (change == QLatin1String("later2"))
            Harness::setTime(at(h, QStringLiteral("a.htm")), kTime + 7200);
        else if (change == QLatin1String("later1"))
            Harness::setTime(at(h, QStringLiteral("a.htm")), kTime + 3600);
        else if (change == QLatin1String("earlier1"))
            Harness::setTime(at(h, QStringLiteral("a.htm")), kTime - 3600);
        else if (change == QLatin1String("removed"))
            QFile::remove(at(h, QStringLiteral("a.htm")));
        else if (change == QLatin1String("renamed"))
            rename(at(h, QStringLiteral("a.htm")), at(h, QStringLiteral("b.htm")));
        else if (change == QLatin1String("nested")) {
            Harness::writeFile(at(h, QStringLiteral("neu/x.htm")), "x");
            Harness::writeFile(at(h, QStringLiteral("neu/sub/y.htm")), "y");
        } else if (change == QLatin1String("copiedIn")) {
            // Dated kTime and then recorded by the registry written next, so x.htm looks unchanged
            // to that registry. It is expected as an upload nevertheless, because the folder
            // around it is new.
            Harness::writeFile(at(h, QStringLiteral("neu/x.htm")), "x", kTime);
            QVERIFY(Registry::write(c.services().fs, at(h, QStringLiteral("neu")),
                                    Registry::DirectoryListing(c.services().fs, at(h, QStringLiteral("neu")),
                                                               TimeFormats::german(), 0)));
            // Written after the registry, so this is the one file in neu that the registry does
            // not record. It comes first in the expected uploads, before the recorded x.htm.
            Harness::writeFile(at(h, QStringLiteral("neu/y.htm")), "y", kTime);
        } else if (change == QLatin1String("removedFolder"))
            QDir(at(h, QStringLiteral("img"))).removeRecursively();
        else if (change == QLatin1String("noRegistry"))
            QFile::remove(at(h, QStringLiteral("img/zzz.rgs")));
        else if (change == QLatin1String("case")) {
            rename(at(h, QStringLiteral("a.htm")), at(h, QStringLiteral("A.htm")));
            rename(at(h, QStringLiteral("img")), at(h, QStringLiteral("IMG")));
        } else if (change == QLatin1String("hidden"))
            Harness::writeFile(at(h, QStringLiteral("img/.htaccess")), "h");
        else if (change == QLatin1String("zzz")) {
            Harness::writeFile(at(h, QStringLiteral("alt.zzz.rgs")), "z");
            Harness::writeFile(at(h, QStringLiteral("img/zzz.rgs.bak")), "z");
        }
        // A registry made writable meanwhile is protected again by the search.
        QFile::setPermissions(at(h, QStringLiteral("zzz.rgs")), QFile::ReadOwner | QFile::WriteOwner);
        c.searchChanges();
        // Takes the list by value, so the fetched columns keep SITE and can still be counted for
        // the captions below.
        auto site = [&h](QStringList list) {
            list.replaceInStrings(QStringLiteral("SITE"), h.site());
            return list;
        };
        QCOMPARE(c.model().foldersToCreate.items, site(folders));
        QCOMPARE(c.model().filesToUpload.items, site(uploads));
        QCOMPARE(c.model().foldersToRemove.items, removedFolders);
        QCOMPARE(c.model().filesToDelete.items, deletions);
        // A change of letter case only sends nothing again but is a rename for the server.
        const bool renamed = change == QLatin1String("case");
        // The two rename lines stand directly before the closing line: with ten lines in the memo,
        // mid(7, 2) takes the eighth and ninth and leaves the last to the check further down.
        if (renamed)
            QCOMPARE(h.memo().mid(h.memo().size() - 3, 2),
                     (QStringList{"Nur in Groß-/Kleinschreibung geändert, wird umbenannt: /name/a.htm → A.htm",
                                  "Nur in Groß-/Kleinschreibung geändert, wird umbenannt: /name/img → IMG"}));
        // A rename by letter case leaves all four lists empty and still is something to send. The
        // lists alone therefore do not tell whether an update is needed.
        const bool changed = renamed || !(folders.isEmpty() && uploads.isEmpty() && removedFolders.isEmpty() && deletions.isEmpty());
        QCOMPARE(c.hasChangesToSend(), changed);
        if (changed) {
            QCOMPARE(h.memo().last(), QStringLiteral("Die geänderten Daten wurden erfasst, bitte Aktuallisierung starten."));
            QCOMPARE(c.model().localCaption, QStringLiteral(" Lokal   [%1 Ordner und %2 Datei/en wurde/n erfasst] ")
                                                     .arg(folders.size()).arg(uploads.size()));
            QCOMPARE(c.model().serverCaption, QStringLiteral(" FTP   [%1 Ordner und %2 Datei/en wurde/n erfasst] ")
                                                     .arg(removedFolders.size()).arg(deletions.size()));
            QVERIFY(c.model().enabled.update);
        } else {
            QCOMPARE(h.memo().last(), QStringLiteral("Keine Änderung festgestellt, Aktuallisierung ist nicht nötig."));
            QVERIFY(!c.model().enabled.update);
            QCOMPARE(c.model().localCaption, QStringLiteral(" Lokal "));
        }
        QCOMPARE(c.state().busy, 0);
        // Folders removed by the row's change, or left without a registry, are skipped. For the
        // others the search must leave the registry write-protected, including the one in the
        // site's top folder that was made writable before.
        for (const QString& d : c.model().structure.items)
            if (QFile::exists(d + QStringLiteral("/zzz.rgs")))
                QVERIFY(!(QFile::permissions(d + QStringLiteral("/zzz.rgs")) & QFile::WriteOwner));
    }

    // The registries were written at `written`, the search runs at `searched`, both in Berlin,
    // and a.htm was last written `edit` seconds after the registries recorded it.
    void changeOfOffset_data()
    {
        QTest::addColumn<QDateTime>("written");
        QTest::addColumn<QDateTime>("searched");
        QTest::addColumn<qint64>("edit");
        QTest::addColumn<QStringList>("uploads");
        // Berlin is one hour ahead of UTC at the first and third moment and two hours ahead at the
        // second, so each pair taken from them crosses a clock change. Noon keeps them far from
        // the hour of the change itself.
        const QDateTime winter(QDate(2016, 1, 15), QTime(12, 0), QTimeZone::utc());
        const QDateTime summer(QDate(2016, 7, 1), QTime(12, 0), QTimeZone::utc());
        const QDateTime nextWinter(QDate(2016, 12, 1), QTime(12, 0), QTimeZone::utc());
        const QStringList none;
        // Every time of the tree reads an hour later, or earlier, and nothing changed.
        QTest::newRow("spring: nothing changed") << winter << summer << qint64(0) << none;
        QTest::newRow("autumn: nothing changed") << summer << nextWinter << qint64(0) << none;
        // The hard case: in summer a.htm, dated 09:00 UTC, is recorded as 11:00. In winter the
        // untouched file would read 10:00, and the file edited an hour later reads 11:00, the very
        // text in the registry. Comparing texts would miss the edit, so the change of offset has
        // to be taken into account.
        QTest::newRow("autumn: an edit one hour later") << summer << nextWinter << qint64(3600)
                                                        << QStringList{"SITE/<>a.htm"};
        // The counterpart to the rows above: both moments share one offset, so an hour's
        // difference can just be an edit. Ignoring one-hour differences altogether would fail
        // here.
        QTest::newRow("same offset: an edit one hour later") << summer << summer.addDays(1) << qint64(3600)
                                                             << QStringList{"SITE/<>a.htm"};
    }
    void changeOfOffset()
    {
        QFETCH(QDateTime, written);
        QFETCH(QDateTime, searched);
        QFETCH(qint64, edit);
        QFETCH(QStringList, uploads);
        Harness h;
        MainController& c = h.start();
        h.clock.setZone("Europe/Berlin", written);
        // An unknown zone name gives an invalid zone, and TestClock then falls back to the
        // machine's own. The test would go on and check something else, so it stops here.
        QVERIFY(h.clock.zone.isValid());
        h.useProject(nullptr, QStringLiteral("/name/"));
        copyTree(QStringLiteral("three-files"), h.site(), kTime);
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        // The files on disk carry the machine's real time and not the test clock's. Without this
        // step the search would take the registries as written today and derive an offset that
        // does not belong to the row.
        setRegistryTimes(h, written);
        // Moves just the moment and keeps the zone, so the search runs in the same place at
        // another time of the year.
        h.clock.fixed = searched;
        if (edit)
            Harness::setTime(at(h, QStringLiteral("a.htm")), kTime + edit);
        c.searchChanges();
        QCOMPARE(c.model().filesToUpload.items, uploads.replaceInStrings(QStringLiteral("SITE"), h.site()));
        QCOMPARE(c.model().filesToDelete.items, QStringList());
        QCOMPARE(c.hasChangesToSend(), !uploads.isEmpty());
    }

    // On many generated sites with registries in every state (missing, dummy, stale, with
    // times an hour or more off, naming what is gone, brought along by a copied folder), the
    // search gives the same lists and registries whether it takes its shortcuts or not.
    // Registries the program would not write: the short way agrees with the plain one.
    void shortcutsAgreeOnCraftedRegistries_data()
    {
        QTest::addColumn<QByteArray>("registry"); // of site/img; "+…": appended to the one written
        QTest::addColumn<QString>("extraFile");   // made in site/img after the registries
        // An empty text is a registry file without content and not a missing one: the file is
        // there and has to be read.
        QTest::newRow("empty registry") << QByteArray("") << QString();
        QTest::newRow("one-line registry") << QByteArray(". <time> 01.04.2016 09:00:00\r\n") << QString();
        QTest::newRow("a folder's line naming zzz.rgs") << QByteArray("+alt <time> zzz.rgs\r\n") << QString();
        // A bare "+" appends nothing, so the written registry stays as it is. The disturbance is
        // the extra file, whose own name holds the marker <time>: a line made from it would be
        // split in the wrong place.
        QTest::newRow("a new file whose line names a folder") << QByteArray("+") << QStringLiteral("p <time> zzz.rgs");
        QTest::newRow("a line that records nothing") << QByteArray("+a\\b.htm <time> 01.04.2016\r\n") << QString();
    }
    void shortcutsAgreeOnCraftedRegistries()
    {
        QFETCH(QByteArray, registry);
        QFETCH(QString, extraFile);
        QStringList results[2];
        // Each way gets a site of its own, so nothing the first search leaves behind can help or
        // hinder the second.
        for (const bool shortcuts : {true, false}) {
            Harness h;
            MainController& c = registeredSite(h);
            const QString img = at(h, QStringLiteral("img"));
            Registry::setProtected(h.fs, img, false);
            const QByteArray written = Harness::readFile(img + "/zzz.rgs");
            // For "+alt <time> zzz.rgs" the written lines stay and one more follows them; a text
            // without "+" replaces the whole registry.
            Harness::writeFile(img + "/zzz.rgs", registry.startsWith('+') ? written + registry.mid(1) : registry);
            if (!extraFile.isEmpty())
                Harness::writeFile(img + QLatin1Char('/') + extraFile, "x", kTime);
            // The switch is static and outlives the controller, so it is put back right after the
            // search. A failing check that left it at false would change how the later tests run.
            ChangeSearch::takesShortcuts = shortcuts;
            c.searchChanges();
            ChangeSearch::takesShortcuts = true;
            const MainWindowModel& m = c.model();
            QStringList& r = results[shortcuts ? 0 : 1];
            // The separators keep the lists apart: without them an entry that moved from the end
            // of one list to the start of the next would give the same sequence.
            r << m.foldersToCreate.items << "|" << m.filesToUpload.items << "|" << m.foldersToRemove.items << "|"
              << m.filesToDelete.items << "|" << m.namingHintPaths;
            // The two sites lie in different temporary folders, so their paths have to be made
            // equal before the results can be.
            r.replaceInStrings(h.site(), QStringLiteral("SITE"));
        }
        QCOMPARE(results[0], results[1]);
    }

    void shortcutsChangeNothing()
    {
        for (quint32 seed = 1; seed <= 150; ++seed) {
            // The seed fixes the whole site, so a failure can be repeated by running that one
            // number again.
            QRandomGenerator random(seed);
            Harness h;
            MainController& c = h.start();
            h.clock.setUtcOffset(0);
            h.useProject(nullptr, QStringLiteral("/name/"));
            FileSystem& fs = c.services().fs;
            QStringList folders{h.site()};
            for (int i = 0; i < 12; ++i) {
                // Parents are drawn from the folders found so far, so nesting grows by itself. A
                // parent may lie at most two levels below the site, which limits new folders to
                // three. Names such as Ordner2 and ordner2 can meet in one parent, which gives
                // twins that differ in letter case alone.
                const QString parent = folders[random.bounded(static_cast<int>(folders.size()))];
                if (parent.count('/') - h.site().count('/') < 3)
                    folders << parent + QStringLiteral("/%1%2").arg(random.bounded(2) ? "Ordner" : "ordner").arg(random.bounded(4));
            }
            // The same name can be drawn twice for one parent. Without this step the folder would
            // be filled and disturbed a second time.
            folders.removeDuplicates();
            const char* kinds[] = {"htm", "HTM", "gif", "css"};
            for (const QString& folder : std::as_const(folders)) {
                QDir().mkpath(folder);
                // Up to five files, but names may repeat, in which case the later write replaces
                // the earlier. The times are kTime or two or four seconds after it, so files in a
                // folder differ by small steps too.
                for (int i = random.bounded(6); i > 0; --i)
                    Harness::writeFile(folder + QStringLiteral("/s%1.%2").arg(random.bounded(5)).arg(kinds[random.bounded(4)]),
                                       "x", kTime + 2 * random.bounded(3));
                // A name the registry cannot record (the name check stops the run for it).
                if (random.bounded(10) == 0)
                    Harness::writeFile(folder + QStringLiteral("/b\\s.htm"), "b", kTime);
            }
            // Registries as the program writes them, then disturbed.
            for (const QString& folder : std::as_const(folders)) {
                QStringList lines = Registry::DirectoryListing(fs, folder, TimeFormats::german(), 0);
                switch (random.bounded(6)) {
                // The continue belongs to the loop over the folders and not to the switch: it
                // skips the write below, so this folder is left without a registry.
                case 0: continue; // none
                case 1: lines = Registry::dummyRegistry(); break;
                case 2:
                    // The first two lines stand for "." and "..", so the line to drop is drawn
                    // from index 2 on. In a folder with nothing in it the listing has just those
                    // two, and there is nothing to drop.
                    if (lines.size() > 2)
                        lines.removeAt(2 + random.bounded(static_cast<int>(lines.size() - 2)));
                    break;
                // One line for a file and one for a folder that do not exist, as if both had been
                // deleted after the registry was written.
                case 3: lines << QStringLiteral("weg.htm <time> 01.04.2016 09:00:00") << QStringLiteral("alt <time> 01.04.2016");
                        break;
                case 4: // another letter case
                    if (lines.size() > 2)
                        lines.last() = lines.last().toUpper();
                    break;
                default: break;
                }
                QVERIFY(Registry::write(fs, folder, lines));
            }
            for (const QString& folder : std::as_const(folders)) {
                if (random.bounded(3) == 0)
                    continue; // unchanged
                const QString file = folder + QStringLiteral("/s%1.htm").arg(random.bounded(5));
                // Steps of an hour either way look like a clock change, two hours do not, and two
                // seconds is the smallest difference tested. A name that was not created for this
                // folder is passed over.
                if (QFile::exists(file))
                    Harness::setTime(file, kTime + QList<qint64>{3600, -3600, 7200, 2}[random.bounded(4)]);
                if (random.bounded(4) == 0)
                    Harness::writeFile(folder + QStringLiteral("/neu%1.htm").arg(seed), "n", kTime);
                // Names holding the registry's marker make lines that name something else.
                if (random.bounded(8) == 0)
                    Harness::writeFile(folder + QStringLiteral("/p <time> %1.htm").arg(random.bounded(2)), "p", kTime);
            }
            QStringList results[2];
            // Both searches run on the same site with the same controller, so paths need no
            // replacing here. It also means that the second search meets the site as the first one
            // left it.
            for (const bool shortcuts : {true, false}) {
                ChangeSearch::takesShortcuts = shortcuts;
                c.searchChanges();
                const MainWindowModel& m = c.model();
                QStringList& r = results[shortcuts ? 0 : 1];
                r << m.foldersToCreate.items << "|" << m.filesToUpload.items << "|" << m.foldersToRemove.items << "|"
                  << m.filesToDelete.items << "|" << m.namingHintPaths;
                // There may be no result to look at. Where there is one, the bytes of the
                // registries to be written are compared as hex after the lists, since equal lists
                // could still hide registries that differ.
                if (c.lastChanges())
                    for (const QString& d : c.lastChanges()->record.directories)
                        r << d + QString::fromLatin1(c.lastChanges()->record.registries.value(d).toHex());
            }
            ChangeSearch::takesShortcuts = true;
            QCOMPARE(results[0], results[1]);
        }
    }

    void serverRoot()
    {
        Harness h;
        MainController& c = registeredSite(h, QStringLiteral("/"));
        QFile::remove(at(h, QStringLiteral("img/b.gif")));
        QFile::remove(at(h, QStringLiteral("a.htm")));
        c.searchChanges();
        // The server paths start with a single slash although the directory is "/" itself. The
        // entry of the top folder comes first, although b.gif was removed before a.htm.
        QCOMPARE(c.model().filesToDelete.items, (QStringList{QStringLiteral("/<>a.htm"), QStringLiteral("/img/<>b.gif")}));
    }

    // Dummy registries, as an earlier version's re-sync left them, record nothing: the whole
    // site is new, and nothing is removed on the server.
    void dummyRegistriesRecordNothing()
    {
        Harness h;
        MainController& c = registeredSite(h);
        for (const QString& d : c.model().structure.items) {
            // Registries are write-protected, so the protection has to go before the dummy can
            // take the registry's place.
            Registry::setProtected(h.fs, d, false);
            QVERIFY(Registry::write(h.fs, d, Registry::dummyRegistry()));
        }
        c.searchChanges();
        QVERIFY(c.model().foldersToRemove.items.isEmpty());
        QVERIFY(c.model().filesToDelete.items.isEmpty());
        // The same entries as for a site that was never registered: both folders, the outer one
        // first, and all three files. A dummy must not be read as a registry that lists nothing,
        // with a removal on the server as the result.
        QCOMPARE(c.model().foldersToCreate.items, (QStringList{at(h, QStringLiteral("<>img")), at(h, QStringLiteral("img/<>tief"))}));
        QCOMPARE(c.model().filesToUpload.items, (QStringList{at(h, QStringLiteral("<>a.htm")), at(h, QStringLiteral("img/<>b.gif")),
                                                        at(h, QStringLiteral("img/tief/<>c.htm"))}));
    }

    // A folder that becomes unreadable or is deleted after the structure listing: nothing of
    // it counts as new or removed.
    void vanishedDirectoryIsPassedOver_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("unreadable") << false;
        QTest::newRow("deleted") << true;
    }
    void vanishedDirectoryIsPassedOver()
    {
        QFETCH(bool, deleted);
        Harness h;
        MainController& c = registeredSite(h);
        bool happened = false;
        h.view.onProcessEvents = [&] {
            // The status text marks the moment wanted: the list of folders is complete and the
            // comparison has begun. The flag keeps a second call during the same search from
            // repeating the disturbance.
            if (happened || c.model().statusText != QStringLiteral("Prüfung läuft, bitte warten..."))
                return;
            happened = true;
            if (deleted) {
                QFile::setPermissions(at(h, QStringLiteral("img/zzz.rgs")), QFile::ReadOwner | QFile::WriteOwner);
                QFile::setPermissions(at(h, QStringLiteral("img/tief/zzz.rgs")), QFile::ReadOwner | QFile::WriteOwner);
                QVERIFY(QDir(at(h, QStringLiteral("img"))).removeRecursively());
            } else {
                // The file system of the harness reports the folder as unreadable, while on disk
                // all stays as it was. An empty listing from it must not be taken for an empty
                // folder, or b.gif and tief would be deleted on the server.
                h.fs.unreadable = {at(h, QStringLiteral("img"))};
            }
        };
        c.searchChanges();
        // Without this check the test would also pass if the status text changed and the
        // disturbance never took place.
        QVERIFY(happened);
        QVERIFY(c.model().foldersToCreate.items.isEmpty());
        QVERIFY(c.model().filesToUpload.items.isEmpty());
        QVERIFY(c.model().foldersToRemove.items.isEmpty());
        QVERIFY(c.model().filesToDelete.items.isEmpty());
        QCOMPARE(h.memo().last(), QStringLiteral("Keine Änderung festgestellt, Aktuallisierung ist nicht nötig."));
    }

    void garbageRegistry()
    {
        Harness h;
        MainController& c = registeredSite(h);
        QFile::setPermissions(at(h, QStringLiteral("img/zzz.rgs")), QFile::ReadOwner | QFile::WriteOwner);
        // The length is given because the text holds a NUL byte, at which the constructor would
        // otherwise stop. A megabyte without a line break follows, so reading by lines meets one
        // very long line.
        Harness::writeFile(at(h, QStringLiteral("img/zzz.rgs")),
                           QByteArray(". <time> x\r\n.. <time> y\r\nb.gif <time> 1.4.2016 9 Uhr\r\n\x00\xff\xfe<time>\r\n", 56)
                               + QByteArray(1 << 20, 'q'));
        c.searchChanges();
        // A NUL byte, and no line break at the end: damaged. b.gif and the folder tief count as
        // new, and nothing on the server is marked for removal.
        QCOMPARE(c.model().filesToUpload.items, (QStringList{at(h, "img/<>b.gif"), at(h, "img/tief/<>c.htm")}));
        QVERIFY(c.model().foldersToRemove.items.isEmpty());
    }

    // A registry that a power loss or a crash left damaged never means "nothing changed": its
    // folder counts as all new, sent again whole, and nothing of it counts as removed. A registry
    // cut right after a line reads as a shorter one: what the lost lines recorded is new.
    void damagedRegistry_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("allNew");
        QTest::newRow("intact") << "intact" << false;
        QTest::newRow("empty") << "empty" << true;
        // The cut line still reads as b.gif at midnight, which it is now: whole, nothing would change.
        QTest::newRow("cut inside a line's time") << "cutTime" << true;
        QTest::newRow("cut inside a name") << "cutName" << true;
        QTest::newRow("cut after a line") << "cutAfterLine" << false;
        QTest::newRow("zeros in the tail") << "zeroTail" << true;
        QTest::newRow("zeros only") << "zeros" << true;
        QTest::newRow("another file's bytes first") << "foreignHead" << true;
    }
    void damagedRegistry()
    {
        QFETCH(QString, damage);
        QFETCH(bool, allNew);
        // Damage must be noticed on both ways through the search, so each row runs twice, each
        // time on a fresh site.
        for (const bool shortcuts : {true, false}) {
            Harness h;
            MainController& c = registeredSite(h);
            const QString img = at(h, QStringLiteral("img"));
            const QByteArray written = Harness::readFile(img + "/zzz.rgs");
            const QList<QByteArray> lines = written.split('\n'); // ".", "..", "b.gif", "tief", ""
            // The branches below use the lines by index. A registry with a different number of
            // lines would make them damage another place than the row's name says.
            QCOMPARE(lines.size(), 5);
            QByteArray registry = written;
            if (damage == "empty") {
                registry.clear();
            } else if (damage == "cutTime") {
                // The line of tief moves forward so that b.gif is last and can be cut after its
                // date. The file is then set nine hours back, from 09:00 to 00:00, which is what a
                // date without a time reads as. The cut line thus agrees with the file, and just
                // the missing line end gives the damage away.
                registry = lines[0] + '\n' + lines[1] + '\n' + lines[3] + "\nb.gif <time> 01.04.2016";
                Harness::setTime(img + "/b.gif", kTime - 9 * 3600);
            } else if (damage == "cutName") {
                registry.chop(lines[3].size() - 1);
            } else if (damage == "cutAfterLine") {
                registry.chop(lines[3].size() + 1);
            } else if (damage == "zeroTail") {
                // Three bytes into the name: "b.g" stays and zeros follow up to the old length.
                // The file size is then the same as before, so the size alone would not show the
                // damage.
                const qsizetype from = written.indexOf("b.gif") + 3;
                registry = written.left(from) + QByteArray(written.size() - from, '\0');
            } else if (damage == "zeros") {
                registry.fill('\0');
            } else if (damage == "foreignHead") {
                registry.prepend("<html>alte Seite</html>\r\n");
            }
            Registry::setProtected(h.fs, img, false);
            Harness::writeFile(img + "/zzz.rgs", registry);
            Registry::setProtected(h.fs, img, true);
            ChangeSearch::takesShortcuts = shortcuts;
            c.searchChanges();
            ChangeSearch::takesShortcuts = true;
            const MainWindowModel& m = c.model();
            const QStringList uploads = allNew ? QStringList{img + "/<>b.gif", img + "/tief/<>c.htm"}
                                        : damage == "cutAfterLine" ? QStringList{img + "/tief/<>c.htm"}
                                                                  : QStringList();
            // The folder tief is new in each damaged case, even after a clean cut, where its line
            // is the one that is lost. Removals stay empty throughout: what cannot be read must
            // not lead to a deletion.
            QCOMPARE(m.foldersToCreate.items, damage == "intact" ? QStringList() : QStringList{img + "/<>tief"});
            QCOMPARE(m.filesToUpload.items, uploads);
            QVERIFY(m.foldersToRemove.items.isEmpty());
            QVERIFY(m.filesToDelete.items.isEmpty());
            const QString told = QStringLiteral("Die Reg-Datei in %1 ist beschädigt: alles in diesem Ordner gilt als neu.").arg(img);
            // The message appears just where damage can be recognised. After a cut between two
            // lines there is nothing to tell, although tief is sent again.
            QCOMPARE(h.memo().contains(told), allNew);
            // Rewritten whole after the run: the registry is among those the run records.
            if (damage != "intact")
                QVERIFY(c.lastChanges()->record.directories.contains(img));
        }
    }

    void registryFromOtherRegionalSettings()
    {
        Harness h;
        MainController& c = registeredSite(h);
        // Under these settings the registry says 04/01/2016 09:00:00 AM where the search expects
        // 01.04.2016 09:00:00. The file's time is untouched, so the upload expected below comes
        // from the unreadable text alone.
        const TimeFormats us(QStringLiteral("MM/dd/yyyy"), QStringLiteral("hh:mm:ss AP"));
        const QString dir = at(h, QStringLiteral("img"));
        Registry::setProtected(h.fs, dir, false);
        QVERIFY(Registry::write(h.fs, dir, Registry::DirectoryListing(h.fs, dir, us, 0)));
        c.searchChanges();
        // Nothing reads back: the files count as changed and are sent again; nothing is deleted.
        QCOMPARE(c.model().filesToUpload.items, QStringList{at(h, QStringLiteral("img/<>b.gif"))});
        QVERIFY(c.model().filesToDelete.items.isEmpty());
        QVERIFY(c.model().foldersToRemove.items.isEmpty());
    }

    // LC_TIME's D_FMT and T_FMT as nl_langinfo gives them in UTF-8 locales.
    void regionalSettings_data()
    {
        QTest::addColumn<QByteArray>("dFmt");
        QTest::addColumn<QByteArray>("tFmt");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("de_DE") << QByteArray("%d.%m.%Y") << QByteArray("%T") << "dd.MM.yyyy" << "HH:mm:ss";
        QTest::newRow("en_US") << QByteArray("%m/%d/%Y") << QByteArray("%r") << "MM/dd/yyyy" << "hh:mm:ss AP";
        QTest::newRow("fr_FR") << QByteArray("%d/%m/%Y") << QByteArray("%T") << "dd/MM/yyyy" << "HH:mm:ss";
        // Characters a Windows-1252 registry cannot hold.
        QTest::newRow("ja_JP") << QByteArray("%Y年%m月%d日") << QByteArray("%H時%M分%S秒") << "dd.MM.yyyy" << "HH:mm:ss";
        // Month names; a time without seconds, with a zone.
        QTest::newRow("nb_NO") << QByteArray("%d. %b %Y") << QByteArray("kl. %H.%M %z") << "dd.MM.yyyy" << "HH:mm:ss";
        QTest::newRow("ar_EG") << QByteArray("%d %b, %Y") << QByteArray("%Z %I:%M:%S %p") << "dd.MM.yyyy" << "HH:mm:ss";
        // Only the time has a zone: the date stays the user's.
        QTest::newRow("en_IN") << QByteArray("%d/%m/%y") << QByteArray("%I:%M:%S %p %Z") << "dd/MM/yyyy" << "HH:mm:ss";
    }
    void regionalSettings()
    {
        QFETCH(QByteArray, dFmt);
        QFETCH(QByteArray, tFmt);
        QFETCH(QString, date);
        QFETCH(QString, time);
        const TimeFormats formats = timeFormatsFromStrftime(dFmt, tFmt);
        QCOMPARE(formats.dateFormat(), date);
        QCOMPARE(formats.timeFormat(), time);
        const LocalDateTime april{2016, 4, 1, 9, 5, 2}, may{2016, 5, 1, 9, 5, 2};
        // The two moments differ in the month alone. A format that dropped or garbled the month
        // would give the same text for both, and a change of exactly one month would go unnoticed.
        QVERIFY(formats.timeText(april) != formats.timeText(may));
        // Chosen for the places where a twelve-hour clock is ambiguous: midnight, noon, just
        // before noon and just before midnight. Each has to come back as itself, with its seconds.
        for (const LocalDateTime& t : {april, may, LocalDateTime{2016, 4, 30, 23, 59, 58}, LocalDateTime{2016, 5, 1, 0, 0, 0},
                                       LocalDateTime{2016, 5, 1, 0, 0, 2}, LocalDateTime{2016, 12, 31, 12, 0, 0},
                                       LocalDateTime{2016, 12, 31, 11, 59, 58}}) {
            // Goes through the registry's character set and back, because the text is parsed as it
            // comes out of the file and not as it was formatted.
            const QString stored = TextFile::fromAnsi(TextFile::toAnsi(formats.timeText(t)));
            QCOMPARE(formats.parse(stored).value_or(LocalDateTime{}), t);
        }

        Harness h;
        MainController& c = registeredSite(h, QStringLiteral("/name/"), formats);
        c.searchChanges();
        QCOMPARE(h.memo().last(), QStringLiteral("Keine Änderung festgestellt, Aktuallisierung ist nicht nötig."));
        // Registries written in a London winter (offset 0, as registeredSite wrote them) read in
        // its summer: every time reads an hour later and is the same; a month off is a change.
        h.clock.setZone("Europe/London", QDateTime(QDate(2016, 7, 1), QTime(12, 0), QTimeZone::utc()));
        setRegistryTimes(h, QDateTime(QDate(2016, 1, 15), QTime(12, 0), QTimeZone::utc()));
        // Exactly one month after the recorded time, so day, hour, minute and second agree and the
        // month alone tells the difference. The other two files, shifted by the summer hour, have
        // to stay out of the uploads.
        Harness::setTime(at(h, QStringLiteral("img/b.gif")), LocalDateTime{2016, 5, 1, 9, 0, 0}.toSeconds());
        c.searchChanges();
        QCOMPARE(c.model().filesToUpload.items, QStringList{at(h, QStringLiteral("img/<>b.gif"))});
    }

    void hintCancelEndsSilently()
    {
        Harness h;
        MainController& c = h.start();
        h.useProject();
        Harness::writeFile(at(h, QStringLiteral("a.htm")), "a");
        c.searchChanges();
        // No choice is queued for the hint window, and the search ends there: it was shown once,
        // no question follows and nothing is listed, so a.htm is not taken for an upload.
        QCOMPARE(h.view.registryHintShown, 1);
        QCOMPARE(c.state().localDirStatus, 0);
        QVERIFY(c.model().filesToUpload.items.isEmpty());
        QVERIFY(h.view.asked.isEmpty());
    }

    void localDirectoryErrors_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank") << QStringLiteral("mit blank") << QStringLiteral("Ordnername enthält Leerzeichen!");
        QTest::newRow("missing") << QStringLiteral("fehlt")
                                 << QStringLiteral("Angegebenes \"lokales Verzeichnis\" ist nicht vorhanden!");
    }
    void localDirectoryErrors()
    {
        QFETCH(QString, root);
        QFETCH(QString, message);
        Harness h;
        MainController& c = h.start();
        const QString path = h.temp.path() + QLatin1Char('/') + root;
        // The folder with the blank is really created, so its name is the one thing wrong with it.
        // The other row leaves its folder missing, and each row has to give its own message and no
        // second one.
        if (root.contains(QLatin1Char(' ')))
            QDir().mkpath(path);
        c.setLocalDirectory(path);
        c.searchChanges();
        QCOMPARE(h.view.askedTexts(), QStringList{message});
        QCOMPARE(h.view.asked.first().caption, QStringLiteral("Fehler!"));
        QVERIFY(h.memo().contains(QStringLiteral("Ungültiges \"lokales Verzeichnis\"")));
    }

    void nameRules_data()
    {
        QTest::addColumn<QStringList>("newFiles");
        QTest::addColumn<QStringList>("newFolders");
        QTest::addColumn<QStringList>("reported");
        QTest::newRow("blank in a file name") << QStringList{"a b.htm"} << QStringList() << QStringList{"a b.htm"};
        // What is already recorded is accepted as it is: the blank in alt ordner does not stop a
        // new file inside it. The next row shows the limit: a new folder below it is reported.
        QTest::newRow("new file in a recorded folder with a blank") << QStringList{"alt ordner/neu.htm"} << QStringList()
                                                                     << QStringList();
        QTest::newRow("new folder in a recorded folder with a blank") << QStringList() << QStringList{"alt ordner/neu"}
                                                                       << QStringList{"alt ordner/neu"};
        // Capital and small umlauts are treated differently: Übersicht passes, while übersicht in
        // the next row is refused.
        QTest::newRow("capital umlaut") << QStringList() << QStringList{"Übersicht"} << QStringList();
        QTest::newRow("small umlaut") << QStringList() << QStringList{"übersicht"} << QStringList{"übersicht"};
        QTest::newRow("file without extension") << QStringList{"README"} << QStringList() << QStringList{"README"};
        QTest::newRow("folder with a dot") << QStringList() << QStringList{"bilder.alt"} << QStringList{"bilder.alt"};
        QTest::newRow("two faults, listed once") << QStringList{"ä b.htm"} << QStringList() << QStringList{"ä b.htm"};
        QTest::newRow("angle bracket") << QStringList{"a<b.htm"} << QStringList() << QStringList{"a<b.htm"};
        QTest::newRow("line feed") << QStringList{"a\nb.htm"} << QStringList() << QStringList{"a\nb.htm"};
    }
    void nameRules()
    {
        QFETCH(QStringList, newFiles);
        QFETCH(QStringList, newFolders);
        QFETCH(QStringList, reported);
        Harness h;
        MainController& c = h.start();
        h.useProject();
        // Created before the registries are written and therefore recorded in them, unlike the
        // files and folders the row adds afterwards.
        QDir().mkpath(at(h, QStringLiteral("alt ordner")));
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        for (const QString& f : newFiles)
            Harness::writeFile(at(h, f), "x");
        for (const QString& f : newFolders)
            QDir().mkpath(at(h, f));
        c.searchChanges();
        QStringList expected;
        for (const QString& r : reported)
            expected << at(h, r);
        QCOMPARE(c.model().namingHintPaths, expected);
        QCOMPARE(h.view.namingHintShown, reported.isEmpty() ? 0 : 1);
        // The refused names are kept with the search result as well as shown in the hint, and a
        // later update decides by them even after the button has been enabled again.
        QCOMPARE(c.lastChanges()->refusedNames, c.model().namingHintPaths);
        if (!reported.isEmpty()) {
            QVERIFY(!c.model().enabled.update);
            QCOMPARE(h.memo().last(), QStringLiteral("Datei bzw. Ordnername ungültig, bitte korrigieren!"));
            QVERIFY(!c.hasChangesToSend());
        }
    }

    // Names the registries cannot tell apart or cannot hold are reported with a reason, so that
    // nothing of them is sent, recorded or deleted. Entries ending in "/" are folders.
    void unusableNames_data()
    {
        QTest::addColumn<QStringList>("registered");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("reported"); // path, then "1252" or "case"
        QTest::newRow("outside Windows-1252") << QStringList() << QStringList{"Ωmega.html"}
                                              << QStringList{"Ωmega.html", "1252"};
        // The character ā has no place in Windows-1252, and reduced to a plain a the name would be
        // the same as the a.htm beside it. The two would then share one registry line.
        QTest::newRow("reduced to a name beside it") << QStringList{"a.htm"} << QStringList{"ā.htm"}
                                                     << QStringList{"ā.htm", "1252"};
        QTest::newRow("folder outside Windows-1252") << QStringList() << QStringList{"Ωordner/"}
                                                     << QStringList{"Ωordner", "1252"};
        // Both spellings are reported, including Bilder, which is recorded already: the registry
        // cannot tell which of the two a line means, so neither may be sent or deleted. The same
        // holds for the files in the next row.
        QTest::newRow("new folder beside one in other case")
            << QStringList{"Bilder/"} << QStringList{"bilder/x.gif"}
            << QStringList{"Bilder", "case", "bilder", "case"};
        QTest::newRow("new file beside one in other case") << QStringList{"A.htm"} << QStringList{"a.htm"}
                                                           << QStringList{"A.htm", "case", "a.htm", "case"};
    }
    void unusableNames()
    {
        QFETCH(QStringList, registered);
        QFETCH(QStringList, added);
        QFETCH(QStringList, reported);
        Harness h;
        MainController& c = h.start();
        h.useProject();
        // A trailing slash asks for a folder; other entries become files that contain their own
        // name, dated kTime.
        auto make = [&](const QString& entry) {
            if (entry.endsWith('/'))
                QDir().mkpath(at(h, entry));
            else
                Harness::writeFile(at(h, entry), entry.toUtf8(), kTime);
        };
        for (const QString& entry : registered)
            make(entry);
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        for (const QString& entry : added)
            make(entry);
        c.searchChanges();
        QStringList expected;
        // The reported column holds pairs, a path followed by the kind of reason, hence the step
        // of two. {"ā.htm", "1252"} becomes one hint line: the path, a dash and the reason text.
        for (qsizetype i = 0; i < reported.size(); i += 2)
            expected << at(h, reported[i]) + "  – "
                            + (reported[i + 1] == "1252" ? NameCheck::registryCannotHoldReason()
                                                         : NameCheck::caseTwinReason());
        QCOMPARE(c.model().namingHintPaths, expected);
        QCOMPARE(h.view.namingHintShown, 1);
        QVERIFY(!c.hasChangesToSend());
        QVERIFY(!c.model().enabled.update);
    }

    // The name rules look at the names below the local directory, not at its own path.
    void umlautInTheLocalDirectory()
    {
        Harness h;
        MainController& c = h.start();
        h.useProject();
        // The umlaut sits above the local directory, in a part of the path that is not sent to the
        // server. The user may not be able to change it, and a search that judged whole paths
        // would refuse each new file on such a machine.
        const QString root = h.temp.path() + "/Jürgen/site";
        QDir().mkpath(root);
        c.setLocalDirectory(root);
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        Harness::writeFile(root + "/neu/a.htm", "a");
        c.searchChanges();
        QVERIFY(c.model().namingHintPaths.isEmpty());
        QCOMPARE(c.model().foldersToCreate.items, QStringList{root + "/<>neu"});
        QVERIFY(c.hasChangesToSend());
    }

    // What a search found with refused names is never sent, however often "Aktuallisieren" is
    // clicked; the next clean search's changes are.
    void refusedNamesAreNeverSent()
    {
        Harness h;
        MainController& c = registeredSite(h);
        Harness::writeFile(at(h, QStringLiteral("a b.htm")), "x");
        c.searchChanges();
        // Clicked twice, because the refusal must not use itself up: a first click that cleared
        // the refused names would let the second one send.
        for (int click = 0; click < 2; ++click) {
            c.applyLock(); // as after any later operation: the button is enabled
            c.runUpdate();
            QCOMPARE(h.memo().last(), "Nichts übertragen: ungültige Namen, bitte korrigieren.");
        }
        QVERIFY(h.view.asked.isEmpty());
        // The protocol still holds nothing but its first line, so neither click got as far as a
        // connection.
        QVERIFY(c.log().protocol() == QStringList{QStringLiteral("RichEdit1")});
        // With the bad name gone, a new search has to replace the refusal, so that the valid file
        // can be sent.
        QFile::remove(at(h, QStringLiteral("a b.htm")));
        Harness::writeFile(at(h, QStringLiteral("gut.htm")), "x");
        c.searchChanges();
        QVERIFY(c.hasChangesToSend());
    }

    void compactViewStartsUpdateOnlyWithoutInvalidNames_data()
    {
        QTest::addColumn<QString>("newFile");
        QTest::addColumn<bool>("started");
        QTest::newRow("valid name") << QStringLiteral("gut.htm") << true;
        QTest::newRow("invalid name") << QStringLiteral("schlecht ä.htm") << false;
    }
    void compactViewStartsUpdateOnlyWithoutInvalidNames()
    {
        QFETCH(QString, newFile);
        QFETCH(bool, started);
        Harness h;
        MainController& c = registeredSite(h);
        // In the compact view the search starts the update itself, without a click in between.
        // That is why an invalid name has to stop the run here and not just disable a button.
        c.showCompactView();
        c.state().serverAddress = QStringLiteral("127.0.0.1:1"); // nobody listens: the run ends at once
        Harness::writeFile(at(h, newFile), "x");
        // Answers the question that the failed connection raises in the first row. In the second
        // row no connection is tried, and the answer stays unused.
        h.view.answers = {Message::Cancel};
        c.searchChanges();
        // The protocol starts with one line of its own, so more than one line means that the
        // update ran.
        QCOMPARE(c.log().protocol().size() > 1, started);
        QCOMPARE(c.state().busy, 0);
    }

    void namingHintExplanation()
    {
        const QStringList lines = NameCheck::explanation();
        // Fixes the number of lines before the last one is read by index below.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[3].startsWith(QStringLiteral("Dateinamen so wie Ordnernamen dürfen keine Umlaute, Leerzeichen oder ein „ß“ enthalten. ")));
        QVERIFY(lines[3].endsWith(QStringLiteral("starten sie die Prüfung erneut. ")));
    }
};

QTEST_GUILESS_MAIN(TestChangeSearch)
#include "tst_changesearch.moc"
