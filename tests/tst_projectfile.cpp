// The project file, the project settings window's logic, and the main window's project
// loading, views, lock and last project; the help window's page.
#include "ConfigurationFolder.h"
#include "ConfigurationLock.h"
#include "Harness.h"
#include "HelpPage.h"
#include "ProcessSecrets.h"
#include "RecordingFileSystem.h"
#include "TextFile.h"
#include "Trees.h"

#include <QtTest>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// A program folder and a configuration folder of the user's ($XDG_CONFIG_HOME/Webkiste) in a
// temporary folder; the user's real one comes back when it ends.
struct ProgramAndUser
{
    // Declared first because the initialiser of the program path reads it: members are set up in
    // declaration order. They go in reverse order, so the folder is deleted after everything that
    // names a place in it.
    QTemporaryDir temp;
    // Read while the members are initialised, so before the constructor body puts the test's value
    // into the variable; the destructor needs the earlier one.
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    const QString program = temp.path() + "/programm";

    // Build this before anything looks up the configuration folder, since the variable belongs to
    // the whole process. The folder under xdg is deliberately not made here; just the program
    // folder exists at the start.
    ProgramAndUser()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(temp.path() + "/xdg"));
        QDir().mkpath(program);
    }
    ~ProgramAndUser() { qputenv("XDG_CONFIG_HOME", xdg); }
};

class TestProjectFile : public QObject
{
    Q_OBJECT

private:
    // The Harness keeps its projects in the start folder unless a test sets projectFolder, as
    // projectsTakenOver does; there this path names the old file.
    static QString ifo(const Harness& h) { return h.startDirectory() + QStringLiteral("/server.ifo"); }
    // Puts the bytes down directly, past the program's own saving, so a test can lay out what the
    // program would not write: a wrong number of lines, an older form of password, a count out of
    // range. Call it before start(), which reads the file.
    static void writeLines(const Harness& h, const QStringList& lines,
                           TextFile::Encoding encoding = TextFile::Encoding::Ansi)
    {
        Harness::writeFile(ifo(h), TextFile::encode(lines, encoding));
    }

private slots:
    // A missing file is made at the start, in full and without a message; the lines are checked
    // both on disk and as the main window shows them.
    void defaultsWhenMissing()
    {
        Harness h;
        MainController& c = h.start();
        const QByteArray bytes = Harness::readFile(ifo(h));
        // The last line has its line end too, yet decoding gives 124 lines and not 125: a final
        // line end closes a line and opens no further one.
        QVERIFY(bytes.endsWith("true\r\n"));
        const QStringList lines = TextFile::decode(bytes).lines;
        QCOMPARE(lines.size(), 124);
        QCOMPARE(lines[0], QStringLiteral("[Serveranzahl]"));
        QCOMPARE(lines[1], QStringLiteral("1"));
        QCOMPARE(lines[3], QStringLiteral("Neu1"));
        QCOMPARE(lines[7], QStringLiteral("/"));
        // 3 + 12 * 9 = 111, the name in the tenth block. All ten blocks are written although the
        // count says 1.
        QCOMPARE(lines[3 + 12 * 9], QStringLiteral("Neu10"));
        QCOMPARE(lines[122], QStringLiteral("[details]"));
        // The count line, not the number of blocks in the file, decides how many projects are
        // offered.
        QCOMPARE(c.model().projectNames, QStringList{QStringLiteral("Neu1")});
        QCOMPARE(c.state().serverDirectory, QStringLiteral("/"));
        QVERIFY(h.view.asked.isEmpty());
        QVERIFY(c.model().detailedView);
        // Nothing set up yet: one line says where to begin; a project with a local directory
        // starts with an empty memo.
        const QStringList hint{"Noch nicht eingerichtet: Unter \"Neu\" das lokale Verzeichnis und den FTP-Server "
                               "angeben und mit \"Übernehmen\" sichern."};
        QCOMPARE(c.model().memo, hint);
        // The second half starts again on the same Harness with a local directory filled in, and
        // the folder is made so that it names a real place.
        QDir().mkpath(h.site());
        QStringList setUp = ProjectFile::defaultLines();
        setUp[ProjectFile::lineOf(0, ProjectFile::LocalDirectory)] = h.site();
        writeLines(h, setUp);
        QCOMPARE(h.start().model().memo, QStringList());
    }

    // QtTest calls this first and then runs configurationFolderChosen() once per row. The column
    // names and types have to match the QFETCH lines there, or the run stops at the fetch.
    void configurationFolderChosen_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("projectsBesideProgram");
        QTest::addColumn<QString>("folder"); // below the test's folder; empty: refused
        // The enum travels as an int and is compared as one. The 0 in the refused row means
        // nothing, as the test returns before it would look at the source.
        QTest::addColumn<int>("source");
        using S = ConfigurationFolder::Source;
        // Without an option and without a project file beside the program, the folder under
        // XDG_CONFIG_HOME is taken.
        QTest::newRow("the user's") << QStringList{} << false << "xdg/Webkiste" << int(S::User);
        QTest::newRow("portable") << QStringList{} << true << "programm" << int(S::Portable);
        // A project file lies beside the program as well, so this row also fixes the order: the
        // option goes before the portable copy. The @ stands for the test's temporary folder,
        // whose name is not known while the rows are made.
        QTest::newRow("option") << QStringList{"--config-dir", "@/eigen"} << true << "eigen" << int(S::Option);
        QTest::newRow("option with =") << QStringList{"--config-dir=@/eigen"} << false << "eigen" << int(S::Option);
        // The option is the last argument with no value after it. This has to be an error and not
        // a silent fall back to the user's folder.
        QTest::newRow("option without folder") << QStringList{"--config-dir"} << false << QString() << 0;
    }
    void configurationFolderChosen()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, projectsBesideProgram);
        QFETCH(QString, folder);
        QFETCH(int, source);
        const ProgramAndUser f;
        // The file's presence is what makes the copy portable. Its content is a single x, no valid
        // project list, and the choice has to come out the same.
        if (projectsBesideProgram)
            Harness::writeFile(f.program + "/server.ifo", "x");
        // Puts the real folder in for @ wherever it stands in an argument, so both the separate
        // value and the form with = are served. The program's own path is then put in front, as
        // the first argument of a command line is the program.
        arguments.replaceInStrings("@", f.temp.path());
        arguments.prepend(f.program + "/webkiste");
        QString error;
        // An empty result is a refusal, with the reason in error; the caller has to test it before
        // reading path or source.
        const std::optional<ConfigurationFolder> chosen = ConfigurationFolder::choose(arguments, f.program, &error);
        if (folder.isEmpty()) {
            QVERIFY(!chosen);
            QCOMPARE(error, "Nach --config-dir fehlt der Ordner.");
            return;
        }
        QVERIFY(chosen);
        QCOMPARE(chosen->path, f.temp.path() + "/" + folder);
        QCOMPARE(int(chosen->source), source);
    }

    // A portable copy keeps its key beside it; one that earlier versions used has its passwords
    // protected by the user's key, which serves until there is one beside the program.
    // One program per configuration folder; a lock its program left behind (a crash) is taken
    // over, and another folder is another program's.
    void configurationFolderTakenOnce()
    {
        QTemporaryDir dir;
        // The test never makes this folder, so taking the lock has to work while it is still
        // missing.
        const QString folder = dir.path() + "/config";
        {
            // The inner block matters: at its end the locks are destroyed and so given back. Were
            // the first still held further down, the child process could not take the folder and
            // would end with 1.
            ConfigurationLock first(folder);
            QVERIFY(first.acquire());
            // Both objects live in the same process, so a lock that held only between processes
            // would not refuse here.
            ConfigurationLock second(folder);
            const Status refused = second.acquire();
            QVERIFY(!refused);
            QCOMPARE(refused.error, "Webkiste läuft bereits mit den Projekten in " + folder
                                        + ". Bitte arbeiten Sie in dem Fenster, das schon offen ist.");
            // The lock goes by folder: a second one held at the same time is no hindrance while it
            // names another place.
            ConfigurationLock elsewhere(dir.path() + "/anderer");
            QVERIFY(elsewhere.acquire());
        }
        // A program that ended without giving the lock back: a child that takes it and exits.
        const pid_t child = ::fork();
        // The child leaves through _exit, which runs no destructors, so its lock is never given
        // back and the lock file stays, just as after a crash. Its exit code is how it reports
        // whether it got the lock.
        if (child == 0) {
            ConfigurationLock held(folder);
            ::_exit(held.acquire() ? 0 : 1);
        }
        int status = 0;
        // Waiting also clears the ended child away, so its process is really gone before the lock
        // is asked for again.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Proves that something was left behind; without this check the success below could come
        // from a folder that was simply free.
        QVERIFY(QFile::exists(folder + "/webkiste.lock"));
        ConfigurationLock after(folder);
        QVERIFY(after.acquire());
    }

    // The expected path is the one keyFile() names, whether or not a file lies there: in the row
    // with neither key it is the place where the key will be made.
    void portableKey_data()
    {
        QTest::addColumn<bool>("usersKey");
        QTest::addColumn<bool>("ownKey");
        QTest::addColumn<QString>("used"); // below the test's folder
        QTest::newRow("neither") << false << false << "programm/schluessel.key";
        QTest::newRow("the user's") << true << false << "xdg/Webkiste/schluessel.key";
        QTest::newRow("both") << true << true << "programm/schluessel.key";
    }
    void portableKey()
    {
        QFETCH(bool, usersKey);
        QFETCH(bool, ownKey);
        QFETCH(QString, used);
        const ProgramAndUser f;
        // Makes the program folder the configuration folder, which is the case in which the two
        // places for a key compete.
        Harness::writeFile(f.program + "/server.ifo", "x");
        if (usersKey)
            Harness::writeFile(f.temp.path() + "/xdg/Webkiste/schluessel.key", "k");
        if (ownKey)
            Harness::writeFile(f.program + "/schluessel.key", "k");
        // The result is read without a test because a command line without --config-dir gives
        // nothing to refuse. The error pointer may be left out.
        QCOMPARE(ConfigurationFolder::choose({f.program + "/webkiste"}, f.program)->keyFile(), f.temp.path() + "/" + used);
    }

    // Earlier versions kept server.ifo in the start folder; the first start takes it over.
    void projectsTakenOver_data()
    {
        // The values are nothing, defaults (a file that holds no work of the user), projects and
        // damaged. The last one describes the old file in the start folder; the configuration
        // folder is then as empty as with nothing.
        QTest::addColumn<QString>("configuration"); // what the configuration folder holds
        // Whether server.ifo.alt, the name the old file is given after the takeover, already
        // exists in the start folder.
        QTest::addColumn<bool>("altTaken");
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("only in the start folder") << "nothing" << false << false;
        QTest::newRow("its new name taken") << "nothing" << true << false;
        QTest::newRow("defaults made at a start elsewhere") << "defaults" << false << false;
        QTest::newRow("projects of its own") << "projects" << false << false;
        QTest::newRow("the old file unreadable") << "nothing" << false << true;
        QTest::newRow("the old file damaged") << "damaged" << false << false;
    }
    void projectsTakenOver()
    {
        QFETCH(QString, configuration);
        QFETCH(bool, altTaken);
        QFETCH(bool, unreadable);
        Harness h;
        // Both folders have to be set before start(), which does the takeover. The start folder
        // serves as the old place, so ifo(h) means the old file throughout this test.
        h.projectFolder = h.temp.path() + "/config/Webkiste";
        h.oldProjectFolder = h.startDirectory();
        const QString current = h.projectFolder + "/server.ifo";
        QStringList old = ProjectFile::defaultLines();
        // The name of the first project tells which file won: Alt for the old one, Neu for the
        // user's newer one, Neu1 for plain defaults.
        old[3] = "Alt";
        if (configuration == "damaged")
            old << QString(); // one line too many
        writeLines(h, old);
        // Kept as bytes, not lines, so that a copy which changed the encoding or the line ends
        // would be noticed.
        const QByteArray oldBytes = Harness::readFile(ifo(h));
        if (altTaken)
            Harness::writeFile(ifo(h) + ".alt", "frühere");
        QStringList kept = ProjectFile::defaultLines();
        kept[ProjectFile::kViewFlagLine] = "false"; // the view's silent save changes nothing else
        if (configuration == "projects")
            kept[3] = "Neu";
        // In the defaults row this file differs from the default lines in the view flag, and the
        // old projects are still expected to replace it. A changed view flag therefore does not
        // count as work of the user that must be kept.
        if (configuration != "nothing" && configuration != "damaged")
            Harness::writeFile(current, TextFile::encode(kept));
        if (unreadable)
            h.fs.unreadableFiles << ifo(h);

        MainController& c = h.start();
        // Whatever the row, the start says exactly one thing about the old file.
        QCOMPARE(h.view.asked.size(), 1);
        QCOMPARE(h.view.asked[0].caption, "Hinweis!");
        const QString told = h.view.asked[0].text;
        if (unreadable) {
            // The defaults made in its place give way to it at the next start.
            QVERIFY(told.contains("konnten nicht nach " + h.projectFolder + " übernommen werden"));
            // The same Harness starts again with the file readable: the first start has already
            // put defaults into the new folder, and the old projects still have to come through.
            h.fs.unreadableFiles.clear();
            h.view.asked.clear();
            QCOMPARE(h.start().model().projectNames, QStringList{"Alt"});
            return;
        }
        if (configuration == "damaged") {
            // Not copied, not renamed, not removed; said where it lies; the new file holds the
            // defaults.
            QCOMPARE(told, "Die Projektdatei " + ifo(h) + " einer früheren Version ist beschädigt und wurde nicht "
                           "übernommen. Sie liegt unverändert dort.");
            QCOMPARE(Harness::readFile(ifo(h)), oldBytes);
            QVERIFY(!QFile::exists(ifo(h) + ".alt"));
            QCOMPARE(c.model().projectNames, QStringList{"Neu1"});
            // The rejected file had 125 lines; what now lies in the configuration folder has the
            // full and correct number.
            QCOMPARE(TextFile::decode(Harness::readFile(current)).lines.size(), ProjectFile::kLineCount);
            return;
        }
        // Two sets of real projects: the one in the configuration folder is used, the old file is
        // neither merged nor touched, and the user is told where it lies.
        if (configuration == "projects") {
            QCOMPARE(c.model().projectNames, QStringList{"Neu"});
            QVERIFY(told.contains("Im Startordner liegt noch die Projektdatei " + ifo(h)));
            QCOMPARE(Harness::readFile(ifo(h)), oldBytes);
            return;
        }
        // From here on just the rows with a completed takeover are left: the configuration folder
        // empty or holding defaults, with a sound and readable old file.
        QCOMPARE(c.model().projectNames, QStringList{"Alt"});
        QCOMPARE(Harness::readFile(current), oldBytes);
        QVERIFY(told.contains("Ihre Projekte liegen jetzt in " + current));
        // The old file stays under its own name exactly when the new name is taken. Otherwise it
        // has been renamed, and the .alt file holds its bytes; a taken .alt keeps its earlier
        // content.
        QCOMPARE(QFile::exists(ifo(h)), altTaken);
        QCOMPARE(Harness::readFile(ifo(h) + ".alt"), altTaken ? QByteArray("frühere") : oldBytes);

        // Told once: the next start finds the projects where they are now.
        if (!altTaken)
            Harness::writeFile(ifo(h), oldBytes);
        // Both folders now hold the same bytes in each row that gets here. That is the difference
        // from the row with projects of its own, where the old file's content was another and was
        // worth a message. Clearing the list leaves what the second start says.
        h.view.asked.clear();
        h.start();
        QVERIFY(h.view.asked.isEmpty());
    }

    void lineCountChecked_data()
    {
        QTest::addColumn<int>("extraEmptyLines");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("124 lines") << 0 << true;
        // Each encoded line gets a line end, so an added empty string becomes one more line. Empty
        // or not, it counts, and the file is refused.
        QTest::newRow("125 lines (empty line at the end)") << 1 << false;
        QTest::newRow("123 lines") << -1 << false;
    }
    void lineCountChecked()
    {
        QFETCH(int, extraEmptyLines);
        QFETCH(bool, accepted);
        Harness h;
        QStringList lines = ProjectFile::defaultLines();
        if (extraEmptyLines > 0)
            lines << QString();
        else if (extraEmptyLines < 0)
            lines.removeLast();
        writeLines(h, lines);
        MainController& c = h.start();
        // The accepted row ends here with a silent start; everything below concerns a file with a
        // wrong number of lines.
        if (accepted) {
            QVERIFY(h.view.asked.isEmpty());
            QVERIFY(QFile::exists(ifo(h)));
            return;
        }
        QCOMPARE(h.view.asked.first().text,
                 QStringLiteral("Fehler in Serverliste! Datei wird neu erzeugt. Bitte neu Starten!"));
        QCOMPARE(h.view.asked.first().caption, QStringLiteral("Hinweis!"));
        QCOMPARE(h.view.asked.size(), 1); // one message: the saves the program makes itself stay silent
        // The damaged file is removed and nothing is put in its place during this run, which is
        // why the message asks for a new start.
        QVERIFY(!QFile::exists(ifo(h)));
        // The rest of the run reads at fixed indexes without crashing and writes nothing.
        c.selectProject(0);
        // Changing the view normally writes the file. After a damaged load it must not, or the run
        // would put back a file the user was told is made at the next start.
        c.showCompactView();
        QCOMPARE(h.view.asked.size(), 1);
        QVERIFY(!QFile::exists(ifo(h)));
        h.start(); // the next start writes the defaults
        QCOMPARE(TextFile::decode(Harness::readFile(ifo(h))).lines.size(), 124);
    }

    // The counterpart of lineCountChecked: a file that cannot be read may be perfectly good, so it
    // must not be deleted or replaced the way a damaged one is.
    void unreadableFileNeverReplaced()
    {
        Harness h;
        // Ten named projects, so that a replacement by the defaults, which show one project, could
        // not go unnoticed.
        QStringList lines = ProjectFile::defaultLines();
        lines[1] = QStringLiteral("10");
        for (int p = 0; p < 10; ++p)
            lines[3 + 12 * p] = QStringLiteral("Projekt%1").arg(p + 1);
        writeLines(h, lines);
        const QByteArray before = Harness::readFile(ifo(h));
        // The file itself stays intact and readable for the test; the Harness's file system
        // refuses it to the program by path.
        h.fs.unreadableFiles = {ifo(h)};
        MainController& c = h.start();
        QCOMPARE(h.view.asked.first().caption, QStringLiteral("Hinweis!"));
        QCOMPARE(h.view.asked.first().text,
                 QStringLiteral("Die Projektdatei %1 konnte nicht gelesen werden. Es werden Standardwerte "
                                "verwendet. Änderungen werden in dieser Sitzung nicht gesichert, die Datei "
                                "bleibt unverändert.")
                     .arg(ifo(h)));
        // The saves the start makes on its own write nothing and say nothing more.
        QCOMPARE(h.view.asked.size(), 1);
        QCOMPARE(c.model().projectNames, QStringList{QStringLiteral("Neu1")});
        // Neither the view flag's save nor "Übernehmen" writes; only what the user asked for says so.
        h.view.asked.clear();
        c.showCompactView();
        QVERIFY(h.view.asked.isEmpty());
        // The folder has to exist, or the settings would be refused by the check of the local
        // directory and the save would never get as far as the file.
        QDir().mkpath(h.site());
        ProjectSettings& s = c.settings();
        s.open();
        s.setField(ProjectFile::LocalDirectory, h.site());
        // Cleared once more so that the list holds just what the save itself says.
        h.view.asked.clear();
        s.save();
        QCOMPARE(h.view.askedTexts(), QStringList{"Projektinformationen konnten nicht gesichert werden!"});
        QCOMPARE(Harness::readFile(ifo(h)), before);
        // No half-written new file and no copy may be left beside the untouched one.
        QCOMPARE(QDir(h.startDirectory()).entryList(QDir::Files), QStringList{"server.ifo"});
        // Once it can be read again, every project is there.
        h.fs.unreadableFiles.clear();
        // Reads all ten projects back, so the bytes kept above are still a usable project list.
        QCOMPARE(h.start().model().projectNames.size(), 10);
    }

    void saveKeepsPermissions_data()
    {
        QTest::addColumn<int>("mode"); // -1: no file yet
        QTest::newRow("0600") << 0600;
        QTest::newRow("0640") << 0640;
        QTest::newRow("0664") << 0664;
        // A file without write permission is still replaced: the new content goes into a file of
        // its own that is renamed over the old one, and a rename needs the right to write in the
        // folder, not in the file.
        QTest::newRow("0444") << 0444;
        QTest::newRow("new file") << -1;
    }
    void saveKeepsPermissions()
    {
        QFETCH(int, mode);
        Harness h;
        const QByteArray path = QFile::encodeName(ifo(h));
        if (mode >= 0) {
            writeLines(h, ProjectFile::defaultLines());
            // chmod sets the mode exactly, whatever the umask; a mode given while creating the
            // file would lose bits to it.
            QCOMPARE(::chmod(path.constData(), static_cast<mode_t>(mode)), 0);
        }
        // The umask cannot be read without setting it, so the value given here is put back at once
        // by the second call.
        const mode_t mask = ::umask(022);
        ::umask(mask);
        MainController& c = h.start();
        c.showCompactView();
        // Shows that a save really took place. Without it the mode below could be that of a file
        // nobody had touched.
        QCOMPARE(TextFile::decode(Harness::readFile(ifo(h))).lines[123], QStringLiteral("false"));
        struct stat st{};
        QCOMPARE(::stat(path.constData(), &st), 0);
        // 07777 drops the file type and leaves the permission bits. A new file is expected to
        // follow the umask: 022 gives 0644, 077 gives 0600.
        QCOMPARE(int(st.st_mode & 07777), mode >= 0 ? mode : int(0644 & ~mask));
    }

    // Values are found by their position and not by the text of the label above them, so an edited
    // label does no harm. Line ends of a lone LF are read like CRLF.
    void handEditedLabelsAndLineEndings()
    {
        Harness h;
        // The first project's label line edited by hand, lone LF line ends.
        copyTree(QStringLiteral("project-hand-edited"), h.startDirectory());
        MainController& c = h.start();
        QVERIFY(h.view.asked.isEmpty());
        QCOMPARE(c.model().projectNames.first(), QStringLiteral("Meine Seite"));
    }

    // Lowering the count hides projects but must not lose them: the blocks above it have to
    // survive a load and a save.
    void countKeepsHigherSlots()
    {
        Harness h;
        QStringList lines = ProjectFile::defaultLines();
        lines[1] = QStringLiteral("3");
        for (int p = 0; p < 10; ++p)
            lines[3 + 12 * p] = QStringLiteral("Projekt%1").arg(p);
        writeLines(h, lines);
        MainController& c = h.start();
        // Three projects are offered although ten named blocks were read.
        QCOMPARE(c.model().projectNames.size(), 3);
        QVERIFY(c.projectFile().save());
        const QStringList saved = TextFile::decode(Harness::readFile(ifo(h))).lines;
        QCOMPARE(saved[3 + 12 * 9], QStringLiteral("Projekt9"));
        QCOMPARE(saved[1], QStringLiteral("3"));
    }

    // A count outside 1 to 10 goes to the nearer end: 0 becomes 1 and 11 becomes 10. Text that is
    // no number is treated like the lowest count, not as a damaged file.
    void countOutOfRange_data()
    {
        QTest::addColumn<QString>("countLine");
        QTest::addColumn<int>("count");
        QTest::newRow("0") << QStringLiteral("0") << 1;
        QTest::newRow("11") << QStringLiteral("11") << 10;
        QTest::newRow("x") << QStringLiteral("x") << 1;
    }
    void countOutOfRange()
    {
        QFETCH(QString, countLine);
        QFETCH(int, count);
        Harness h;
        QStringList lines = ProjectFile::defaultLines();
        lines[1] = countLine;
        writeLines(h, lines);
        MainController& c = h.start();
        QCOMPARE(c.model().projectNames.size(), count);
        // The correction concerns the number of projects offered; the list of lines keeps its full
        // length, on which the fixed indexes rely.
        QCOMPARE(c.projectFile().lines().size(), 124);
    }

    void passwordRoundTrip()
    {
        Harness h;
        // 7 letters outside ASCII, 10 digits and 3 plain letters make 20 characters, the longest
        // password the settings accept. The umlauts take two bytes each in UTF-8, so a limit
        // counted in bytes would cut it.
        const QString password = QStringLiteral("äöüÄÖÜß0123456789abc").left(20);
        QCOMPARE(password.size(), 20);
        {
            MainController& c = h.start();
            // 13 is the first project's password and 13 + 12 = 25 the second's. The caller hands
            // over plain text; the protection happens on the way to the disk.
            c.projectFile().setLine(13, password);
            c.projectFile().setLine(25, QString());
            QVERIFY(c.projectFile().save());
        }
        const QStringList stored = TextFile::decode(Harness::readFile(ifo(h))).lines;
        QVERIFY(!stored[13].isEmpty());
        QVERIFY(!stored[13].contains(password));
        // Without the abort option Qt skips characters that are not Base64 and reports success, so
        // the check would pass for any text.
        QVERIFY(QByteArray::fromBase64Encoding(stored[13].toLatin1(), QByteArray::AbortOnBase64DecodingErrors));
        // A line of digits alone could be taken for the older digit form, which
        // digitFormReadAndRewritten reads, so the protected form must not look like one.
        bool allDigits = true;
        for (QChar ch : stored[13])
            allDigits = allDigits && ch.isDigit();
        QVERIFY(!allDigits);
        // An empty password stays an empty line and is not turned into the protected form of
        // nothing.
        QCOMPARE(stored[25], QString());
        MainController& again = h.start();
        // The second start has just the file and the key to work from, so this compares what was
        // recovered from the disk with what was typed.
        QCOMPARE(again.state().password, password);
    }

    // An older form of stored password is still read, and the next save replaces it with the
    // protected form.
    void digitFormReadAndRewritten()
    {
        Harness h;
        // "Ab1" with key 7: groups hold code + j*7 + offset.
        const QString plain = QStringLiteral("Ab1");
        QString line = QStringLiteral("0307");
        // One group of three digits per character, with positions counted from 1. Before the
        // offset is added, A gives 65 + 7 = 72, b gives 98 + 14 = 112 and 1 gives 49 + 21 = 70.
        // Smaller numbers are filled with zeros, as the groups have no separator between them.
        for (int j = 1; j <= plain.size(); ++j)
            line += QStringLiteral("%1").arg(plain[j - 1].unicode() + j * 7 + ProjectFile::digitFormOffset, 3, 10,
                                             QLatin1Char('0'));
        line += QStringLiteral("42");
        QStringList lines = ProjectFile::defaultLines();
        lines[13] = line;
        writeLines(h, lines);
        MainController& c = h.start();
        QCOMPARE(c.state().password, plain);
        QVERIFY(c.projectFile().save());
        const QStringList stored = TextFile::decode(Harness::readFile(ifo(h))).lines;
        QVERIFY(stored[13] != line);
        // What is protected is the UTF-8 form of the password. Should the line not open, the empty
        // fallback fails the comparison instead of reading a missing value.
        QCOMPARE(h.protection.unprotect(stored[13]).value_or(QByteArray()), plain.toUtf8());
    }

    void foreignPasswordKeptUnchanged()
    {
        Harness h;
        // Another key file means another key, so the line is well formed but the Harness's
        // protection cannot open it.
        SodiumDataProtection other(h.temp.path() + QStringLiteral("/other-user-key"));
        const QString foreign = other.protect("fremd");
        QStringList lines = ProjectFile::defaultLines();
        lines[13] = foreign;
        writeLines(h, lines);
        MainController& c = h.start();
        QCOMPARE(c.state().password, QString());
        QVERIFY(!h.view.asked.isEmpty());
        QVERIFY(!h.view.asked.first().text.contains(QStringLiteral("fremd")));
        // The password in memory is empty at this point. Saving must write back the line as it was
        // read, or a mere change of view would wipe a password that its own key can still open.
        QVERIFY(c.projectFile().save());
        QCOMPARE(TextFile::decode(Harness::readFile(ifo(h))).lines[13], foreign);
        // Setting the line ends that special treatment: the new text is protected with the present
        // key and takes the place of the foreign line.
        c.projectFile().setLine(13, QStringLiteral("neu"));
        QVERIFY(c.projectFile().save());
        QCOMPARE(h.protection.unprotect(TextFile::decode(Harness::readFile(ifo(h))).lines[13]).value(),
                 QByteArray("neu"));
    }

    // A key file readable by others is made 0600, and the user hears of it once.
    void keyFileReadableByOthers()
    {
        Harness h;
        const QString key = h.temp.path() + QStringLiteral("/config/key");
        QVERIFY(!h.protection.protect("x").isEmpty()); // makes the key
        // Qt gives each class of user one hex digit of the permissions, so 0x0077 covers group and
        // others. The comparison says that neither has any right.
        QCOMPARE(QFileInfo(key).permissions() & 0x0077, QFileDevice::Permissions());
        QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        // A new object on the same file plays the next program start, which finds the loosened
        // permissions.
        h.protection = SodiumDataProtection(key);
        MainController& c = h.start();
        Q_UNUSED(c);
        // The file was set for its owner alone. Qt adds the user bits by itself because the
        // running user is that owner, so both pairs have to be expected.
        QCOMPARE(QFileInfo(key).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QCOMPARE(h.view.asked.size(), 1);
        QCOMPARE(h.view.asked.first().caption, QStringLiteral("Hinweis!"));
        QVERIFY(h.view.asked.first().text.contains(key));
        // The start has already taken the notice to show it, and taking it empties it, so the same
        // finding is not told twice.
        QVERIFY(h.protection.takeNotice().isEmpty());
        // In order from then on: no word about it.
        Harness again;
        SodiumDataProtection fine(key);
        QVERIFY(fine.takeNotice().isEmpty());
    }

    // Every file that holds what the user decided is written beside its target, put onto the
    // disk, renamed over it, and the folder put onto the disk after the rename: a power loss
    // leaves the old file or the new one, never one without its data.
    void durableWrites_data()
    {
        QTest::addColumn<QString>("file");
        // Whether the file must be closed to group and others; the project file and the settings
        // carry no such demand here.
        QTest::addColumn<bool>("ownerOnly");
        QTest::newRow("project file") << "server.ifo" << false;
        QTest::newRow("settings") << "Webkiste.ini" << false;
        QTest::newRow("key") << "schluessel.key" << true;
        QTest::newRow("certificates") << "zertifikate.txt" << true;
        QTest::newRow("host keys") << "known_hosts" << true;
    }
    void durableWrites()
    {
        QFETCH(QString, file);
        QFETCH(bool, ownerOnly);
        QTemporaryDir temp;
        const QString folder = temp.path() + "/config";
        QVERIFY(QDir().mkpath(folder));
        // Records each step with names relative to this folder, so the expected list does not
        // depend on the temporary path. The stores share it, while ProjectFile holds a plain
        // reference, so it has to outlive the project file.
        auto fs = std::make_shared<RecordingFileSystem>(folder);
        SodiumDataProtection protection(SodiumDataProtection::keyFileIn(folder), fs);
        // All of them are built in each row although one is put to use. The folder listing at the
        // end thereby shows that the idle ones write nothing.
        ProjectFile projects(*fs, protection, folder);
        IniSettingsStore settings(folder, fs);
        TrustedServers trusted(folder, {}, fs);
        // Each twice: the first makes the file, the second replaces it (the key: is read).
        for (int round = 0; round < 2; ++round) {
            // Each round is judged by its own steps, so those of the round before have to go.
            fs->steps.clear();
            if (file == "server.ifo") {
                // In the first round there is no file and load() itself writes the defaults; that
                // is the write being recorded, and the changed line stays in memory. In the second
                // round load() reads, and the steps come from save().
                QVERIFY(projects.load().isEmpty());
                projects.setLine(3, QStringLiteral("Runde %1").arg(round));
                if (round == 1)
                    QVERIFY(projects.save());
            } else if (file == "Webkiste.ini") {
                // Stores 3 and then 4, so a second write that did not take effect would show when
                // the value is read back. The -1 is what a missing entry would give.
                QVERIFY(settings.RegWriteInteger("Webkiste", "LastProject", 3 + round));
                QCOMPARE(settings.RegReadInteger("Webkiste", "LastProject", -1), 3 + round);
            } else if (file == "schluessel.key") {
                QVERIFY(!protection.protect("geheim").isEmpty());
            } else if (file == "zertifikate.txt") {
                // The second round replaces the certificate held for the same host, and the lookup
                // has to give the newer one.
                QVERIFY(trusted.trustCertificate("host:990", QStringLiteral("AB:%1").arg(round)));
                QCOMPARE(trusted.certificateFor("host:990"), QStringLiteral("AB:%1").arg(round));
            } else {
                QVERIFY(trusted.trustHostKey("host:22", QStringLiteral("ssh-ed25519 AAAA%1").arg(round)));
                QCOMPARE(trusted.hostKeyFor("host:22"), QStringLiteral("ssh-ed25519 AAAA%1").arg(round));
            }
            if (file == "schluessel.key" && round == 1) {
                // Made once, then only read.
                QCOMPARE(fs->steps, QStringList());
                continue;
            }
            // The key is never put over a file of its name, whoever made that one.
            const QString rename = file == "schluessel.key" ? "rename-new" : "rename";
            // The whole list is compared, so a missing flush, a changed order or a second write
            // fails alike. Renaming before the flush could leave the final name on a file whose
            // data never arrived.
            QCOMPARE(fs->steps, (QStringList{"create " + file + ".~neu", "flush " + file + ".~neu",
                                             rename + " " + file + ".~neu " + file, "flush-folder ."}));
        }
        // No temporary file with the .~neu ending may be left, and no file of another store.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{file});
        if (ownerOnly)
            QCOMPARE(QFileInfo(folder + "/" + file).permissions() & 0x0077, QFileDevice::Permissions());
    }

    // A flush that fails (a failing disk) is a failed save: the file keeps what it held.
    void failedFlushKeepsTheFile()
    {
        // This start writes a sound file through the ordinary file system; the failing one is used
        // on the same folder afterwards.
        Harness h;
        h.start();
        const QByteArray before = Harness::readFile(ifo(h));
        auto fs = std::make_shared<RecordingFileSystem>(h.startDirectory());
        // Can be switched on before load(), since reading a file that exists writes nothing and so
        // needs no flush.
        fs->failFlushes = true;
        ProjectFile projects(*fs, h.protection, h.startDirectory());
        QVERIFY(projects.load().isEmpty());
        projects.setLine(3, QStringLiteral("Umbenannt"));
        // The failure must come back as a result with its reason, so that the caller can tell the
        // user the change was not stored.
        const Status saved = projects.save();
        QVERIFY(!saved);
        QCOMPARE(saved.error, QStringLiteral("Eingabe-/Ausgabefehler"));
        QCOMPARE(Harness::readFile(ifo(h)), before);
        // The new file that could not be flushed is cleaned up again.
        QCOMPARE(QDir(h.startDirectory()).entryList(QDir::Files), QStringList{"server.ifo"});
    }

    // A damaged key file (empty or cut short by a power loss, or zeros where its data never
    // reached the disk) opens no password. The user is told in German that the passwords must
    // be entered again; the file is moved aside under a free name, never written over, and a new
    // key serves the passwords entered anew.
    void damagedKeyFile_data()
    {
        // The rows have 0, 10 and 32 bytes. The last has the full length of a key, so the length
        // alone does not tell a damaged one.
        QTest::addColumn<QByteArray>("damaged");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << QByteArray("0123456789");
        QTest::newRow("zeros") << QByteArray(32, '\0');
    }
    void damagedKeyFile()
    {
        QFETCH(QByteArray, damaged);
        Harness h;
        const QString key = h.temp.path() + QStringLiteral("/config/key");
        QStringList lines = ProjectFile::defaultLines();
        // Protecting makes the key as a side effect, so the stored line belongs to the good key
        // that is spoilt further down.
        lines[13] = h.protection.protect("geheim");
        writeLines(h, lines);
        QCOMPARE(QFileInfo(key).size(), 32);
        Harness::writeFile(key, damaged);
        // One kept from an earlier damage stays as it is.
        Harness::writeFile(key + ".beschaedigt", "älter");
        // The new object has to read the key from the disk; the one before had worked with the
        // good key.
        h.protection = SodiumDataProtection(key);
        MainController& c = h.start();
        QCOMPARE(c.state().password, QString());
        // The messages are joined because the word about the key need not be the first or the only
        // one.
        const QString told = h.view.askedTexts().join('\n');
        QVERIFY2(told.contains("Der Schlüssel der gespeicherten Passwörter (" + key + ") ist beschädigt. Die Passwörter, "
                               "die mit ihm gespeichert wurden, lassen sich nicht mehr lesen und müssen in den "
                               "Projekteinstellungen neu eingegeben werden."),
                 qPrintable(told));
        // The plain name was taken by the file laid there above, so the damaged key goes to the
        // next free one, with -2 at the end.
        QVERIFY(told.contains(key + ".beschaedigt-2"));
        QCOMPARE(Harness::readFile(key + ".beschaedigt-2"), damaged);
        QCOMPARE(Harness::readFile(key + ".beschaedigt"), QByteArray("älter"));
        // Saves meanwhile keep the unreadable line as it stood and write no key.
        QVERIFY(c.projectFile().save());
        // The line follows the rule for a password of a foreign key: what cannot be opened is
        // written back as it stood.
        QCOMPARE(TextFile::decode(Harness::readFile(ifo(h))).lines[13], lines[13]);
        // A key is made when there is something to protect. Nothing was, so none may appear yet.
        QVERIFY(!QFile::exists(key));
        // A password entered anew gets a new key.
        c.projectFile().setLine(13, QStringLiteral("neu"));
        QVERIFY(c.projectFile().save());
        QCOMPARE(QFileInfo(key).size(), 32);
        QCOMPARE(Harness::readFile(key + ".beschaedigt-2"), damaged);
        // The password now has to open from the new key file alone, as at the next start.
        h.protection = SodiumDataProtection(key);
        QCOMPARE(h.start().state().password, QStringLiteral("neu"));
        QVERIFY(h.protection.takeNotice().isEmpty());
    }

    // The program writes no core file and cannot be read by other processes of the user. Tried
    // in a child process: the test process itself stays dumpable for its tools.
    void secretsStayOutOfDumps()
    {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        // The child uses no QtTest checks: a failing one would return from this function and let
        // the child run the rest of the tests a second time. It gathers everything in one value
        // and gives it back as its exit code.
        if (child == 0) {
            rlimit core{};
            // The order counts, as the first call has to do its work before the others look. A
            // hard limit of 0 keeps an ordinary process from raising the core size again. A
            // process that is not dumpable leaves no core and is closed to tracing by other
            // processes of the same user.
            const bool ok = keepSecretsOutOfDumps() && getrlimit(RLIMIT_CORE, &core) == 0 && core.rlim_cur == 0
                            && core.rlim_max == 0 && prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
            _exit(ok ? 0 : 1);
        }
        int status = -1;
        QCOMPARE(waitpid(child, &status, 0), child);
        // Has to come first: the exit code means something only for a child that ended by itself
        // and was not killed by a signal.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    // A file keeps the encoding it came with. Someone who converted it in an editor gets it back
    // with the same mark.
    void byteOrderMarkRoundTrip_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QByteArray>("mark");
        QTest::newRow("UTF-8") << int(TextFile::Encoding::Utf8Bom) << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("UTF-16 LE") << int(TextFile::Encoding::Utf16LE) << QByteArray("\xFF\xFE");
        QTest::newRow("UTF-16 BE") << int(TextFile::Encoding::Utf16BE) << QByteArray("\xFE\xFF");
    }
    void byteOrderMarkRoundTrip()
    {
        QFETCH(int, encoding);
        QFETCH(QByteArray, mark);
        Harness h;
        QStringList lines = ProjectFile::defaultLines();
        // The last letter does not exist in the ANSI code page and would come back as a plain a,
        // so the name survives only if the save stays with Unicode.
        lines[3] = QStringLiteral("Grüße ā");
        writeLines(h, lines, static_cast<TextFile::Encoding>(encoding));
        MainController& c = h.start();
        QCOMPARE(c.model().projectNames.first(), QStringLiteral("Grüße ā"));
        QVERIFY(c.projectFile().save());
        const QByteArray bytes = Harness::readFile(ifo(h));
        // The mark has to be written again by the save; the decoding that follows depends on it to
        // recognise the encoding.
        QVERIFY(bytes.startsWith(mark));
        QCOMPARE(TextFile::decode(bytes).lines[3], QStringLiteral("Grüße ā"));
    }

    // Characters outside the ANSI code page are replaced by the nearest plain letter where there
    // is one and by a question mark otherwise. The euro sign is no such case: Windows-1252 has it
    // at 0x80.
    void ansiSubstitutes()
    {
        QCOMPARE(TextFile::toAnsi(QStringLiteral("ä")), QByteArray("\xE4"));
        QCOMPARE(TextFile::toAnsi(QStringLiteral("āb€")), QByteArray("ab\x80"));
        QCOMPARE(TextFile::toAnsi(QStringLiteral("漢")), QByteArray("?"));
        // CRLF, a lone CR and a lone LF each end one line, and CRLF counts once. Two LF in a row
        // give an empty line, while the line end at the very end adds none, so there are five
        // lines.
        QCOMPARE(TextFile::splitLines(u"a\r\nb\rc\n\nd\r\n"),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QString(),
                              QStringLiteral("d")}));
    }

    // There are two kinds of rows. Some entries are corrected and saved with a message, others are
    // refused and nothing is saved. An empty last column marks a refusal.
    void settingsChecks_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("serverDirectory");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("storedDirectory");
        // A placeholder the test replaces with the Harness's own site folder, which does not exist
        // yet while the rows are made.
        const QString ok = QStringLiteral("SITE");
        const QString corrected = QStringLiteral("Eintrag wurde korrigiert. Serververzeichnis muss mit \" / \" ");
        // This row and the next stand on either side of the limit: 20 characters pass silently, 21
        // are refused.
        QTest::newRow("password of 20") << QString(20, QLatin1Char('x')) << ok << QStringLiteral("/") << QStringList()
                                        << QStringLiteral("/");
        QTest::newRow("password of 21") << QString(21, QLatin1Char('x')) << ok << QStringLiteral("/")
                                        << QStringList{QStringLiteral("Die maximale Länge des Passwortes ist 20 Zeichen!")}
                                        << QString();
        // One message is expected although no such folder is made by the test, so the check for
        // blanks comes before the one for existence.
        QTest::newRow("blank in local")
            << QString() << QStringLiteral("/tmp/a b") << QStringLiteral("/")
            << QStringList{QStringLiteral("Lokales Verzeichnis und alle Unterverzeichnisse dürfen keine Leerzeichen enthalten!")}
            << QString();
        // The root folder does exist; it is refused because of its length and with a message of
        // its own.
        QTest::newRow("too short") << QString() << QStringLiteral("/") << QStringLiteral("/")
                                   << QStringList{QStringLiteral("Lokales Verzeichnis muss ein Verzeichnis sein!")}
                                   << QString();
        QTest::newRow("missing folder") << QString() << QStringLiteral("/nicht/da") << QStringLiteral("/")
                                        << QStringList{QStringLiteral("Bitte ein gültiges \"lokales Verzeichnis\" angeben!")}
                                        << QString();
        // Both ends are wrong, and each correction is told separately: abc becomes /abc and then
        // /abc/, which is what gets stored.
        QTest::newRow("abc") << QString() << ok << QStringLiteral("abc")
                             << QStringList{corrected + QStringLiteral("beginnen!"), corrected + QStringLiteral("enden!")}
                             << QStringLiteral("/abc/");
        const QStringList lineBreak{QStringLiteral("Serveradresse, Serververzeichnis, Benutzername und Passwort dürfen "
                                                   "keine Zeilenumbrüche oder Steuerzeichen enthalten!")};
        // An FTP command ends at the line break, so the rest of such a password would reach the
        // server as a command of its own. At 14 characters the entry is within the length limit,
        // so that check is not the one that stops it.
        QTest::newRow("line break in the password") << QStringLiteral("pw\r\nDELE x.htm") << ok << QStringLiteral("/")
                                                    << lineBreak << QString();
        // The directory begins and ends with a slash, which leaves the line feed as the one reason
        // to refuse it.
        QTest::newRow("line feed in the server directory") << QString() << ok << QStringLiteral("/a\nb/") << lineBreak
                                                           << QString();
        // An empty server directory is filled in as the root and saved, with a single message
        // instead of the two about its beginning and end.
        QTest::newRow("empty") << QString() << ok << QString()
                               << QStringList{QStringLiteral("Eintrag wurde korrigiert -> (\" / \" für root). "
                                                             "Serververzeichnis muss angegeben werden!")}
                               << QStringLiteral("/");
    }
    // The server field takes plain FTP as before, the two forms of FTP over TLS and SFTP;
    // others are refused with a message and not stored.
    void serverAddressChecked_data()
    {
        // An empty refusal means the address is accepted, and then it has to be stored exactly as
        // it was typed.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("refusal");
        const QString kind = QStringLiteral("Unbekannte Art der Serveradresse! Möglich sind: name oder name:port (FTP), "
                                            "ftpes://name (FTP über TLS), ftps://name (implizites TLS), sftp://name (SFTP).");
        const QString invalid = QStringLiteral("Die Serveradresse ist ungültig! Möglich sind: name oder name:port (FTP), "
                                               "ftpes://name (FTP über TLS), ftps://name (implizites TLS), sftp://name (SFTP).");
        const QString port = QStringLiteral("Der Port der Serveradresse muss eine Zahl von 1 bis 65535 sein!");
        QTest::newRow("host") << QStringLiteral("ftp.example.com") << QString();
        QTest::newRow("host:port") << QStringLiteral("ftp.example.com:2121") << QString();
        // A single slash after the host is accepted; the row with a folder behind it shows that
        // more is not.
        QTest::newRow("ftp://, slash") << QStringLiteral("ftp://ftp.example.com/") << QString();
        QTest::newRow("explicit") << QStringLiteral("ftpes://ftp.example.com") << QString();
        // The scheme is recognised whatever its capitals, and the stored text keeps them.
        QTest::newRow("explicit, port, capitals") << QStringLiteral("FTPES://ftp.example.com:2121") << QString();
        QTest::newRow("implicit") << QStringLiteral("ftps://ftp.example.com") << QString();
        QTest::newRow("sftp") << QStringLiteral("sftp://ssh.example.com:2222") << QString();
        QTest::newRow("empty: not known yet") << QString() << QString();
        QTest::newRow("other scheme") << QStringLiteral("http://ftp.example.com") << kind;
        // 0 and, in the next row, 65536 lie just outside the allowed range of 1 to 65535.
        QTest::newRow("port 0") << QStringLiteral("ftpes://ftp.example.com:0") << port;
        QTest::newRow("port too large") << QStringLiteral("ftp.example.com:65536") << port;
        QTest::newRow("port not a number") << QStringLiteral("ftp.example.com:ftp") << port;
        // The port is fine and the host is empty, so the message is the one about the address and
        // not the one about the port.
        QTest::newRow("no host") << QStringLiteral("ftps://:990") << invalid;
        QTest::newRow("folder") << QStringLiteral("ftp.example.com/htdocs") << invalid;
        QTest::newRow("login in it") << QStringLiteral("ftpes://ich@ftp.example.com") << invalid;
        QTest::newRow("blank") << QStringLiteral("ftp example.com") << invalid;
    }
    void serverAddressChecked()
    {
        QFETCH(QString, address);
        QFETCH(QString, refusal);
        Harness h;
        MainController& c = h.start();
        // The local and the server directory are given valid values so that the address is the one
        // entry that can be refused.
        QDir().mkpath(h.site());
        ProjectSettings& s = c.settings();
        s.open();
        s.setField(ProjectFile::ServerAddress, address);
        s.setField(ProjectFile::LocalDirectory, h.site());
        s.setField(ProjectFile::ServerDirectory, QStringLiteral("/"));
        h.view.asked.clear();
        s.save();
        const QStringList stored = TextFile::decode(Harness::readFile(ifo(h))).lines;
        if (refusal.isEmpty()) {
            QVERIFY(h.view.asked.isEmpty());
            QCOMPARE(stored[ProjectFile::lineOf(0, ProjectFile::ServerAddress)], address);
        } else {
            QCOMPARE(h.view.askedTexts(), QStringList{refusal});
            QCOMPARE(h.view.asked.first().icon, Message::Icon::Warning);
            // The local directory was valid, yet it is not stored either: one refused entry holds
            // back the whole save.
            QCOMPARE(stored[ProjectFile::lineOf(0, ProjectFile::LocalDirectory)], QString());
        }
    }
    void settingsChecks()
    {
        QFETCH(QString, password);
        QFETCH(QString, local);
        QFETCH(QString, serverDirectory);
        QFETCH(QStringList, messages);
        QFETCH(QString, storedDirectory);
        Harness h;
        MainController& c = h.start();
        QDir().mkpath(h.site());
        ProjectSettings& s = c.settings();
        s.open();
        s.setField(ProjectFile::Password, password);
        s.setField(ProjectFile::LocalDirectory, local == QLatin1String("SITE") ? h.site() : local);
        s.setField(ProjectFile::ServerDirectory, serverDirectory);
        h.view.asked.clear();
        s.save();
        // Compares the full list in its order, so an additional message fails the row as much as a
        // missing one.
        QCOMPARE(h.view.askedTexts(), messages);
        const QStringList stored = TextFile::decode(Harness::readFile(ifo(h))).lines;
        if (storedDirectory.isEmpty()) {
            // After a refusal the file still has its defaults, the root as server directory and no
            // local directory.
            QCOMPARE(stored[7], QStringLiteral("/"));
            QCOMPARE(stored[9], QString());
        } else {
            QCOMPARE(stored[7], storedDirectory);
            QCOMPARE(stored[9], h.site());
        }
    }

    // "Übernehmen" of project A tells of the other projects on the same local directory (the
    // same folder however it is written), and saves all the same. `others`: the local
    // directories of B and C; "SITE" is A's, "LINK" a link to it.
    void sharedLocalDirectoryHint_data()
    {
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QString>("names");
        QTest::newRow("alone on its folder") << QStringList{"OTHER"} << QString();
        QTest::newRow("the same folder") << QStringList{"SITE"} << QStringLiteral("B");
        QTest::newRow("written with a separator after it") << QStringList{"SITE/"} << QStringLiteral("B");
        // B lies elsewhere and must not be named; C is found although its path reads differently,
        // because the link leads to the same folder.
        QTest::newRow("through a link") << QStringList{"OTHER", "LINK"} << QStringLiteral("C");
        QTest::newRow("two others") << QStringList{"SITE", "LINK"} << QStringLiteral("B, C");
    }
    void sharedLocalDirectoryHint()
    {
        QFETCH(QStringList, others);
        QFETCH(QString, names);
        Harness h;
        QDir().mkpath(h.site());
        QDir().mkpath(h.temp.path() + "/other");
        QVERIFY(QFile::link(h.site(), h.temp.path() + "/link"));
        // Replaces inside the strings, so the separator behind SITE in one of the rows is kept.
        others.replaceInStrings("SITE", h.site()).replaceInStrings("LINK", h.temp.path() + "/link");
        others.replaceInStrings("OTHER", h.temp.path() + "/other");
        QStringList lines = ProjectFile::defaultLines();
        lines[1] = QString::number(others.size() + 1);
        // Slot 0 is left for project A, which is filled in through the settings further down. Slot
        // 1 gets the name B and slot 2 the name C.
        for (int slot = 1; slot <= others.size(); ++slot) {
            lines[ProjectFile::lineOf(slot, ProjectFile::Name)] = QString(QChar('A' + slot));
            lines[ProjectFile::lineOf(slot, ProjectFile::LocalDirectory)] = others[slot - 1];
        }
        writeLines(h, lines);
        MainController& c = h.start();
        ProjectSettings& s = c.settings();
        s.open();
        // The settings open on the last project, so A has to be chosen first, or the entries would
        // go to B or C.
        s.selectProject(0);
        s.setField(ProjectFile::Name, QStringLiteral("A"));
        s.setField(ProjectFile::LocalDirectory, h.site());
        s.setField(ProjectFile::ServerDirectory, QStringLiteral("/"));
        h.view.asked.clear();
        s.save();
        const QStringList hint{QStringLiteral("Das lokale Verzeichnis gehört auch zum Projekt %1: die Reg-Dateien zeigen, "
                                              "was zuletzt an einen der beiden Server ging")
                                   .arg(names)};
        QCOMPARE(h.view.askedTexts(), names.isEmpty() ? QStringList() : hint);
        const QStringList stored = TextFile::decode(Harness::readFile(ifo(h))).lines;
        // The hint does not stop the save: the shared directory is stored in each row.
        QCOMPARE(stored[ProjectFile::lineOf(0, ProjectFile::LocalDirectory)], h.site());
    }

    void countStepping()
    {
        Harness h;
        QStringList lines = ProjectFile::defaultLines();
        lines[1] = QStringLiteral("3");
        writeLines(h, lines);
        MainController& c = h.start();
        QDir().mkpath(h.site());
        ProjectSettings& s = c.settings();
        s.open();
        // With three projects the settings open on the last one, index 2.
        QCOMPARE(s.comboIndex, 2);
        QCOMPARE(s.fields[ProjectFile::Name], QStringLiteral("Neu3"));
        // Stepping up moves straight to the new project, and its fields come from the fourth block
        // of the file, which was there all along.
        s.stepCount(+1);
        QCOMPARE(s.countText, QStringLiteral("4"));
        QCOMPARE(s.fields[ProjectFile::Name], QStringLiteral("Neu4"));
        // The fourth project is not saved yet, so a further step has no effect. After the save
        // below, the same step leads to 5.
        s.stepCount(+1);
        QCOMPARE(s.countText, QStringLiteral("4"));
        // The new block has no local directory of its own, and without a valid one the save would
        // be refused.
        s.setField(ProjectFile::LocalDirectory, h.site());
        s.save();
        QCOMPARE(c.projectFile().line(1), QStringLiteral("4"));
        QCOMPARE(c.model().projectNames.size(), 4);
        // The main window takes over the raised count and goes to the new project at index 3.
        QCOMPARE(c.model().projectIndex, 3);
        s.stepCount(+1);
        QCOMPARE(s.countText, QStringLiteral("5"));
    }

    void countAboveTen()
    {
        Harness h;
        QStringList lines = ProjectFile::defaultLines();
        lines[1] = QStringLiteral("10");
        writeLines(h, lines);
        MainController& c = h.start();
        ProjectSettings& s = c.settings();
        s.open();
        // Goes down to 9 first. The first of the two steps up is then allowed and reaches 10; the
        // second is the one that draws the message and leaves the count alone.
        s.stepCount(-1);
        QCOMPARE(s.countText, QStringLiteral("9"));
        s.stepCount(+1);
        s.stepCount(+1);
        QCOMPARE(h.view.askedTexts().last(), QStringLiteral("Maximale Projektanzahl von 10 überschritten!"));
        QCOMPARE(s.countText, QStringLiteral("10"));
    }

    void editArmsCloseButton()
    {
        Harness h;
        MainController& c = h.start();
        QDir().mkpath(h.site());
        ProjectSettings& s = c.settings();
        s.open();
        s.setField(ProjectFile::Name, QStringLiteral("per Tab"));
        // A change that came without a click into the field leaves the close button usable; after
        // nameFieldClicked() the same kind of change switches it off until the save.
        QVERIFY(s.button2Enabled);
        s.nameFieldClicked();
        s.setField(ProjectFile::Name, QStringLiteral("geklickt"));
        QVERIFY(!s.button2Enabled);
        s.setField(ProjectFile::LocalDirectory, h.site());
        s.save();
        QVERIFY(s.button2Enabled);
        QCOMPARE(s.settingsEdited, 0);
        // Closing reloads the main window's project.
        c.setLocalDirectory(QStringLiteral("/woanders"));
        // The main window was given another directory just before. Closing drops that and brings
        // back the one saved for the project.
        s.close();
        QCOMPARE(c.model().localDirectory, h.site());
    }

    void viewChangeSavesWithoutUnsavedEdits()
    {
        Harness h;
        MainController& c = h.start();
        ProjectSettings& s = c.settings();
        s.open();
        // The click comes first so that the change counts as an unsaved edit, as in
        // editArmsCloseButton.
        s.nameFieldClicked();
        s.setField(ProjectFile::Name, QStringLiteral("ungesichert"));
        c.showCompactView();
        // Two changes were pending, and just the view flag reached the file; the name is still the
        // stored one, since the user has not asked for it to be saved.
        const QStringList stored = TextFile::decode(Harness::readFile(ifo(h))).lines;
        QCOMPARE(stored[123], QStringLiteral("false"));
        QCOMPARE(stored[3], QStringLiteral("Neu1"));
        QVERIFY(s.button2Enabled);
    }

    void views()
    {
        Harness h;
        MainController& c = h.start();
        QCOMPARE(c.model().windowSize, QSize(735, 590));
        QCOMPARE(c.model().searchButtonCaption, QStringLiteral("Suche Änderungen"));
        QVERIFY(c.model().detailedViewChecked);
        c.showCompactView();
        QCOMPARE(c.model().windowSize, QSize(373, 185));
        QCOMPARE(c.model().searchButtonCaption, QStringLiteral("Suche und Aktuallisiere"));
        QVERIFY(c.model().compactViewChecked);
        QCOMPARE(c.state().compactMode, 1);
        // With the file gone, any write by the next call would be visible as a new file.
        QFile::remove(ifo(h));
        c.showCompactView(); // already compact: sized again, nothing saved
        QVERIFY(!QFile::exists(ifo(h)));
        QCOMPARE(c.model().windowSize, QSize(373, 185));
        c.showDetailedView();
        // The real change of view saves again, and the whole file comes back from the lines in
        // memory.
        QCOMPARE(TextFile::decode(Harness::readFile(ifo(h))).lines[123], QStringLiteral("true"));
    }

    void viewFlagNeitherTrueNorFalse()
    {
        Harness h;
        QStringList lines = ProjectFile::defaultLines();
        lines[123] = QStringLiteral("vielleicht");
        writeLines(h, lines);
        const QByteArray before = Harness::readFile(ifo(h));
        MainController& c = h.start();
        // An unknown flag counts as the detailed view, and the file keeps the odd word until
        // something is saved for another reason.
        QVERIFY(c.model().detailedView);
        QCOMPARE(Harness::readFile(ifo(h)), before);
    }

    void lockTable_data()
    {
        // 0 unlocks and 1 locks. Other values are tried at the end of the test and not in a row.
        QTest::addColumn<int>("busy");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("temporaryDirectory");
        QTest::newRow("unlock, details") << 0 << false << false;
        QTest::newRow("unlock, compact") << 0 << true << false;
        QTest::newRow("unlock, temporary folder") << 0 << false << true;
        // The temporary directory is on here, to show that the lock goes before it: its field has
        // to be disabled all the same.
        QTest::newRow("lock, details") << 1 << false << true;
        QTest::newRow("lock, compact") << 1 << true << false;
    }
    void lockTable()
    {
        QFETCH(int, busy);
        QFETCH(bool, compact);
        QFETCH(bool, temporaryDirectory);
        Harness h;
        MainController& c = h.start();
        if (compact)
            c.showCompactView();
        c.setLocalDirectoryEditable(temporaryDirectory);
        // Setting busy changes nothing on the window by itself; applyLock() carries it over to the
        // controls.
        c.state().busy = busy;
        c.applyLock();
        const auto& e = c.model().enabled;
        const bool on = busy == 0;
        // These controls follow the lock alone. The ones that also depend on the view or on the
        // temporary directory are compared separately below.
        for (bool value : {e.quit, e.search, e.projectSettingsButton, e.createRegistries, e.removeRegistries,
                           e.resync, e.projectSettingsMenu, e.refreshStructure,
                           e.downloadBackup, e.projectChoice, e.localDirectoryEditable})
            QCOMPARE(value, on);
        // The compact view has no separate update step, its one button searches and updates, so
        // this stays off there even when unlocked.
        QCOMPARE(e.update, on && !compact);
        QCOMPARE(e.localDirectory, on && temporaryDirectory);
        QCOMPARE(e.chooseLocalDirectory, on && temporaryDirectory);
        QCOMPARE(c.isEnabled(Command::RefreshStructure), on);
        // Help and the change of view stay available during a running operation.
        QVERIFY(c.isEnabled(Command::Help));
        QVERIFY(c.isEnabled(Command::CompactView));
        c.state().busy = 7; // any other value changes nothing
        c.applyLock();
        QCOMPARE(c.model().enabled.search, on);
    }

    void lastProject_data()
    {
        // -2 cannot be mixed up with a stored value here, while -1 is one: it is what is
        // remembered when no project is selected.
        QTest::addColumn<int>("stored"); // -2: nothing stored
        QTest::addColumn<int>("selected");
        QTest::newRow("nothing stored") << -2 << 0;
        QTest::newRow("second") << 1 << 1;
        QTest::newRow("out of range") << 5 << -1;
        QTest::newRow("minus one") << -1 << -1;
    }
    void lastProject()
    {
        QFETCH(int, stored);
        QFETCH(int, selected);
        Harness h;
        copyTree(QStringLiteral("project-two-servers"), h.startDirectory());
        if (stored != -2)
            h.settings.RegWriteInteger(QStringLiteral("Webkiste"), QStringLiteral("LastProject"), stored);
        MainController& c = h.start();
        // An index beyond the two projects selects nothing, instead of falling back to the first
        // one.
        QCOMPARE(c.model().projectIndex, selected);
        // Even with no project selected, the first project's server is loaded.
        QCOMPARE(c.state().serverAddress,
                 selected == 1 ? QStringLiteral("zweiter.example.org") : QStringLiteral("erster.example.org"));
        // Writes the present selection, so an index out of range is remembered as -1, and a start
        // with nothing stored leaves 0.
        c.rememberProject();
        // The fallback 99 is no result of any row, so an entry that was never written would fail
        // the comparison.
        QCOMPARE(h.settings.RegReadInteger(QStringLiteral("Webkiste"), QStringLiteral("LastProject"), 99), selected);
    }

    void noClosingWhileBusy()
    {
        Harness h;
        MainController& c = h.start();
        c.state().busy = 1;
        // The question itself shows the message; the caller just has to keep the window open.
        // Nothing is cancelled.
        QVERIFY(!c.mayClose());
        QCOMPARE(h.view.askedTexts(), QStringList{"Bitte warten, bis der laufende Vorgang beendet ist."});
        c.state().busy = 0;
        QVERIFY(c.mayClose());
    }

    void temporaryDirectory()
    {
        Harness h;
        MainController& c = h.start();
        QDir().mkpath(h.site());
        c.setLocalDirectoryEditable(true);
        QVERIFY(c.model().enabled.localDirectory);
        // The folder the scripted view hands back when the program asks for one. A path with a
        // blank is refused here just as in the settings.
        h.view.folders = {QStringLiteral("/tmp/mit blank")};
        c.chooseLocalDirectory();
        QCOMPARE(h.view.askedTexts(),
                 QStringList{QStringLiteral("Das Verzeichnis und alle Unterverzeichnisse dürfen keine Leerzeichen enthalten!")});
        QCOMPARE(h.view.folderCaptions.first(), QStringLiteral("Lokales Verzeichnis wählen (temporär)"));
        // The second choice is valid: it is taken over, the folder structure is read from it and
        // the hint about the registries is shown.
        h.view.folders = {h.site()};
        h.view.answers = {Message::Cancel}; // the hint window is not scripted; nothing else asks
        c.chooseLocalDirectory();
        QCOMPARE(c.model().localDirectory, h.site());
        QCOMPARE(c.model().structure.items, QStringList{h.site()});
        QCOMPARE(h.view.registryHintShown, 1);
        // The temporary directory is not stored anywhere. Choosing the project again brings back
        // its saved local directory, which is empty in the defaults.
        c.selectProject(0);
        QCOMPARE(c.model().localDirectory, QString());
    }

    // The help window's page beside the program, shown from any working folder.
    void helpPage_data()
    {
        QTest::addColumn<QString>("at"); // below the test's folder; empty: nowhere
        QTest::newRow("beside the program") << "bin/doc/index.html";
        // Lies beside the program's bin folder and not in it, so it has to be looked for one level
        // up from the program.
        QTest::newRow("installed") << "share/webkiste/doc/index.html";
        QTest::newRow("missing") << QString();
    }
    void helpPage()
    {
        QFETCH(QString, at);
        Harness h;
        const QString program = h.temp.path() + "/bin";
        QDir().mkpath(program);
        if (!at.isEmpty())
            Harness::writeFile(h.temp.path() + "/" + at, "<p>Hilfe</p>");
        // Starts from a working folder that is not the start folder, so that the change made by
        // opening the page can be seen.
        QVERIFY(h.fs.setWorkingDirectory(program));
        const HelpPage page = openHelpPage(h.fs, h.startDirectory(), program);
        QCOMPARE(page.found, !at.isEmpty());
        // When nothing is found, the path beside the program is still given, so there is a place
        // to name to the user.
        QCOMPARE(page.file, h.temp.path() + "/" + (at.isEmpty() ? "bin/doc/index.html" : at));
        // The working folder is the start folder again afterwards. The canonical path is used
        // because the system reports the working folder with links resolved, and a temporary
        // folder may be reached through one.
        QCOMPARE(QDir::currentPath(), QDir(h.startDirectory()).canonicalPath());
        // The working folder belongs to the whole process. Leaving it inside the Harness's folder,
        // which is deleted at the end, would leave the tests that follow in a place that no longer
        // exists.
        QVERIFY(h.fs.setWorkingDirectory(QDir::tempPath()));
    }
};

// Runs without a display, as the tests talk to the Harness's scripted view and open no window. The
// moc output is included below because the class with Q_OBJECT is declared in a source file and
// not in a header.
QTEST_GUILESS_MAIN(TestProjectFile)
#include "tst_projectfile.moc"
