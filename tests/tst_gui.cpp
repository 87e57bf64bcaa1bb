// The real windows, offscreen: their controls and texts, and that clicks reach the logic.
#include "AboutDialog.h"
#include "CommandProcess.h"
#include "Harness.h"
#include "HelpWindow.h"
#include "ItemListModel.h"
#include "MainWindow.h"
#include "NamingHintDialog.h"
#include "ProgramWindows.h"
#include "ProjectSettingsDialog.h"
#include "RegistryHintDialog.h"
#include "TransferLogWindow.h"
#include "Translations.h"
#include "Trees.h"

#include <QAction>
#include <QFileDialog>
#include <QMenuBar>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <QAbstractItemModelTester>

// The program's windows over a Harness's temporary folders. The Harness's scripted view answers
// the main window's message boxes and choosers.
struct Gui
{
    // Must stay the first member: members are built in the order of their declaration, and the
    // windows below are given references into the Harness. They are also destroyed before it for
    // the same reason.
    Harness h;
    ProgramWindows windows{Services{h.fs, h.ftp, h.protection, h.settings, h.clock, TimeFormats::german(),
                                    h.startDirectory(), &Harness::newFtpClient}};
    // This pointer and the four after it are shortcuts to windows that belong to `windows`, and
    // are not deleted here.
    MainWindow* mainWindow = &windows.mainWindow();
    ProjectSettingsDialog* settingsDialog = &windows.projectSettingsDialog();
    AboutDialog* aboutDialog = &windows.aboutDialog();
    TransferLogWindow* logWindow = &windows.transferLogWindow();
    HelpWindow* helpWindow = &windows.helpWindow();

    // With a server, the project is filled in for a site in the temporary folder and the server's
    // folder /name/. Without one, the window starts with no local directory, which some tests rely
    // on.
    explicit Gui(const FtpTestServer* server = nullptr)
    {
        // Done before the windows are shown, so that a question goes to the scripted view from the
        // start. A real message box would wait for a click that nobody makes.
        mainWindow->answerQuestionsWith(&h.view);
        windows.show();
        if (server) {
            MainController& c = mainWindow->controller();
            QDir().mkpath(h.site());
            c.setLocalDirectory(h.site());
            c.state().serverDirectory = "/name/";
            c.state().serverAddress = server->address();
            c.state().userName = FtpTestServer::user;
            c.state().password = FtpTestServer::password;
            // The fields above were written straight into the logic's state, past the controls, so
            // the window has to be told to show them.
            mainWindow->refresh();
        }
    }
    // Looks through all descendants by object name and gives a null pointer if there is none of
    // that name and type. A renamed control therefore shows up here rather than at compile time.
    template <typename T> T* find(const QString& name) const
    {
        return mainWindow->findChild<T*>(name);
    }
    // An empty site and server folder, registered through the menu.
    void registerEmptySite(const FtpTestServer& server)
    {
        QDir().mkpath(server.root() + "/name");
        // "Ja" to the question whether to reset, then "OK" to the message that the registries were
        // made. The trigger returns once both have been answered, so a test can go on with a
        // registered site.
        h.view.answers = {Message::Yes, Message::Ok};
        mainWindow->findChild<QAction*>("createRegistriesAction")->trigger();
    }
};

// Counts the paintings of some controls while it lives.
struct Paintings : QObject
{
    // Starts with an entry of 0 for every watched control, so that one that was not painted at all
    // still appears when the counts are gone through.
    QHash<QObject*, int> perControl;
    explicit Paintings(std::initializer_list<QWidget*> controls)
    {
        for (QWidget* control : controls) {
            perControl[control] = 0;
            control->installEventFilter(this);
        }
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++perControl[watched];
        // False hands the event on to the control. With true the painting would be swallowed, and
        // the test would change what it measures.
        return false;
    }
};

// Most tests build a fresh Gui and press real controls. A click or trigger that opens a modal
// window, or starts a run, returns only when that is over. What has to happen meanwhile is
// therefore set up beforehand in a QTimer, which fires inside the inner event loop, and flags set
// there prove afterwards that it really ran.
class TestGui : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Both steps come before the first window is made, as the texts and fonts compared in the
        // tests depend on them. The German names of the standard buttons come from the
        // translations.
        ProgramWindows::setUpApplication();
        QVERIFY(installGermanTranslations());
    }

    // The program started without a command opens its window, which holds the configuration
    // folder; a command on the same folder meanwhile ends at once with 7 and touches nothing.
    void commandWhileTheWindowRuns()
    {
        QTemporaryDir dir;
        CommandProcess command{dir.path() + "/konfig"};
        QVERIFY(command.writeProjects({{"Homepage", "127.0.0.1:1", "/", dir.path() + "/seite", "", ""}}));
        QProcess window;
        QProcessEnvironment env = CommandProcess::environment(dir.path() + "/xdg");
        // The window runs in a process of its own, which needs to be told to do without a screen.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        window.setProcessEnvironment(env);
        window.setProcessChannelMode(QProcess::ForwardedChannels);
        window.start(WEBKISTE_PROGRAM, {"--config-dir", command.config});
        QVERIFY(window.waitForStarted());
        // The window holds the folder once its lock file is there.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(command.config + "/webkiste.lock"), 30000);
        QCOMPARE(window.state(), QProcess::Running);

        const CommandProcess::Ran ran = command.run({"--project", "Homepage", "--publish"});
        // Three things make up the refusal: the exit code 7, the reason on the error output and
        // nothing on the normal output, where a script might read results.
        QVERIFY2(ran.exit == 7, describe(ran));
        QVERIFY2(ran.err.contains("Webkiste läuft bereits"), describe(ran));
        QVERIFY2(ran.out.isEmpty(), describe(ran));
        // The refused command must not disturb the window either, so it has to be still running
        // before the test ends it.
        QCOMPARE(window.state(), QProcess::Running);
        window.terminate();
        QVERIFY(window.waitForFinished(10000));
    }

    // Every title is exactly its text: the window system appends an application display name
    // to each title, so there must be none (the display name follows the application name).
    void windowTitlesExactly()
    {
        Gui g;
        const QList<QPair<QWidget*, QString>> titles = {
            {g.mainWindow, "Webkiste      V1.2a"},
            {g.settingsDialog, "Projekteinstellungen"},
            {&g.windows.registryHintDialog(), "Hinweis!"},
            {g.aboutDialog, "Über..."},
            {g.logWindow, "FTP-Log"},
            {&g.windows.namingHintDialog(), " Hinweis!"},
            {g.helpWindow, "Hilfe"}};
        for (const auto& [window, title] : titles)
            QCOMPARE(window->windowTitle(), title);
        // Without a display name of its own, Qt gives the application name for it. If one had been
        // set, it would stay as it was and the comparison would fail.
        QCoreApplication::setApplicationName("Probe");
        QCOMPARE(QGuiApplication::applicationDisplayName(), "Probe");
        // The application object is shared by all tests, so the name is put back for those that
        // follow.
        QCoreApplication::setApplicationName("Webkiste");
    }

    void keyboard()
    {
        Gui g;
        QStringList menus;
        for (QAction* menu : g.mainWindow->menuBar()->actions())
            menus << menu->text();
        QCOMPARE(menus, (QStringList{"&Datei", "&Ansicht", "&Einstellungen", "E&xtras", "&Hilfe"}));
        QCOMPARE(g.mainWindow->findChild<QAction*>("quitAction")->shortcut(), QKeySequence("Ctrl+Q"));
        QCOMPARE(g.mainWindow->findChild<QAction*>("helpAction")->shortcut(), QKeySequence("F1"));
        // F5 searches; F9 runs the update only while "Aktuallisieren" may be clicked.
        g.mainWindow->activateWindow();
        // Shortcuts work only in the active window, so the key presses have to wait until it has
        // become active.
        QVERIFY(QTest::qWaitForWindowActive(g.mainWindow));
        QTest::keyClick(g.mainWindow, Qt::Key_F9);
        // F9 found "Aktuallisieren" disabled, so no run has begun and no status text was set. F5
        // afterwards does reach the search, which complains at once because this Gui has no local
        // directory.
        QVERIFY(g.mainWindow->controller().model().statusText.isEmpty());
        QTest::keyClick(g.mainWindow, Qt::Key_F5);
        QCOMPARE(g.mainWindow->controller().model().statusText, "Ungültiges \"lokales Verzeichnis\"");
        // Within each menu every entry has a letter of its own.
        for (QMenu* menu : g.mainWindow->menuBar()->findChildren<QMenu*>()) {
            QSet<QChar> letters;
            for (QAction* entry : menu->actions()) {
                // The letter after "&" is the entry's key. In "&Hilfe" the "&" is at 0 and the key
                // is "h"; lower case is used so that "H" and "h" count as the same key.
                const qsizetype at = entry->text().indexOf('&');
                if (entry->text().toInt() > 0) // the connection counts are their own keys
                    continue;
                QVERIFY2(at >= 0, qPrintable(entry->text()));
                QVERIFY2(!letters.contains(entry->text()[at + 1].toLower()), qPrintable(entry->text()));
                letters.insert(entry->text()[at + 1].toLower());
            }
        }
    }

    void listsSayWhatTheyHold()
    {
        Gui g;
        QCOMPARE(g.find<QListView>("foldersToCreateList")->toolTip(), "Neue Ordner, die auf dem Server angelegt werden");
        QCOMPARE(g.find<QListView>("filesToUploadList")->toolTip(), "Neue und geänderte Dateien, die auf den Server übertragen werden");
        QCOMPARE(g.find<QListView>("foldersToRemoveList")->toolTip(), "Ordner, die auf dem Server gelöscht werden");
        QCOMPARE(g.find<QListView>("filesToDeleteList")->toolTip(), "Dateien, die auf dem Server gelöscht werden");
    }

    void passwordField()
    {
        Gui g;
        auto* password = g.settingsDialog->findChild<QLineEdit*>("passwordField");
        password->setText("geheim");
        // One star for each of the six characters. The exact text also pins the star as the mask
        // character, where a style could bring another.
        QCOMPARE(password->displayText(), "******");
        QCOMPARE(password->font().pointSize(), 9);
    }

    // A field set without typing (pasted, or by assistive technology) is taken over like typed text.
    void fieldsSetWithoutTyping()
    {
        Gui g;
        QDir().mkpath(g.h.site());
        // Set up before the click further down, because that click returns only when the settings
        // window is closed. setText() reports a change but no typing, which is the case under
        // test: a window listening to typing alone would miss all three values.
        QTimer::singleShot(50, g.settingsDialog, [&] {
            g.settingsDialog->findChild<QLineEdit*>("localDirectoryField")->setText(g.h.site());
            g.settingsDialog->findChild<QLineEdit*>("serverAddressField")->setText("neu.example.org");
            g.settingsDialog->findChild<QLineEdit*>("passwordField")->setText("ohneTippen");
            g.settingsDialog->findChild<QPushButton*>("applyButton")->click();
            g.settingsDialog->findChild<QPushButton*>("closeButton")->click();
        });
        g.find<QPushButton>("projectSettingsButton")->click();
        // The values must have passed from the fields into the logic's state by "Übernehmen", with
        // no key pressed in between.
        QCOMPARE(g.mainWindow->controller().state().serverAddress, "neu.example.org");
        QCOMPARE(g.mainWindow->controller().state().password, "ohneTippen");
    }

    // The backup's chooser: the instruction inside it, no way to make a folder.
    void backupFolderDialog()
    {
        const auto dialog = MainWindow::folderDialog({QString(), "Die HP wird in den Ordner \"[Neu1]FTPBackupI\" erstellt.\n\r"
                                                                  "Wo soll dieser Ordner gespeichert werden?"},
                                                     nullptr);
        QCOMPARE(dialog->windowTitle(), "Ordner suchen");
        // Read-only keeps the chooser from making or renaming folders, and the button for a new
        // folder is hidden to match.
        QVERIFY(dialog->testOption(QFileDialog::ReadOnly));
        QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
        auto* newFolder = dialog->findChild<QToolButton*>("newFolderButton");
        QVERIFY(newFolder);
        QVERIFY(newFolder->isHidden());
        auto* instruction = dialog->findChild<QLabel*>("instruction");
        QVERIFY(instruction);
        // The logic's text breaks its line with "\n\r"; the label shows a plain "\n" in its place.
        QCOMPARE(instruction->text(), "Die HP wird in den Ordner \"[Neu1]FTPBackupI\" erstellt.\n"
                                      "Wo soll dieser Ordner gespeichert werden?");
        // Without a text for it the chooser has no instruction label at all, not an empty one.
        const auto plain = MainWindow::folderDialog({"Lokales Verzeichnis wählen"}, nullptr);
        QCOMPARE(plain->windowTitle(), "Lokales Verzeichnis wählen");
        QVERIFY(!plain->findChild<QLabel*>("instruction"));
    }

    void mainWindowControls()
    {
        Gui g;
        const QList<QPair<QString, QString>> buttons = {{"searchButton", "Suche Änderungen"},
                                                        {"updateButton", "Aktuallisieren"},
                                                        {"transferLogButton", "FTP-Log"},
                                                        {"projectSettingsButton", "Neu"}};
        for (const auto& [name, caption] : buttons) {
            auto* b = g.find<QPushButton>(name);
            // Checked before the control is used, so that a missing one is reported by its name
            // instead of ending the whole program through a null pointer.
            QVERIFY2(b, qPrintable(name));
            QCOMPARE(b->text(), caption);
        }
        QCOMPARE(g.find<QCheckBox>("detailsCheck")->text(), "Details");
        QCOMPARE(g.find<QLabel>("logCounter")->text(), "<0000>");
        QCOMPARE(g.find<QGroupBox>("structureGroup")->title(), " Lokale Verzeichnisstruktur ");
        // The exact place and size pin the layout, so moving the controls on purpose means
        // changing these numbers too.
        QCOMPARE(g.find<QGroupBox>("localGroup")->geometry(), QRect(8, 152, 353, 249));
        for (const char* name : {"projectChoice", "statusLine", "phaseGroup", "phaseProgress", "transferProgress",
                                 "activityGroup", "activityMemo", "localDirectoryField", "chooseLocalDirectoryButton",
                                 "localDirectoryEditableCheck", "localDirectoryEditableLabel", "foldersToCreateList",
                                 "foldersToRemoveList", "filesToUploadList", "filesToDeleteList", "structureList",
                                 "lockButton"})
            QVERIFY2(g.mainWindow->findChild<QWidget*>(name), name);
        const QList<QPair<QString, QString>> entries = {
            {"quitAction", "Beenden"}, {"compactViewAction", "Kompakt"}, {"detailedViewAction", "Details"},
            {"createRegistriesAction", "Reg-Dateien neu anlegen"}, {"removeRegistriesAction", "Reg-Dateien entfernen"},
            {"projectSettingsAction", "Projekteinstellungen"}, {"downloadBackupAction", "HomePage komplett herunterladen"},
            {"resyncAction", "HomePage neu abgleichen"}, {"checkServerAction", "Server prüfen"},
            {"refreshStructureAction", "Struktur aktuallisieren"}, {"helpAction", "Webkiste-Hilfe"}, {"aboutAction", "Über..."}, {"leftOutAction", "Ausschlüsse …"}};
        for (const auto& [name, caption] : entries) {
            auto* a = g.mainWindow->findChild<QAction*>(name);
            QVERIFY2(a, qPrintable(name));
            // The "&" that marks the key is taken out of a copy of the text. The captions are
            // compared without it, and the keys themselves are checked in keyboard().
            QCOMPARE(a->text().remove('&'), caption);
        }
        QCOMPARE(g.mainWindow->windowTitle(), "Webkiste      V1.2a");
        QCOMPARE(g.mainWindow->centralWidget()->size(), QSize(727, 536));
        // Nothing has been searched yet, so there is nothing that an update could send.
        QVERIFY(!g.find<QPushButton>("updateButton")->isEnabled());
    }

    // While a run holds the lock, the menu offers only the views, the help and the about window.
    void menuFollowsTheLock()
    {
        Gui g;
        const QStringList locked = {"quitAction",           "createRegistriesAction", "removeRegistriesAction",
                                    "projectSettingsAction", "downloadBackupAction",   "resyncAction",
                                    "checkServerAction",     "refreshStructureAction", "leftOutAction"};
        const QStringList free = {"compactViewAction", "detailedViewAction", "helpAction", "aboutAction"};
        const auto enabled = [&](const QString& name) { return g.mainWindow->findChild<QAction*>(name)->isEnabled(); };
        // Changing the state alone changes nothing on the screen. The click on the lock button
        // makes the window take the state over, which is why it follows both here and when the
        // lock is released.
        g.mainWindow->controller().state().busy = 1;
        g.find<QPushButton>("lockButton")->click();
        for (const QString& name : locked)
            QVERIFY2(!enabled(name), qPrintable(name));
        for (const QString& name : free)
            QVERIFY2(enabled(name), qPrintable(name));
        g.mainWindow->controller().state().busy = 0;
        g.find<QPushButton>("lockButton")->click();
        // After the release both groups are checked: the locked entries must have come back, and
        // the free ones must not have been lost in the change.
        for (const QString& name : locked + free)
            QVERIFY2(enabled(name), qPrintable(name));
    }

    // A question of the logic as the main window shows it: German buttons, the default, the icon.
    void messageBoxOfAQuestion()
    {
        // Builds the box without showing it, so that it can be examined without an event loop or a
        // click.
        const auto box = MainWindow::messageBox({"FTPBackup anlegen?", "Soll ein Backup angelegt werden?", Message::Icon::Question,
                                                 Message::Yes | Message::No | Message::Cancel, Message::No},
                                                nullptr);
        QCOMPARE(box->windowTitle(), "FTPBackup anlegen?");
        QCOMPARE(box->text(), "Soll ein Backup angelegt werden?");
        QCOMPARE(box->icon(), QMessageBox::Question);
        QCOMPARE(box->button(QMessageBox::Yes)->text().remove('&'), "Ja");
        QCOMPARE(box->button(QMessageBox::No)->text().remove('&'), "Nein");
        QCOMPARE(box->button(QMessageBox::Cancel)->text().remove('&'), "Abbrechen");
        // A button that the question did not ask for must not appear. button() gives a null
        // pointer for it.
        QVERIFY(!box->button(QMessageBox::Ok));
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
    }

    void viewSwitchThroughTheWindow()
    {
        Gui g;
        g.find<QCheckBox>("detailsCheck")->click();
        QCOMPARE(g.find<QPushButton>("searchButton")->text(), "Suche und Aktuallisiere");
        // The tick box and the menu are two ways to the same setting, so a change through one has
        // to show in the other. The test goes to the compact view by the tick box and back by the
        // menu.
        QVERIFY(g.mainWindow->findChild<QAction*>("compactViewAction")->isChecked());
        QCOMPARE(g.mainWindow->centralWidget()->size(), QSize(365, 131));
        g.mainWindow->findChild<QAction*>("detailedViewAction")->trigger();
        QCOMPARE(g.find<QPushButton>("searchButton")->text(), "Suche Änderungen");
        QVERIFY(g.find<QCheckBox>("detailsCheck")->isChecked());
    }

    // "Einstellungen – Ausschlüsse …": the file's text to edit, the explanation, "Übernehmen"
    // writes the file, "Schließen" closes.
    void leftOutWindow()
    {
        Gui g;
        QDir().mkpath(g.h.site());
        g.mainWindow->controller().setLocalDirectory(g.h.site());
        bool shown = false;
        QTimer::singleShot(50, g.mainWindow, [&] {
            auto* dialog = g.mainWindow->findChild<QDialog*>("leftOutDialog");
            QVERIFY(dialog && dialog->isVisible());
            // A failed check in this function ends just the function, not the test around it. The
            // flag shows that it ran and found the window open.
            shown = true;
            QCOMPARE(dialog->windowTitle(), "Ausschlüsse");
            QCOMPARE(dialog->findChild<QLabel*>("pathLabel")->text(), g.h.site() + "/.webkisteignore");
            QVERIFY(dialog->findChild<QPlainTextEdit*>("explanationMemo")->toPlainText().contains("*.psd"));
            QCOMPARE(dialog->findChild<QPushButton*>("applyButton")->text(), "Übernehmen");
            QCOMPARE(dialog->findChild<QPushButton*>("closeButton")->text(), "Schließen");
            auto* patterns = dialog->findChild<QPlainTextEdit*>("patternsEdit");
            patterns->setFocus();
            QTest::keyClicks(patterns, "*.psd");
            dialog->findChild<QPushButton*>("applyButton")->click();
            // The main window says so at once, while the window stays open.
            QCOMPARE(g.mainWindow->findChild<QLabel*>("statusLine")->text(),
                     "Ausschlüsse übernommen, sie gelten ab der nächsten Suche.");
            dialog->findChild<QPushButton*>("closeButton")->click();
            QVERIFY(!dialog->isVisible());
        });
        g.mainWindow->findChild<QAction*>("leftOutAction")->trigger();
        QVERIFY(shown);
        // The typed "*.psd" is in the file with a line end added.
        QCOMPARE(Harness::readFile(g.h.site() + "/.webkisteignore"), QByteArray("*.psd\n"));
    }

    void settingsWindowThroughNeu()
    {
        Gui g;
        QDir().mkpath(g.h.site());
        // The folder that the scripted view gives when the chooser button in the settings window
        // is pressed.
        g.h.view.folders = {g.h.site()};
        QTimer::singleShot(50, g.settingsDialog, [&] {
            auto* edit = g.settingsDialog->findChild<QLineEdit*>("localDirectoryField");
            g.settingsDialog->findChild<QToolButton*>("chooseLocalDirectoryButton")->click();
            QCOMPARE(edit->text(), g.h.site());
            QTest::mouseClick(edit, Qt::LeftButton);
            edit->setFocus();
            QTest::keyClicks(edit, "x");
            // A typed change that has not been taken over blocks "Schließen", so it cannot be lost
            // by accident. "Übernehmen" frees the button again further down.
            QVERIFY(!g.settingsDialog->findChild<QPushButton*>("closeButton")->isEnabled());
            // Clears the "x" from before, so that the keys typed next make up the site's path and
            // nothing else.
            edit->setText(QString());
            QTest::keyClicks(edit, g.h.site());
            g.settingsDialog->findChild<QPushButton*>("applyButton")->click();
            QVERIFY(g.settingsDialog->findChild<QPushButton*>("closeButton")->isEnabled());
            g.settingsDialog->findChild<QPushButton*>("closeButton")->click();
        });
        g.find<QPushButton>("projectSettingsButton")->click();
        QCOMPARE(g.mainWindow->controller().model().localDirectory, g.h.site());
        // The path has to reach the logic and from there the main window's own field, which is a
        // different control with the same name.
        QCOMPARE(g.find<QLineEdit>("localDirectoryField")->text(), g.h.site());
        QCOMPARE(g.settingsDialog->windowTitle(), "Projekteinstellungen");
        for (const char* name : {"projectChoice", "projectCount", "projectCountStepper", "projectNameField",
                                 "serverAddressField", "serverDirectoryField", "localDirectoryField", "userNameField",
                                 "passwordField", "chooseLocalDirectoryButton", "saveHintGroup", "applyButton",
                                 "closeButton"})
            QVERIFY2(g.settingsDialog->findChild<QWidget*>(name), name);
        QCOMPARE(g.settingsDialog->findChild<QLineEdit*>("passwordField")->echoMode(), QLineEdit::Password);
    }

    // The tick that frees the local directory field, the field and its folder chooser.
    void temporaryDirectoryThroughTheWindow()
    {
        Gui g;
        auto* edit = g.find<QLineEdit>("localDirectoryField");
        auto* choose = g.find<QToolButton>("chooseLocalDirectoryButton");
        // The field and its chooser are locked until the tick is set, so a project's directory is
        // not changed by a stray key.
        QVERIFY(!edit->isEnabled());
        QVERIFY(!choose->isEnabled());
        g.find<QCheckBox>("localDirectoryEditableCheck")->click();
        QVERIFY(edit->isEnabled());
        QVERIFY(choose->isEnabled());
        edit->clear();
        QTest::keyClicks(edit, "/anderswo");
        // Typing takes effect in the logic at once, without a button to confirm it.
        QCOMPARE(g.mainWindow->controller().model().localDirectory, "/anderswo");
        // A chosen path with a blank in it is refused with a message, and the field keeps what it
        // had. The folder need not exist for this check.
        g.h.view.folders = {"/mit blank"};
        choose->click();
        QCOMPARE(g.h.view.folderCaptions, QStringList{"Lokales Verzeichnis wählen (temporär)"});
        QCOMPARE(g.h.view.askedTexts(),
                 QStringList{"Das Verzeichnis und alle Unterverzeichnisse dürfen keine Leerzeichen enthalten!"});
        QCOMPARE(edit->text(), "/anderswo");
    }

    // "Einstellungen" offers how many files move at once: 4 unless chosen, kept in the settings.
    void transferConnectionsMenu()
    {
        Gui g;
        auto* menu = g.mainWindow->findChild<QMenu*>("transferConnectionsMenu");
        QVERIFY(menu);
        QCOMPARE(menu->title().remove('&'), "Gleichzeitige Übertragungen");
        const QList<QAction*> entries = menu->actions();
        QCOMPARE(entries.size(), 8);
        const auto checked = [&] {
            // The ticks are read after the signal that Qt sends when a menu is about to open, so
            // the test sees them as a user would on opening it.
            emit menu->aboutToShow();
            QStringList on;
            for (QAction* entry : entries) {
                if (entry->isChecked())
                    on += entry->text();
            }
            return on;
        };
        QCOMPARE(checked(), QStringList{"4"});
        // The entries count from 1 and the list from 0, so entries[1] is the one for 2
        // connections. The choice must be both ticked in the menu and written to the settings.
        entries[1]->trigger();
        QCOMPARE(g.h.settings.RegReadInteger("Webkiste", "Verbindungen", 0), 2);
        QCOMPARE(checked(), QStringList{"2"});
    }

    void aboutWindow()
    {
        Gui g;
        // The window has neither a close button nor a system menu in its title, so "OK" is the
        // control that the test closes it with.
        QVERIFY(!(g.aboutDialog->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(g.aboutDialog->windowFlags() & Qt::WindowSystemMenuHint));
        QCOMPARE(g.aboutDialog->windowTitle(), "Über...");
        QCOMPARE(g.aboutDialog->findChild<QLabel*>("productName")->text(), "Webkiste");
        QCOMPARE(g.aboutDialog->findChild<QLabel*>("version")->text(), "Version 1.2a");
        QCOMPARE(g.aboutDialog->findChild<QLabel*>("date")->text(), "Mai. 2009");
        QVERIFY(g.aboutDialog->findChild<QLabel*>("mailLink"));
        QVERIFY(g.aboutDialog->findChild<QLabel*>("webLink"));
        auto* ok = g.aboutDialog->findChild<QPushButton*>("okButton");
        QVERIFY(ok->isDefault());
        // Queued before the window is opened, because the trigger in the next line comes back only
        // when the window has been closed. With the two lines exchanged, the test would wait
        // without end.
        QTimer::singleShot(0, g.aboutDialog, [ok] { ok->click(); });
        g.mainWindow->findChild<QAction*>("aboutAction")->trigger();
        QVERIFY(!g.aboutDialog->isVisible());
        QVERIFY(g.aboutDialog->findChild<QPlainTextEdit*>("usageTermsMemo")->isReadOnly());
        QVERIFY(g.aboutDialog->findChild<QPlainTextEdit*>("usageTermsMemo")->toPlainText().contains("Haftungsausschluss"));
    }

    void helpWindowFromAnotherFolder()
    {
        Gui g;
        QTemporaryDir elsewhere;
        // With the working directory somewhere else, a help page looked up by a relative path
        // would not be found. The next check shows that the page is taken from the program's own
        // folder.
        QVERIFY(g.h.fs.setWorkingDirectory(elsewhere.path()));
        g.mainWindow->findChild<QAction*>("helpAction")->trigger();
        auto* browser = g.helpWindow->findChild<QTextBrowser*>("browser");
        QCOMPARE(browser->source(), QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/doc/index.html"));
        QVERIFY(browser->toPlainText().contains("Webkiste"));
        // Opening the help also brings the working directory back to the start directory. The
        // canonical path is compared because the temporary folder may be reached through a
        // symbolic link.
        QCOMPARE(QDir::currentPath(), QDir(g.h.startDirectory()).canonicalPath());
        g.helpWindow->findChild<QPushButton*>("stayOnTopButton")->click();
        g.helpWindow->findChild<QPushButton*>("closeButton")->click();
        QVERIFY(!g.helpWindow->isVisible());
        // The window is opened a second time to show that "stay on top" outlasts closing it.
        g.mainWindow->findChild<QAction*>("helpAction")->trigger();
        QVERIFY(g.helpWindow->isVisible());
        QVERIFY(g.helpWindow->windowFlags() & Qt::WindowStaysOnTopHint);
        // The working directory belongs to the whole process, so it is set to a folder that will
        // still be there for the tests that follow.
        QVERIFY(g.h.fs.setWorkingDirectory(QDir::tempPath()));
    }

    // Every link and picture of the help pages leads to a file that is there, and every
    // anchor to a place in it; the big picture of the main window is shown unscaled.
    void helpLinksLeadSomewhere()
    {
        const QDir doc(QCoreApplication::applicationDirPath() + "/doc");
        const QStringList pages = doc.entryList({"*.html"});
        QVERIFY(pages.contains("index.html"));
        // The first group is the file and the second the anchor: "seite.html#teil" gives both,
        // while "#teil" gives an empty file, which stands for the page itself. A colon is not
        // allowed in the file part, so links with a scheme such as https: or mailto: do not match
        // and are not looked for on the disk.
        const QRegularExpression reference("(?:href|src)=\"([^\"#:]*)(?:#([^\"]*))?\"");
        for (const QString& page : pages) {
            const QString text = QString::fromUtf8(Harness::readFile(doc.filePath(page)));
            for (const QRegularExpressionMatch& m : reference.globalMatch(text)) {
                const QString target = m.captured(1).isEmpty() ? page : m.captured(1);
                QVERIFY2(doc.exists(target), qPrintable(page + ": " + target));
                // An anchor counts as found if the target page has an element with exactly this
                // id.
                if (!m.captured(2).isEmpty())
                    QVERIFY2(Harness::readFile(doc.filePath(target)).contains(("id=\"" + m.captured(2) + "\"").toUtf8()),
                             qPrintable(page + ": #" + m.captured(2)));
            }
        }
        const QString big = QString::fromUtf8(Harness::readFile(doc.filePath("hauptfenster-gross.html")));
        // The alt text follows the file name directly, so there is no width between them that
        // would scale the picture.
        QVERIFY(big.contains("<img src=\"hauptfenster.png\" alt"));
        QVERIFY(QString::fromUtf8(Harness::readFile(doc.filePath("index.html"))).contains("<a href=\"hauptfenster-gross.html\">"));
    }

    // The main window stands in the middle of the screen at the size its layout gave it.
    void mainWindowCentred()
    {
        Gui g;
        // The area without task bars and the like, as that is where the window is to be centred.
        const QRect screen = g.mainWindow->screen()->availableGeometry();
        const QRect window = g.mainWindow->frameGeometry();
        QCOMPARE(g.mainWindow->centralWidget()->size(), QSize(727, 536));
        QVERIFY2(window.width() >= 727 && window.height() >= 536, qPrintable(QString("%1x%2").arg(window.width()).arg(window.height())));
        // Up to the frame's width off: the frame is known only once the window is shown.
        QVERIFY2((window.center() - screen.center()).manhattanLength() <= 8,
                 qPrintable(QString("%1,%2 on %3,%4").arg(window.center().x()).arg(window.center().y())
                                .arg(screen.center().x()).arg(screen.center().y())));
    }

    void transferLogWindow()
    {
        Gui g;
        g.find<QPushButton>("transferLogButton")->click();
        QVERIFY(g.logWindow->isVisible());
        MainController& c = g.mainWindow->controller();
        c.log().add("   eins");
        // The line was added to the log directly and not by a run, so the windows must be asked to
        // show it.
        g.mainWindow->refresh();
        QCOMPARE(g.logWindow->findChild<QPlainTextEdit*>("protocolView")->toPlainText().split('\n').size(), 1);
        // The counter of an empty log reads "<0000>", but from the first line on it is the plain
        // number.
        QCOMPARE(g.find<QLabel>("logCounter")->text(), "<1>");
        // Given without an ending: the log is saved under the name with ".txt" added, and its
        // lines end in "\r\n".
        g.h.view.saveFiles = {g.h.temp.path() + "/protokoll"};
        g.logWindow->findChild<QPushButton*>("saveButton")->click();
        QVERIFY(Harness::readFile(g.h.temp.path() + "/protokoll.txt").endsWith("   eins\r\n"));
        g.logWindow->findChild<QPushButton*>("stayOnTopButton")->click();
        QVERIFY(g.logWindow->windowFlags() & Qt::WindowStaysOnTopHint);
        g.logWindow->findChild<QPushButton*>("clearButton")->click();
        QCOMPARE(g.find<QLabel>("logCounter")->text(), "<0000>");
        QVERIFY(g.logWindow->findChild<QPlainTextEdit*>("protocolView")->toPlainText().isEmpty());
        g.logWindow->findChild<QPushButton*>("closeButton")->click();
        QVERIFY(!g.logWindow->isVisible());
    }

    void endToEndThroughTheWindows()
    {
        FtpTestServer server;
        Gui g(&server);
        const QString site = g.h.site();
        // Site and server hold the same two files before the registries are made. Registering
        // records this as the state in step, so the search afterwards finds just what is changed
        // below.
        Harness::writeFile(site + "/index.htm", binaryContent(2000, 1));
        Harness::writeFile(site + "/alt.htm", "alt");
        QDir().mkpath(server.root() + "/name");
        Harness::writeFile(server.root() + "/name/index.htm", binaryContent(2000, 1));
        Harness::writeFile(server.root() + "/name/alt.htm", "alt");
        g.h.view.answers = {Message::Yes, Message::Ok};
        g.mainWindow->findChild<QAction*>("createRegistriesAction")->trigger();
        const QStringList asked = {"Sollen die Reg-Dateien neu angelegt und somit Webkiste zurückgesetzt werden?",
                                   "Reg-Datei wurde Erstellt, Webkiste ist aktiviert."};
        QCOMPARE(g.h.view.askedTexts(), asked);
        QVERIFY(QFile::exists(site + "/zzz.rgs"));
        Harness::writeFile(site + "/index.htm", binaryContent(2500, 2));
        // A day ahead, so that the page is newer than the recorded one however little time has
        // passed and however coarsely the file system keeps its times.
        Harness::setTime(site + "/index.htm", QDateTime::currentSecsSinceEpoch() + 86400);
        Harness::writeFile(site + "/neu/a.htm", "a");
        Harness::writeFile(site + "/neu/b.gif", binaryContent(100, 3));
        QFile::remove(site + "/alt.htm");
        g.find<QPushButton>("searchButton")->click();
        QCOMPARE(g.find<QLabel>("statusLine")->text(), "Die geänderten Daten wurden erfasst, bitte Aktuallisierung starten.");
        // The three are the changed index.htm and the two new files in neu; the one to delete is
        // alt.htm, which was removed from the site.
        QCOMPARE(g.find<QListView>("filesToUploadList")->model()->rowCount(), 3);
        QCOMPARE(g.find<QListView>("filesToDeleteList")->model()->rowCount(), 1);
        QVERIFY(g.find<QPushButton>("updateButton")->isEnabled());
        g.find<QPushButton>("updateButton")->click();
        QCOMPARE(g.find<QLabel>("statusLine")->text(), "Übertragung Abgeschlossen");
        QCOMPARE(treeOf(server.root() + "/name"), treeOf(site));
        // A second search right after the run must find nothing, which shows that the run has
        // recorded what it sent.
        g.find<QPushButton>("searchButton")->click();
        QCOMPARE(g.find<QLabel>("statusLine")->text(), "Keine Änderung festgestellt, Aktuallisierung ist nicht nötig.");
        // The same two questions as at the start: neither the searches nor the update have asked
        // anything more.
        QCOMPARE(g.h.view.askedTexts(), asked);
    }

    // A page edited while a large file goes up stays reported: the run records what the
    // search saw, not the disk as it is at the end.
    void editDuringLargeUploadIsFoundNext()
    {
        FtpTestServer server;
        Gui g(&server);
        const QString site = g.h.site();
        g.registerEmptySite(server);
        Harness::writeFile(site + "/a.htm", "a");
        // Eight megabytes, so that the upload lasts long enough for the watch below to see it
        // under way.
        Harness::writeFile(site + "/gross.bin", binaryContent(8 * 1024 * 1024, 5));
        g.find<QPushButton>("searchButton")->click();
        QCOMPARE(g.find<QListView>("filesToUploadList")->model()->rowCount(), 2);
        // While the big file goes up, the page sent before it is edited. The watch reads the
        // logic's status: the window shows a file's name only where it stays a while.
        QLabel* status = g.find<QLabel>("statusLine");
        const MainWindowModel& model = g.mainWindow->controller().model();
        bool edited = false;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, &watcher, [&] {
            // The flag lets the edit happen once, although the timer fires again and again. The
            // time set a day ahead makes the edited page differ from what the search saw, beyond
            // doubt.
            if (!edited && model.statusText == "Übertrage Datei --> gross.bin") {
                Harness::writeFile(site + "/a.htm", "a, neu");
                Harness::setTime(site + "/a.htm", QDateTime::currentSecsSinceEpoch() + 86400);
                edited = true;
            }
        });
        // An interval of 0 fires each time the event loop has nothing else to do. The click below
        // runs the whole update, and the watch gets its turns while the run lets the loop work.
        watcher.start(0);
        g.find<QPushButton>("updateButton")->click();
        watcher.stop();
        QVERIFY(edited);
        QCOMPARE(status->text(), "Übertragung Abgeschlossen");
        g.find<QPushButton>("searchButton")->click();
        QCOMPARE(status->text(), "Die geänderten Daten wurden erfasst, bitte Aktuallisierung starten.");
        auto* uploads = g.find<QListView>("filesToUploadList")->model();
        // Had the run recorded the files as they were at its end, the edited page would count as
        // sent and this list would be empty.
        QCOMPARE(uploads->rowCount(), 1);
        // An entry has "<>" between the folder and the file name.
        QCOMPARE(uploads->index(0, 0).data().toString(), site + "/<>a.htm");
    }

    // While a transfer hangs, "Abbrechen" stands in place of "Aktuallisieren", and Escape stops
    // the run at once.
    void escapeCancelsAHangingUpload()
    {
        // The server hangs when a file is sent to it, so the upload cannot end by itself before
        // Escape is pressed.
        FtpTestServer server({"--stall", "STOR"});
        Gui g(&server);
        const QString site = g.h.site();
        g.registerEmptySite(server);
        Harness::writeFile(site + "/a.htm", binaryContent(2000, 1));
        g.find<QPushButton>("searchButton")->click();
        // Escape reaches the window that is active.
        g.mainWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(g.mainWindow));
        QLabel* status = g.find<QLabel>("statusLine");
        bool cancelShown = false;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, &watcher, [&] {
            if (!cancelShown && status->text() == "Übertrage Datei --> a.htm") {
                // Which of the two buttons is visible is noted before the key press, as Escape
                // ends the run and changes them back.
                cancelShown = g.find<QPushButton>("cancelButton")->isVisible()
                              && !g.find<QPushButton>("updateButton")->isVisible();
                QTest::keyClick(g.mainWindow, Qt::Key_Escape);
            }
        });
        watcher.start(0);
        QElapsedTimer timer;
        timer.start();
        g.find<QPushButton>("updateButton")->click();
        watcher.stop();
        QVERIFY(cancelShown);
        // The limit lies below the five seconds of the stall. A run that sat out the stall and
        // stopped only then would take longer and fail here.
        QVERIFY2(timer.elapsed() < 4000, "the hanging upload was waited for"); // the stall lasts 5 s
        QVERIFY(status->text().startsWith("Vom Benutzer abgebrochen."));
        // After the cancelled run the window must be ready for the next one, with the buttons back
        // in their places.
        QVERIFY(!g.find<QPushButton>("cancelButton")->isVisible());
        QVERIFY(g.find<QPushButton>("updateButton")->isVisible());
        QVERIFY(g.find<QPushButton>("searchButton")->isEnabled());
    }

    // A window opened during a transfer does not hold it up: the upload ends while the about
    // window is still open (and its event loop busy).
    void transferGoesOnWhileAWindowIsOpen()
    {
        FtpTestServer server;
        Gui g(&server);
        const QString site = g.h.site();
        g.registerEmptySite(server);
        const QByteArray big = binaryContent(1500000, 7);
        Harness::writeFile(site + "/gross.bin", big);
        g.find<QPushButton>("searchButton")->click();
        QLabel* status = g.find<QLabel>("statusLine");
        const MainWindowModel& model = g.mainWindow->controller().model();
        bool opened = false, doneWhileOpen = false;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, &watcher, [&] {
            if (opened || model.statusText != "Übertrage Datei --> gross.bin")
                return;
            // Set before the about window is opened, because its event loop lets this timer go on
            // firing. Without the flag every turn would open the window again.
            opened = true;
            // Inside the about window's own event loop: wait there for the upload to end.
            QTimer::singleShot(0, g.aboutDialog, [&] {
                QElapsedTimer waited;
                waited.start();
                // This loop blocks the window's thread on purpose: no event is handled while it
                // waits. The upload can finish only if it does not depend on that thread. After
                // ten seconds the test gives up, so a transfer that is held up leads to a failure
                // and not to an endless wait.
                while (waited.elapsed() < 10000 && !doneWhileOpen) {
                    // The whole content is compared, so a file that has arrived in part does not
                    // count as done.
                    doneWhileOpen = Harness::readFile(server.root() + "/name/gross.bin") == big;
                    QThread::msleep(20);
                }
                // Ends the about window's event loop, which lets the trigger below return and the
                // run go on to its end.
                g.aboutDialog->close();
            });
            g.mainWindow->findChild<QAction*>("aboutAction")->trigger();
        });
        watcher.start(0);
        g.find<QPushButton>("updateButton")->click();
        watcher.stop();
        QVERIFY(opened);
        QVERIFY(doneWhileOpen);
        QCOMPARE(status->text(), "Übertragung Abgeschlossen");
    }

    // "Extras – Server prüfen" reaches the check: what the server lacks shows in the upload list.
    void checkServerThroughTheMenu()
    {
        FtpTestServer server;
        Gui g(&server);
        g.registerEmptySite(server);
        // The site is empty and was registered like that, so this file is one too many on the
        // server. It shows in the list of files to delete, and the counts in the last line say the
        // same.
        Harness::writeFile(server.root() + "/name/alt.htm", "alt");
        g.mainWindow->findChild<QAction*>("checkServerAction")->trigger();
        const MainWindowModel& model = g.mainWindow->controller().model();
        QCOMPARE(model.filesToDelete.items, QStringList{"/name/<>alt.htm"});
        QCOMPARE(model.memo.last(), "Server geprüft: 0 fehlen, 0 geändert, 1 zu viel");
    }

    void resyncWithBackupThroughTheWindows()
    {
        FtpTestServer server;
        Gui g(&server);
        Harness::writeFile(server.root() + "/name/alt.htm", "alt");
        Harness::writeFile(g.h.site() + "/neu.htm", "neu");
        const QString backups = g.h.temp.path() + "/sicherung";
        QDir().mkpath(backups);
        // In the order of the questions: the message about the registries, the backup, and the
        // deletion of what the site does not hold.
        g.h.view.answers = {Message::Ok, Message::Yes, Message::Yes};
        g.h.view.folders = {backups};
        // Called on the logic directly with the hint as its trigger. This way brings the closing
        // message alone, without the question about resetting that the menu entry asks first.
        g.mainWindow->controller().createRegistries(RegistryCreation::Trigger::RegistryHint);
        g.mainWindow->refresh();
        g.mainWindow->findChild<QAction*>("resyncAction")->trigger();
        // The page is gone from the server at the end, so finding it here shows that the backup
        // was made before anything was deleted.
        QCOMPARE(Harness::readFile(backups + "/[Neu1]FTPBackupI/name/alt.htm"), QByteArray("alt"));
        QCOMPARE(treeOf(server.root() + "/name"), treeOf(g.h.site()));
        // Only the first two are compared whole. The third contains a list of files and is checked
        // by one line of it.
        QCOMPARE(g.h.view.askedTexts().mid(0, 2), (QStringList{"Reg-Datei wurde Erstellt, Webkiste ist aktiviert.",
                                                               "Soll ein lokales Backup der aktuellen FTP-Daten angelegt werden?"}));
        // The page the site never held goes only as the user agreed on seeing it listed.
        QCOMPARE(g.h.view.asked.size(), 3);
        QVERIFY(g.h.view.askedTexts().last().contains("\nalt.htm\n"));
        QCOMPARE(g.h.view.folderCaptions, QStringList{"Die HP wird in den Ordner \"[Neu1]FTPBackupI\" erstellt.\n\r"
                                                      "Wo soll dieser Ordner gespeichert werden?"});
    }

    // A run of many small files: what moves is shown a few times a second, not for every file,
    // and the end at once and exactly; the lists the search showed are not shown anew, and the
    // FTP log window, hidden meanwhile, holds the whole protocol once it is opened.
    void runShowsItsProgressAFewTimesASecond()
    {
        FtpTestServer server;
        Gui g(&server);
        const QString site = g.h.site();
        g.registerEmptySite(server);
        const int files = 150;
        for (int i = 0; i < files; ++i)
            Harness::writeFile(site + QString("/ordner%1/seite%2.htm").arg(i % 5).arg(i), binaryContent(500, i));
        g.find<QPushButton>("searchButton")->click();
        QCOMPARE(g.find<QListView>("filesToUploadList")->model()->rowCount(), files);

        // The spy and the counter of paintings are made after the search, so they count what the
        // run does and not the filling of the lists.
        QSignalSpy shownAnew(g.find<QListView>("filesToUploadList")->model(), &QAbstractItemModel::modelReset);
        QLabel* status = g.find<QLabel>("statusLine");
        Paintings paintings{status, g.find<QProgressBar>("phaseProgress"), g.find<QGroupBox>("phaseGroup")};
        QElapsedTimer run;
        run.start();
        g.find<QPushButton>("updateButton")->click();
        const qint64 ms = run.elapsed();

        QCOMPARE(status->text(), "Übertragung Abgeschlossen");
        // Started, then each quarter second at most, then the end; allowing for the phases'
        // own first showings.
        const int allowed = static_cast<int>(ms / 250) + 6;
        for (auto [control, painted] : paintings.perControl.asKeyValueRange())
            QVERIFY2(painted <= allowed, qPrintable(QString("%1: painted %2 times in %3 ms").arg(control->objectName()).arg(painted).arg(ms)));
        const MainWindowModel& model = g.mainWindow->controller().model();
        // However seldom the window was brought up to date on the way, at the end it must agree
        // with the logic exactly.
        QCOMPARE(g.find<QPlainTextEdit>("activityMemo")->toPlainText(), model.memo.join('\n'));
        QCOMPARE(g.find<QLabel>("logCounter")->text(), g.mainWindow->controller().log().counterText());
        QCOMPARE(g.find<QProgressBar>("phaseProgress")->value(), 0);
        QCOMPARE(g.find<QGroupBox>("phaseGroup")->title(), QString());
        // Emptied once the registries recorded the run, and only then.
        QCOMPARE(shownAnew.count(), 1);
        QCOMPARE(g.find<QListView>("filesToUploadList")->model()->rowCount(), 0);

        QVERIFY(!g.logWindow->isVisible());
        g.find<QPushButton>("transferLogButton")->click();
        // The log window was hidden for the whole run, so its text must be brought up to date on
        // opening and contain every line.
        QCOMPARE(g.logWindow->findChild<QPlainTextEdit*>("protocolView")->toPlainText().split('\n'),
                 g.mainWindow->controller().log().protocol());
    }

    // One run at a time: while a run connects, sends and says goodbye, switching the view back
    // and forth enables nothing that starts another, and what the user clicks starts none.
    void oneRunAtATime()
    {
        QTemporaryDir scratch;
        const QString received = scratch.path() + "/commands";
        // The delayed replies stretch the run, which gives the timer a chance to act in both of
        // the moments it looks for.
        FtpTestServer server({"--reply-delay", "0.1", "--log-commands", received});
        Gui g(&server);
        MainController& c = g.mainWindow->controller();
        // With a single connection the server must see exactly one USER. With several, a second
        // login would not prove a second run.
        c.setTransferConnections(1);
        g.registerEmptySite(server);
        Harness::writeFile(g.h.site() + "/index.htm", "neu");
        g.find<QPushButton>("searchButton")->click();
        QPushButton* update = g.find<QPushButton>("updateButton");
        QPushButton* search = g.find<QPushButton>("searchButton");
        QVERIFY(update->isEnabled());

        // Where the run stands when the user plays with the window: under way, then after its
        // goodbye to the server, while it records what it sent.
        enum Moment { Running, Closing };
        bool tried[2] = {}, startable[2] = {};
        // At every look the run gives the window, however short its pauses.
        QTimer user;
        user.setInterval(0);
        QObject::connect(&user, &QTimer::timeout, g.mainWindow, [&] {
            const QStringList protocol = c.log().protocol();
            // Until this line is in the protocol the run has not begun to connect, and there is
            // nothing to disturb.
            if (protocol.filter("try to connect Server").isEmpty())
                return;
            const Moment now = protocol.filter("Webkiste disconnected").isEmpty() ? Running : Closing;
            if (tried[now])
                return;
            // Set before the clicks, so that each moment is tried once even if a click lets the
            // timer fire again.
            tried[now] = true;
            g.find<QCheckBox>("detailsCheck")->click();
            g.find<QCheckBox>("detailsCheck")->click();
            // Noted between switching the view and the clicks. Switching to the compact view and
            // back sets the buttons anew, which must not free any of them while a run holds the
            // lock.
            startable[now] = update->isEnabled() || search->isEnabled()
                             || g.mainWindow->findChild<QAction*>("resyncAction")->isEnabled();
            update->click();
            search->click();
            g.mainWindow->findChild<QAction*>("downloadBackupAction")->trigger();
        });
        user.start();
        update->click();
        user.stop();

        QVERIFY(tried[Running]);
        QVERIFY(tried[Closing]);
        QVERIFY(!startable[Running]);
        QVERIFY(!startable[Closing]);
        // Seen from both sides: the protocol has one attempt to connect, and the server's own log
        // has one login. The clicks during the run were also not kept for later, or a second run
        // would show here.
        QCOMPARE(c.log().protocol().filter("try to connect Server").size(), 1);
        QCOMPARE(g.find<QLabel>("statusLine")->text(), "Übertragung Abgeschlossen");
        QCOMPARE(QString::fromUtf8(Harness::readFile(received)).split('\n').filter(QRegularExpression("^USER ")).size(), 1);
        QCOMPARE(Harness::readFile(server.root() + "/name/index.htm"), "neu");
        // Over, the window takes clicks again.
        QVERIFY(search->isEnabled());
    }

    // A question in the middle of a click stands over the window as the logic has it then,
    // however lately what moves was shown; the FTP log it opens holds every line, and the end of
    // the click every later one.
    void questionStandsOverTheRunAsItIs()
    {
        FtpTestServer server;
        Gui g(&server);
        const QString site = g.h.site();
        g.registerEmptySite(server);
        for (int i = 0; i < 60; ++i)
            Harness::writeFile(site + QString("/seite%1.htm").arg(i), binaryContent(500, i));
        g.find<QPushButton>("searchButton")->click();
        QFile::remove(site + "/seite30.htm"); // gone before it goes up: the run fails
        const MainWindowModel& model = g.mainWindow->controller().model();
        const TransferLog& log = g.mainWindow->controller().log();
        // What the controls show, read from the widgets. It is compared as a whole with `held`,
        // which works out the same seven texts from the logic, so the order of the two lists must
        // be the same.
        const auto shown = [&] {
            return QStringList{g.find<QLabel>("statusLine")->text(),
                               g.find<QPlainTextEdit>("activityMemo")->toPlainText(),
                               g.find<QGroupBox>("phaseGroup")->title(),
                               QString::number(g.find<QProgressBar>("phaseProgress")->value()),
                               QString::number(g.find<QProgressBar>("phaseProgress")->maximum()),
                               QString::number(g.find<QProgressBar>("transferProgress")->value()),
                               g.find<QLabel>("logCounter")->text()};
        };
        const auto held = [&] {
            const QString phase = model.transferProgress.isEmpty() ? model.phaseCaption
                                                                   : model.phaseCaption + model.transferProgress + ' ';
            return QStringList{model.statusText, model.memo.join('\n'), phase,
                               QString::number(std::clamp(model.progressPosition, 0, std::max(model.progressMax, 1))),
                               QString::number(std::max(model.progressMax, 1)),
                               QString::number(std::clamp(model.progress2Position, 0, std::max(model.progress2Max, 1))),
                               log.counterText()};
        };
        int questions = 0;
        // Called while the question stands and the run is waiting, so the comparison meets the
        // window in the middle of the click.
        g.h.view.onAsk = [&](const Message::Box&) {
            ++questions;
            QCOMPARE(shown(), held());
        };
        g.h.view.asked.clear();
        g.h.view.answers = {Message::Ok, Message::No};
        g.find<QPushButton>("updateButton")->click();
        // The function refers to local variables of this test, which are gone before the Gui is,
        // so it is taken out again.
        g.h.view.onAsk = nullptr;
        QCOMPARE(g.h.view.askedTexts(), (QStringList{"Bei der Übertragung sind Fehler aufgetreten, FTP-Log wird geöffnet.",
                                                     "Aktualisierung erneut starten?"}));
        QCOMPARE(questions, 2);
        // Once more after the click is over: what came after the second question must also have
        // been shown by then.
        QCOMPARE(shown(), held());
        QVERIFY(g.logWindow->isVisible());
        QCOMPARE(g.logWindow->findChild<QPlainTextEdit*>("protocolView")->toPlainText().split('\n'), log.protocol());
        QCOMPARE(g.logWindow->findChild<QPlainTextEdit*>("errorsView")->toPlainText().split('\n'), log.errors());
        QVERIFY(!log.errors().filter("bad thing").isEmpty());
    }

    // The FTP log window opened while a run goes on, then closed and opened again after more
    // lines came: it holds every line each time.
    void transferLogOpenedDuringARunHoldsEveryLine()
    {
        FtpTestServer server;
        Gui g(&server);
        const QString site = g.h.site();
        g.registerEmptySite(server);
        for (int i = 0; i < 120; ++i)
            Harness::writeFile(site + QString("/ordner%1/seite%2.htm").arg(i % 4).arg(i), binaryContent(500, i));
        g.find<QPushButton>("searchButton")->click();
        const MainWindowModel& model = g.mainWindow->controller().model();
        const TransferLog& log = g.mainWindow->controller().log();
        auto* protocol = g.logWindow->findChild<QPlainTextEdit*>("protocolView");
        bool opened = false;
        qsizetype linesAtOpening = 0;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, &watcher, [&] {
            if (opened || !model.statusText.startsWith("Übertrage Datei"))
                return;
            opened = true;
            // The number of lines at this moment, so that the check after the run can show that
            // more came while the window was open.
            linesAtOpening = log.protocol().size();
            g.find<QPushButton>("transferLogButton")->click();
        });
        watcher.start(0);
        g.find<QPushButton>("updateButton")->click();
        watcher.stop();
        QVERIFY(opened);
        QVERIFY(log.protocol().size() > linesAtOpening); // lines came while it was open
        QCOMPARE(g.find<QLabel>("statusLine")->text(), "Übertragung Abgeschlossen");
        // The open window must have taken up every later line in order, with none missing or
        // doubled where the text from the opening meets the lines added since.
        QCOMPARE(protocol->toPlainText().split('\n'), log.protocol());
        // Closed and then left closed for a second run, so that the log grows unseen before the
        // window is opened again.
        g.logWindow->findChild<QPushButton*>("closeButton")->click();
        QVERIFY(!g.logWindow->isVisible());
        Harness::writeFile(site + "/neu.htm", "neu");
        g.find<QPushButton>("searchButton")->click();
        g.find<QPushButton>("updateButton")->click();
        QCOMPARE(g.find<QLabel>("statusLine")->text(), "Übertragung Abgeschlossen");
        g.find<QPushButton>("transferLogButton")->click();
        // The same text field as before, which already held the lines of the first run. It must
        // now have those of the second as well, and no line twice.
        QCOMPARE(protocol->toPlainText().split('\n'), log.protocol());
        QCOMPARE(g.find<QLabel>("logCounter")->text(), log.counterText());
    }

    void listShowsOnlyWhatChanged_data()
    {
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("next");
        // True if the list has to be reset. Growing at the end is the one change that does without
        // a reset, and then the old items must all be the same and in the same places.
        QTest::addColumn<bool>("anew");
        QTest::addColumn<int>("appended"); // rows added at the end, without showing anew
        QTest::newRow("unchanged") << QStringList{"a", "b"} << QStringList{"a", "b"} << false << 0;
        QTest::newRow("grown") << QStringList{"a", "b"} << QStringList{"a", "b", "c", "d"} << false << 2;
        QTest::newRow("first items") << QStringList{} << QStringList{"a"} << false << 1;
        QTest::newRow("replaced, same length") << QStringList{"a", "b"} << QStringList{"x", "y"} << true << 0;
        QTest::newRow("replaced, last differs") << QStringList{"a", "b"} << QStringList{"a", "x", "c"} << true << 0;
        // The second row still has its "b", so comparing the last old item alone would take this
        // for a list that has grown. The changed first item must be noticed too.
        QTest::newRow("replaced by more") << QStringList{"a", "b"} << QStringList{"x", "b", "c"} << true << 0;
        QTest::newRow("shrunk") << QStringList{"a", "b"} << QStringList{"a"} << true << 0;
        QTest::newRow("emptied") << QStringList{"a", "b"} << QStringList{} << true << 0;
    }

    void listShowsOnlyWhatChanged()
    {
        QFETCH(QStringList, shown);
        QFETCH(QStringList, next);
        QFETCH(bool, anew);
        QFETCH(int, appended);
        ItemListModel list;
        // Qt's own checker follows the model's signals and fails the test if they do not fit its
        // rows, for instance if an insertion is announced with the wrong range.
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.show(shown);
        // Both spies are made after the first list is shown, so they count the change to the
        // second one alone.
        QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        list.show(next);
        QCOMPARE(reset.count(), anew ? 1 : 0);
        QCOMPARE(inserted.count(), appended > 0 ? 1 : 0);
        if (appended > 0) {
            // The signal's arguments are the parent, the first and the last new row. Growing from
            // 2 items to 4 must announce the rows 2 to 3, which is shown.size() to next.size() -
            // 1.
            QCOMPARE(inserted.first().at(1).toInt(), shown.size());
            QCOMPARE(inserted.first().at(2).toInt(), next.size() - 1);
        }
        QStringList rows;
        for (int row = 0; row < list.rowCount(); ++row)
            rows << list.index(row).data().toString();
        // Whichever way the list was updated, its rows must be exactly the new items in the end.
        QCOMPARE(rows, next);
    }
};

// Makes a main() with a QApplication, which widgets need before the first of them is created.
QTEST_MAIN(TestGui)
#include "tst_gui.moc"
