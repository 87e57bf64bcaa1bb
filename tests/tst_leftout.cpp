// What the user leaves out (.webkisteignore): the patterns, and that what they name is never
// sent, recorded, checked, deleted or removed.
#include "Harness.h"
#include "IgnoreRules.h"
#include "LeftOutEditor.h"
#include "Trees.h"

#include <QtTest>

namespace {
// One time stamp for local files and their server copies, so a file differs in time only where a
// test adds to this value, as with bild.psd further down.
const qint64 kTime = 1577880000;

// The slash is added here, so `relative` must not begin with one. List entries with the "/<>" mark
// between folder and name are put together in the tests instead.
QString at(const Harness& h, const QString& relative)
{
    return h.site() + QLatin1Char('/') + relative;
}

// Takes bytes rather than a QString so that a test chooses the encoding: readsTheFile passes UTF-8
// with a byte order mark, then Windows-1252.
void writeRules(const Harness& h, const QByteArray& text)
{
    Harness::writeFile(at(h, IgnoreRules::fileName()), text, kTime);
}

} // namespace

// Two layers of tests. The first call IgnoreRules directly: text in, a verdict or a list of errors
// out. The others drive MainController against a local site and a test FTP server, then compare
// directory trees, registries, memo and protocol. Each test that touches files builds its own
// Harness, so nothing carries over and their order does not matter. QtTest runs a "_data" slot
// first and then calls the slot of the same name once per row.
class TestLeftOut : public QObject
{
    Q_OBJECT

private slots:
    // A pattern against a name in a folder ("" is the root); the last pattern that matches
    // decides.
    void patterns_data()
    {
        QTest::addColumn<QString>("patterns");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<bool>("leftOut");
        // Values must be streamed in the order of the addColumn calls. QtTest checks their types,
        // so swapping two strings or the two bools would go unnoticed. Folders are given relative
        // to the root and end in "/".
        const auto row = [](const char* tag, const char* patterns, const char* folder, const char* name, bool isFolder,
                            bool leftOut) {
            QTest::newRow(tag) << QString::fromUtf8(patterns) << QString::fromUtf8(folder) << QString::fromUtf8(name)
                               << isFolder << leftOut;
        };
        row("suffix in the root", "*.psd", "", "bild.psd", false, true);
        // A pattern without a slash applies at every depth, and case does not count.
        row("suffix deep, other case", "*.psd", "bilder/alt/", "Bild.PSD", false, true);
        row("suffix, other name", "*.psd", "", "bild.png", false, false);
        row("exact name anywhere", "Thumbs.db", "a/b/", "thumbs.db", false, true);
        row("prefix", "entwurf*", "a/", "Entwurf-2.htm", false, true);
        // The slash at the end restricts a pattern to folders; this row and the next differ in
        // isFolder alone.
        row("folders only: folder", "node_modules/", "js/", "node_modules", true, true);
        row("folders only: file", "node_modules/", "js/", "node_modules", false, false);
        row("anchored: in the root", "/statistik/", "", "statistik", true, true);
        row("anchored: deeper", "/statistik/", "a/", "statistik", true, false);
        row("path: in its folder", "doc/*.html", "doc/", "x.html", false, true);
        row("path: another folder", "doc/*.html", "a/doc/", "x.html", false, false);
        row("path: star stops at /", "doc/*.html", "doc/sub/", "x.html", false, false);
        row("question mark", "?.txt", "", "a.txt", false, true);
        row("question mark, two letters", "?.txt", "", "ab.txt", false, false);
        row("set", "[abc].htm", "", "B.htm", false, true);
        row("set, other letter", "[abc].htm", "", "d.htm", false, false);
        row("negated set", "[!a]x", "", "bx", false, true);
        row("negated set, the letter", "[!a]x", "", "ax", false, false);
        row("range", "[a-c]*.gif", "", "Bild.gif", false, true);
        // The first star takes "index", the second "-2". The next row lacks "-alt", so no split of
        // the name fits.
        row("stars inside", "*-alt*.htm", "", "index-alt-2.htm", false, true);
        row("stars inside, no match", "*-alt*.htm", "", "index-neu.htm", false, false);
        row("umlaut, other case", "über*", "", "Übersicht.htm", false, true);
        row("any folders: root", "**/tmp", "", "tmp", true, true);
        row("any folders: deep", "**/tmp", "a/b/", "tmp", true, true);
        // "**" may stand for no folder at all, so a/b matches; in the next row it stands for x/y.
        // The row after that shows that the leading "a" must still be at the root.
        row("between: none", "a/**/b", "a/", "b", false, true);
        row("between: two", "a/**/b", "a/x/y/", "b", false, true);
        row("between: not below a", "a/**/b", "c/a/", "b", false, false);
        row("everything inside", "stats/**", "stats/x/", "y.htm", false, true);
        row("everything inside, not the folder", "stats/**", "", "stats", true, false);
        // Both patterns match wichtig.bak; the second one decides and takes it back in. "later
        // pattern wins" has the exception first, where it has no effect.
        row("taken back in", "*.bak\n!wichtig.bak", "", "wichtig.bak", false, false);
        row("not taken back in", "*.bak\n!wichtig.bak", "", "alt.bak", false, true);
        row("later pattern wins", "!x.htm\n*.htm", "", "x.htm", false, true);
        row("comment", "#x.htm", "", "#x.htm", false, false);
        // The C++ literal doubles the backslash: the pattern is \#x.htm, which names a file
        // beginning with "#" instead of starting a comment.
        row("escaped hash", "\\#x.htm", "", "#x.htm", false, true);
        row("escaped bang", "\\!x.htm", "", "!x.htm", false, true);
        // Escaped, the star stands for itself, so "xy.htm" does not match; unescaped it would.
        row("escaped star", "x\\*.htm", "", "xy.htm", false, false);
        row("trailing blanks", "x.htm   ", "", "x.htm", false, true);
        row("blank lines and CR LF", "\r\n\r\nx.htm\r\n", "", "x.htm", false, true);
        // Left out with no pattern at all, and the next row shows that "!" cannot take it back in.
        // This holds in the root only: a file of that name in a/ is treated like any other.
        row("the file itself", "", "", ".webkisteignore", false, true);
        row("the file itself, taken back", "!.webkisteignore", "", ".webkisteignore", false, true);
        row("its name deeper", "", "a/", ".webkisteignore", false, false);
    }
    void patterns()
    {
        QFETCH(QString, patterns);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(bool, isFolder);
        QFETCH(bool, leftOut);
        const IgnoreRules rules = IgnoreRules::parse(patterns);
        // Checked before the verdict: a pattern that failed to parse could otherwise pass a row
        // that expects false. The parser's messages are printed if it fails.
        QVERIFY2(rules.isUsable(), qPrintable(rules.errors().join('\n')));
        QCOMPARE(rules.leavesOut(folder, name, isFolder), leftOut);
    }

    void unreadablePatterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("open set") << "*.psd\n[abc" << QStringList{"Zeile 2: „[abc“ – die eckige Klammer „[“ wird nicht geschlossen"};
        QTest::newRow("lone backslash") << "x\\" << QStringList{"Zeile 1: „x\\“ – nach dem letzten „\\“ folgt kein Zeichen"};
        // Parsing goes on after a bad line, so one pass reports all three. Nothing is left of each
        // once "!" and "/" are taken off.
        QTest::newRow("no name") << "!\n/\n!/" << QStringList{"Zeile 1: „!“ – das Muster nennt keinen Namen",
                                                                "Zeile 2: „/“ – das Muster nennt keinen Namen",
                                                                "Zeile 3: „!/“ – das Muster nennt keinen Namen"};
        QTest::newRow("double slash") << "a//b" << QStringList{"Zeile 1: „a//b“ – zwei „/“ hintereinander"};
        QTest::newRow("outside") << "../x" << QStringList{"Zeile 1: „../x“ – „.“ und „..“ nennen keinen Namen"};
        QTest::newRow("empty range") << "[z-a]" << QStringList{"Zeile 1: „[z-a]“ – der Bereich „z-a“ ist leer"};
        QTest::newRow("class") << "[[:alpha:]]"
                               << QStringList{"Zeile 1: „[[:alpha:]]“ – Zeichenklassen wie „[:alpha:]“ werden nicht unterstützt"};
    }
    void unreadablePatterns()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, errors);
        const IgnoreRules rules = IgnoreRules::parse(text);
        // The whole list is compared, so an extra message, a missing one or another order fails as
        // well.
        QCOMPARE(rules.errors(), errors);
        QVERIFY(!rules.isUsable());
    }

    // UTF-8 as the window writes it, Windows-1252 as an editor on Windows may; a file that
    // cannot be read is an error, a missing one leaves nothing out.
    void readsTheFile()
    {
        Harness h;
        // The site folder is created so that the rules file alone is missing in the next two
        // checks.
        QDir().mkpath(h.site());
        QVERIFY(IgnoreRules::read(h.fs, h.site()).isUsable());
        QVERIFY(!IgnoreRules::read(h.fs, h.site()).hasPatterns());
        // The literal is split because a hex escape takes every hex digit that follows: unsplit,
        // the "e" of "entwürfe" would become part of \xBF. The mark must not end up in the first
        // pattern, or the folder would not match.
        writeRules(h, "\xEF\xBB\xBF" "entwürfe/\n");
        QVERIFY(IgnoreRules::read(h.fs, h.site()).leavesOut("", u"Entwürfe", true));
        // A lone FC byte is not valid UTF-8, which is what tells this text from the one before.
        writeRules(h, "entw\xFC" "rfe/\n");
        QVERIFY(IgnoreRules::read(h.fs, h.site()).leavesOut("", u"entwürfe", true));
        h.fs.unreadableFiles = {at(h, IgnoreRules::fileName())};
        QCOMPARE(IgnoreRules::read(h.fs, h.site()).errors(),
                 QStringList{"Die Datei " + at(h, IgnoreRules::fileName()) + " kann nicht gelesen werden."});
    }

    // Left out locally: not listed, not sent, not recorded, not name-checked; edits to it are no
    // changes; the file itself never reaches the server. Taken back in, a name is new.
    void leftOutIsNeitherSentNorRecordedNorChecked()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = h.startInStep(server, kTime);
        writeRules(h, "# Quellen\n*.psd\nentwurf/\n/intern/\n");
        Harness::writeFile(at(h, "bild.psd"), "quelle", kTime);
        Harness::writeFile(at(h, "bild.png"), "bild", kTime);
        // The blank in this name would bring up the naming hint if the file were checked, so the
        // count of 0 below shows that the check passes over it.
        Harness::writeFile(at(h, "entwurf/Über uns.htm"), "entwurf", kTime);
        Harness::writeFile(at(h, "ordner/entwurf/README"), "entwurf", kTime);
        Harness::writeFile(at(h, "intern/x.htm"), "intern", kTime);
        Harness::writeFile(at(h, "ordner/intern/y.htm"), "nicht im Stammverzeichnis", kTime);

        c.searchChanges();
        QCOMPARE(h.view.namingHintShown, 0);
        // "entwurf/" has no leading slash and drops both folders of that name; "/intern/" drops
        // the root's and keeps ordner/intern.
        QCOMPARE(c.model().structure.items,
                 (QStringList{h.site(), at(h, "ordner"), at(h, "ordner/intern")}));
        QCOMPARE(c.model().filesToUpload.items,
                 (QStringList{h.site() + "/<>bild.png", at(h, "ordner/intern") + "/<>y.htm"}));
        QCOMPARE(c.model().foldersToCreate.items, QStringList{at(h, "ordner") + "/<>intern"});
        c.runUpdate();
        QCOMPARE(h.memo().last(), "Übertragung Abgeschlossen");
        // The expected server tree is the local one minus what is left out. Each removal must hit
        // exactly one entry, so a fixture that was never written fails here instead of weakening
        // the comparison.
        QMap<QString, QByteArray> sent = treeOf(h.site());
        for (const char* leftOut : {"/bild.psd", "/entwurf", "/entwurf/Über uns.htm", "/ordner/entwurf",
                                    "/ordner/entwurf/README", "/intern", "/intern/x.htm", "/.webkisteignore"})
            QVERIFY2(sent.remove(leftOut) == 1, leftOut);
        QCOMPARE(treeOf(server.root() + "/name"), sent);
        const QString root = h.registry(h.site()).join('\n');
        for (const char* name : {"bild.psd", "entwurf", "intern", ".webkisteignore"})
            QVERIFY2(!root.contains(QLatin1String(name) + " <time> "), name);
        // Only the root's "intern" is left out.
        const QStringList ordner = h.registry(at(h, "ordner"));
        QVERIFY(ordner.filter(QRegularExpression("^entwurf <time> ")).isEmpty());
        QCOMPARE(ordner.filter(QRegularExpression("^intern <time> ")).size(), 1);
        QVERIFY(!QFile::exists(at(h, "entwurf/zzz.rgs")));

        // One change of each kind in left-out places: a file altered, one added, one removed.
        Harness::writeFile(at(h, "bild.psd"), "geändert", kTime + 3600 * 5);
        Harness::writeFile(at(h, "entwurf/neu.htm"), "neu", kTime);
        QFile::remove(at(h, "intern/x.htm"));
        c.searchChanges();
        QCOMPARE(h.memo().last(), "Keine Änderung festgestellt, Aktuallisierung ist nicht nötig.");

        // Without "*.psd" the file counts as new, since no registry recorded it while it was left
        // out.
        writeRules(h, "entwurf/\n/intern/\n");
        c.searchChanges();
        QCOMPARE(c.model().filesToUpload.items, QStringList{h.site() + "/<>bild.psd"});
    }

    // On the server what is left out stays, in the update run and in the re-sync; a folder that
    // holds it stays with it. The backup still copies it.
    void leftOutStaysOnTheServer_data()
    {
        QTest::addColumn<bool>("resync");
        QTest::newRow("update run") << false;
        QTest::newRow("re-sync") << true;
    }
    void leftOutStaysOnTheServer()
    {
        QFETCH(bool, resync);
        FtpTestServer server;
        Harness h;
        MainController& c = h.start();
        h.useProject(&server, "/name/");
        copyTree("in-step-site", h.site(), kTime);
        copyTree("in-step-site", server.root() + "/name", kTime);
        // "statistik" was the program's once: its registry names it.
        Harness::writeFile(at(h, "statistik/heute.htm"), "heute", kTime);
        Harness::writeFile(server.root() + "/name/statistik/heute.htm", "heute", kTime);
        // Must run while statistik exists locally and before the rules are written, or the
        // registry would not name the folder. Its local removal afterwards would then make it a
        // candidate for deletion, which the rule has to prevent.
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        QDir(at(h, "statistik")).removeRecursively();
        QDir(at(h, "ordner")).removeRecursively();
        Harness::writeFile(server.root() + "/name/ordner/zugriff.log", "log", kTime);
        Harness::writeFile(server.root() + "/name/ordner/tief/alt.log", "log", kTime);
        Harness::writeFile(server.root() + "/name/ordner/tief/alt.htm", "alt", kTime);
        Harness::writeFile(server.root() + "/name/fremd/z.htm", "z", kTime);
        writeRules(h, "/statistik/\n*.log\n");
        // Declines the backup that the re-sync offers first; Cancel would end the re-sync there.
        h.view.answers = {Message::No};

        if (resync) {
            c.resyncHomepage();
        } else {
            c.searchChanges();
            // ordner is listed although it will stay: the search works from local files and
            // registries, and the run finds the logs on the server. statistik is missing locally
            // too but must not be listed.
            QCOMPARE(c.model().foldersToRemove.items, QStringList{"/name/<>ordner"});
            c.runUpdate();
        }
        QCOMPARE(h.memo().last(), "Übertragung Abgeschlossen");
        QVERIFY(c.log().protocol().filter("[FAILURE]").isEmpty());
        // alt.htm and ordner's a.htm are not added below, so they must be gone from the server,
        // while the logs keep ordner and ordner/tief in place.
        QMap<QString, QByteArray> expected = treeOf(h.site());
        expected.remove("/.webkisteignore");
        expected.insert("/statistik", "<dir>");
        expected.insert("/statistik/heute.htm", "heute");
        expected.insert("/ordner", "<dir>");
        expected.insert("/ordner/zugriff.log", "log");
        expected.insert("/ordner/tief", "<dir>");
        expected.insert("/ordner/tief/alt.log", "log");
        // Never the program's: the update run does not touch it, the re-sync keeps it unless the
        // user agrees to delete it (the default keeps it).
        expected.insert("/fremd", "<dir>");
        expected.insert("/fremd/z.htm", "z");
        QCOMPARE(treeOf(server.root() + "/name"), expected);
        // The re-sync's listing of the server passes over it too.
        QCOMPARE(c.log().protocol().filter("   left out, stays on the server ---> /name/ordner/zugriff.log").size(),
                 resync ? 2 : 1);
        // The "$" keeps a line about /name/ordner/tief out of the count.
        QCOMPARE(c.log().protocol().filter(QRegularExpression("   directory stays, it holds what is left out ---> /name/ordner$")).size(), 1);

        h.view.folders = {h.temp.path()};
        QVERIFY(c.downloadBackup());
        const QStringList backups = QDir(h.temp.path()).entryList({"*FTPBackup*"}, QDir::Dirs);
        QCOMPARE(backups.size(), 1);
        QVERIFY(QFile::exists(h.temp.path() + "/" + backups.first() + "/name/statistik/heute.htm"));
        QVERIFY(QFile::exists(h.temp.path() + "/" + backups.first() + "/name/ordner/zugriff.log"));
    }

    // Patterns that cannot be read stop every operation that lists the structure, before
    // anything is written or sent; the user learns which lines.
    void unreadablePatternsStopTheOperations_data()
    {
        QTest::addColumn<QString>("operation");
        for (const char* operation : {"search", "registries", "re-sync"})
            QTest::newRow(operation) << QString::fromLatin1(operation);
    }
    void unreadablePatternsStopTheOperations()
    {
        QFETCH(QString, operation);
        FtpTestServer server;
        Harness h;
        MainController& c = h.startInStep(server, kTime);
        // Gives a search something to find, so the empty upload list below shows that the
        // operation stopped.
        Harness::writeFile(at(h, "neu.htm"), "neu", kTime);
        writeRules(h, "*.psd\n[abc\nx\\\n");
        const QStringList registry = h.registry(h.site());
        if (operation == "search") {
            c.searchChanges();
        } else if (operation == "registries") {
            // Agrees to the creation, so that the patterns stop it and not the user's answer.
            h.view.answers = {Message::Yes};
            c.createRegistries();
        } else {
            h.view.answers = {Message::No};
            c.resyncHomepage();
        }
        QCOMPARE(h.view.asked.last().caption, "Fehler!");
        QVERIFY2(h.view.asked.last().text.contains("Zeile 2: „[abc“ – die eckige Klammer „[“ wird nicht geschlossen\n"
                                                    "Zeile 3: „x\\“ – nach dem letzten „\\“ folgt kein Zeichen"),
                 qPrintable(h.view.asked.last().text));
        QVERIFY(h.memo().contains("Ausschlüsse fehlerhaft, bitte korrigieren!"));
        QVERIFY(c.model().filesToUpload.items.isEmpty());
        QCOMPARE(h.registry(h.site()), registry);
        // The stop comes before any connection, and busy back at 0 shows that the operation ended
        // properly.
        QVERIFY(c.log().protocol().filter("try to connect").isEmpty());
        QCOMPARE(c.state().busy, 0);
    }

    // The window's logic: it shows the file's text, writes the file only with readable patterns
    // (creating it), and what a search found before counts as stale.
    void editorWritesReadablePatterns()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = h.startInStep(server, kTime);
        Harness::writeFile(at(h, "neu.htm"), "neu", kTime);
        c.searchChanges();
        QVERIFY(c.hasChangesToSend());

        c.trigger(Command::LeftOut);
        QCOMPARE(h.view.leftOutShown, 1);
        LeftOutEditor& editor = c.leftOutEditor();
        QCOMPARE(editor.text, QString());
        QCOMPARE(editor.filePath, at(h, ".webkisteignore"));
        // A refused text has no side effects: the error is shown, no file appears and the earlier
        // search can still be sent.
        QVERIFY(!editor.apply("*.psd\n[abc"));
        QVERIFY(h.view.asked.last().text.contains("Zeile 2: „[abc“"));
        QVERIFY(!QFile::exists(at(h, ".webkisteignore")));
        QVERIFY(c.hasChangesToSend());
        QVERIFY(editor.apply("*.psd\nentwürfe/"));
        // apply adds the missing line end and writes UTF-8 without a byte order mark.
        QCOMPARE(Harness::readFile(at(h, ".webkisteignore")), QByteArray("*.psd\nentwürfe/\n"));
        QVERIFY(!c.hasChangesToSend());
        h.view.answers = {Message::No};
        // Text that differs from what was applied asks first, and No keeps the window open. The
        // same text without the added line end counts as unchanged in the next check.
        QVERIFY(!editor.mayClose("*.psd\nentwürfe/\nneu"));
        QVERIFY(editor.mayClose("*.psd\nentwürfe/"));

        // With no such local directory the command shows a hint and the window stays shut, so the
        // counter remains at 1.
        c.setLocalDirectory(h.temp.path() + "/fehlt");
        c.trigger(Command::LeftOut);
        QCOMPARE(h.view.leftOutShown, 1);
        QCOMPARE(h.view.asked.last().caption, "Hinweis!");
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc file is included after it because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLeftOut)
#include "tst_leftout.moc"
