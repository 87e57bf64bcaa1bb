// The comparison of a folder's registry with the folder's entries, as values: no disk, no server.
#include "FolderComparison.h"
#include "IgnoreRules.h"
#include "RecordedEntry.h"

#include <QtTest>

namespace {

const qint64 kTime = LocalDateTime{2016, 4, 1, 9, 0, 0}.toSeconds();

// A time format with letters, so that the letter case of a time text has something to differ in.
TimeFormats formats()
{
    return TimeFormats(QStringLiteral("dd.MM.yyyy"), QStringLiteral("hh:mm:ss AP"));
}

// "name" is a regular file, "name/" a directory, each last written at kTime; "|seconds" after
// the name moves that time.
std::vector<DirEntry> entriesOf(const QStringList& texts)
{
    std::vector<DirEntry> entries;
    for (const QString& text : texts) {
        const QStringList parts = text.split(QLatin1Char('|'));
        DirEntry entry;
        entry.isDirectory = parts[0].endsWith(QLatin1Char('/'));
        entry.isRegularFile = !entry.isDirectory;
        entry.name = entry.isDirectory ? parts[0].chopped(1) : parts[0];
        entry.lastWriteUtc = kTime + (parts.size() > 1 ? parts[1].toLongLong() : 0);
        entries.push_back(entry);
    }
    return entries;
}

} // namespace

class TestComparison : public QObject
{
    Q_OBJECT

private slots:
    // `recorded`: the registry's lines after those of "." and "..". Expected names: folders end
    // in "/", a "?" marks a new name whose entry is not what the name says (the name check looks
    // again), a rename is "from>to".
    void compare_data()
    {
        QTest::addColumn<QStringList>("recorded");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("leftOut");
        QTest::addColumn<QStringList>("newEntries");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("renames");
        QTest::addColumn<bool>("recordsNothing");
        const QString a = QStringLiteral("a.htm <time> 01.04.2016 09:00:00 AM");
        const QString img = QStringLiteral("img <time> 01.04.2016");
        const QStringList site{a, img};
        const QStringList none;
        QTest::newRow("unchanged") << site << QStringList{"a.htm", "img/"} << "" << none << none << none << false;
        QTest::newRow("time changed") << site << QStringList{"a.htm|2", "img/"} << "" << QStringList{"a.htm"}
                                      << QStringList{"a.htm"} << none << false;
        // The offset from UTC is the same now as when the registry was written: an hour off is an edit.
        QTest::newRow("one hour later") << site << QStringList{"a.htm|3600", "img/"} << "" << QStringList{"a.htm"}
                                        << QStringList{"a.htm"} << none << false;
        QTest::newRow("one hour earlier") << site << QStringList{"a.htm|-3600", "img/"} << "" << QStringList{"a.htm"}
                                          << QStringList{"a.htm"} << none << false;
        QTest::newRow("two hours later") << site << QStringList{"a.htm|7200", "img/"} << "" << QStringList{"a.htm"}
                                         << QStringList{"a.htm"} << none << false;
        QTest::newRow("time text in other letter case") << QStringList{"a.htm <time> 01.04.2016 09:00:00 am", img}
                                                        << QStringList{"a.htm", "img/"} << "" << none << none << none << false;
        // What the program never writes never matched: the file is sent again.
        QTest::newRow("time written otherwise") << QStringList{"a.htm <time> 1.4.2016 09:00:00 AM", img}
                                                << QStringList{"a.htm", "img/"} << "" << QStringList{"a.htm"}
                                                << QStringList{"a.htm"} << none << false;
        QTest::newRow("time that does not read") << QStringList{"a.htm <time> 01.04.2016 9 Uhr", img}
                                                 << QStringList{"a.htm", "img/"} << "" << QStringList{"a.htm"}
                                                 << QStringList{"a.htm"} << none << false;
        QTest::newRow("name in other letter case") << site << QStringList{"A.htm", "IMG/"} << "" << none << none
                                                   << QStringList{"a.htm>A.htm", "img/>IMG/"} << false;
        // Names that differ in letter case only (the name check reports them): nothing was renamed.
        QTest::newRow("both spellings there") << QStringList{a} << QStringList{"A.htm", "a.htm"} << "" << none << none
                                              << none << false;
        QTest::newRow("new file and folder") << site << QStringList{"a.htm", "b.htm", "img/", "neu/"} << ""
                                             << QStringList{"b.htm", "neu/"} << none << none << false;
        QTest::newRow("removed file and folder") << QStringList{a, "b.htm <time> 01.04.2016 09:00:00 AM", img, "alt <time> 01.04.2016"}
                                                 << QStringList{"a.htm", "img/"} << "" << none
                                                 << QStringList{"b.htm", "alt/"} << none << false;
        QTest::newRow("left out: not removed") << QStringList{"b.htm <time> 01.04.2016", "x.psd <time> 01.04.2016",
                                                              "entwurf <time> 01.04.2016"}
                                               << QStringList() << "*.psd\nentwurf/\n" << none << QStringList{"b.htm"} << none
                                               << false;
        // Its time changes with every writing: the registry is never new nor removed.
        QTest::newRow("registries' own lines") << QStringList{"zzz.rgs <time> 01.04.2016 08:00:00 AM",
                                                              "alt.zzz.rgs <time> 01.04.2016"}
                                               << QStringList{"zzz.rgs|60"} << "" << none << none << none << false;
        QTest::newRow("a name without a dot is a folder's")
            << QStringList{"LIESMICH <time> 01.04.2016 09:00:00 AM"} << QStringList{"README", "bilder.alt/"} << ""
            << QStringList{"bilder.alt?", "README/?"} << QStringList{"LIESMICH/"} << none << false;
        QTest::newRow("nothing recorded") << none << QStringList{"a.htm", "img/"} << "" << QStringList{"a.htm", "img/"}
                                          << none << none << true;
        // The line of a name holding the marker names "x.htm" and records no time: the registry
        // holds the very same line.
        QTest::newRow("name holding the marker") << QStringList{"x.htm <time> a.htm <time> 01.04.2016 09:00:00 AM"}
                                                 << QStringList{"x.htm <time> a.htm"} << "" << none << none << none << false;
    }
    void compare()
    {
        QFETCH(QStringList, recorded);
        QFETCH(QStringList, entries);
        QFETCH(QString, leftOut);
        QFETCH(QStringList, newEntries);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, renames);
        QFETCH(bool, recordsNothing);
        const QStringList head{QStringLiteral(". <time> 01.04.2016"), QStringLiteral(".. <time> 01.04.2016")};
        const RecordedRegistry registry = RecordedRegistry::read(head + recorded, formats());
        const std::vector<DirEntry> present = entriesOf(entries);
        const IgnoreRules rules = IgnoreRules::parse(leftOut);
        const IgnoreRules::Folder leftOutHere = rules.inside(QString());
        for (const auto matching : {FolderComparison::Matching::ByName, FolderComparison::Matching::EveryPair}) {
            const FolderComparison found =
                FolderComparison::compare(&registry, present, QStringList(), leftOutHere, formats(), {0, 0}, matching);
            QStringList news, gone, renamed;
            for (const auto& file : found.newFiles)
                news << file.name + (file.isSeen ? "" : "?");
            for (const auto& folder : found.newFolders)
                news << folder.name + "/" + (folder.isSeen ? "" : "?");
            gone << found.removedFiles;
            for (const QString& name : found.removedFolders)
                gone << name + "/";
            for (const auto& rename : found.caseRenames)
                renamed << (rename.isFolder ? rename.from + "/>" + rename.to + "/" : rename.from + ">" + rename.to);
            QCOMPARE(news, newEntries);
            QCOMPARE(gone, removed);
            QCOMPARE(renamed, renames);
            QCOMPARE(found.recordsNothing, recordsNothing);
            QCOMPARE(found.findsNothing(), newEntries.isEmpty() && removed.isEmpty() && renames.isEmpty());
        }
    }

    // A file recorded at `recorded` (local time, written with the offset from UTC `then`) and
    // last written `edit` seconds after that moment, compared with the offset `now`: unchanged
    // exactly where its moment is the recorded one, whatever the local time reads as now.
    void offsetChange_data()
    {
        QTest::addColumn<QString>("recorded");
        QTest::addColumn<qint64>("edit");
        QTest::addColumn<int>("then");
        QTest::addColumn<int>("now");
        QTest::addColumn<bool>("isChanged");
        const QString nine = QStringLiteral("01.04.2016 09:00:00 AM");
        const int winter = 3600, summer = 7200;
        QTest::newRow("same offset: unchanged") << nine << qint64(0) << winter << winter << false;
        QTest::newRow("same offset: an edit one hour later") << nine << qint64(3600) << winter << winter << true;
        QTest::newRow("same offset: an edit one hour earlier") << nine << qint64(-3600) << winter << winter << true;
        // Daylight saving time began: the same moment reads an hour later.
        QTest::newRow("spring: unchanged") << nine << qint64(0) << winter << summer << false;
        QTest::newRow("spring: an edit one hour later") << nine << qint64(3600) << winter << summer << true;
        QTest::newRow("spring: an edit one hour earlier, same local time") << nine << qint64(-3600) << winter << summer
                                                                            << true;
        // It ended: the same moment reads an hour earlier.
        QTest::newRow("autumn: unchanged") << nine << qint64(0) << summer << winter << false;
        QTest::newRow("autumn: an edit one hour later, same local time") << nine << qint64(3600) << summer << winter
                                                                          << true;
        // Midnight is written as the date alone; an hour later is another day's time.
        QTest::newRow("autumn: unchanged, from midnight") << "01.04.2016" << qint64(0) << summer << winter << false;
        QTest::newRow("spring: unchanged, to midnight") << "31.03.2016 11:00:00 PM" << qint64(0) << winter << summer
                                                         << false;
        // Another zone altogether (the computer moved from Berlin to New York).
        QTest::newRow("another zone: unchanged") << nine << qint64(0) << winter << -18000 << false;
    }
    void offsetChange()
    {
        QFETCH(QString, recorded);
        QFETCH(qint64, edit);
        QFETCH(int, then);
        QFETCH(int, now);
        QFETCH(bool, isChanged);
        const QStringList lines{QStringLiteral(". <time> 01.04.2016"), QStringLiteral(".. <time> 01.04.2016"),
                                QStringLiteral("a.htm <time> ") + recorded};
        const RecordedRegistry registry = RecordedRegistry::read(lines, formats());
        DirEntry file;
        file.name = QStringLiteral("a.htm");
        file.isRegularFile = true;
        file.lastWriteUtc = formats().parse(recorded)->toSeconds() - then + edit;
        const std::vector<DirEntry> present{file};
        const QStringList changed = isChanged ? QStringList{"a.htm"} : QStringList();
        for (const auto matching : {FolderComparison::Matching::ByName, FolderComparison::Matching::EveryPair}) {
            const FolderComparison found = FolderComparison::compare(&registry, present, QStringList(),
                                                                     IgnoreRules::Folder(), formats(), {now, then}, matching);
            QStringList news;
            for (const auto& entry : found.newFiles)
                news << entry.name;
            QCOMPARE(news, changed);
            QCOMPARE(found.removedFiles, changed);
        }
    }
};

QTEST_GUILESS_MAIN(TestComparison)
#include "tst_comparison.moc"
