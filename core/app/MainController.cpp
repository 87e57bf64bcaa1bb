/*
 * Turns what the user does in the main window into operations on the selected project, and decides
 * what follows each of them. Project data goes from ProjectFile into m_state and m_model; a search
 * or server check leaves its findings in m_changes, stamped with their owner and moment, and
 * send() hands them to UpdateRun. exclusively() lets one operation run at a time and starts the
 * follow-up only after it has ended. createWindows() has to come before activate(), because
 * loading a project can save the view through m_settings.
 */
#include "MainController.h"

#include "Backup.h"
#include "ChangeSearch.h"
#include "DataProtection.h"
#include "FileSystem.h"
#include "FtpClient.h"
#include "RegistryCreation.h"
#include "RegistryRemoval.h"
#include "Resync.h"
#include "ServerCheck.h"
#include "SettingsStore.h"
#include "StructureListing.h"
#include "UpdateRun.h"

// `services` is moved from at once, so the later initialisers read m_services, which has to be
// declared ahead of the members built from it.
MainController::MainController(Services services, MainView& view)
    : m_services(std::move(services)),
      m_view(view),
      m_log(m_services.formats, m_services.clock),
      m_report(m_model, m_state, m_log, [this] { m_view.processEvents(); }),
      m_leftOutEditor(m_services.fs, m_report, m_view, [this] { return localRoot(); })
{
    m_state.startDirectory = m_services.startDirectory;
    const QString projectFolder =
        m_services.projectFolder.isEmpty() ? m_state.startDirectory : m_services.projectFolder;
    m_projectFile = std::make_unique<ProjectFile>(m_services.fs, m_services.protection, projectFolder,
                                                  m_services.oldProjectFolder);
    // Scaled to 0..1000 so that large sizes fit an int: 512 of 2048 bytes gives 250. An unknown or
    // zero total shows 0 and avoids a division by zero.
    m_services.ftp.onProgress = [this](qint64 done, qint64 total) {
        m_model.progress2Max = 1000;
        m_model.progress2Position = total > 0 ? static_cast<int>(done * 1000 / total) : 0;
    };
    // The window stays responsive while the server works, listings included.
    m_services.ftp.onWait = [this] { m_report.pump(); };
    // The token alone would not interrupt a transfer that is waiting for the server, so a request
    // is passed on to the FTP client too.
    m_cancel.onRequest = [this] { m_services.ftp.cancel(); };
}

MainController::~MainController()
{
    // Both callbacks capture `this`; the client must not call them once the controller is gone.
    m_services.ftp.onProgress = nullptr;
    m_services.ftp.onWait = nullptr;
}

void MainController::createWindows()
{
    m_settings = std::make_unique<ProjectSettings>(*m_projectFile, m_services.fs, m_view);
    // The handlers are attached before loadProjects() below, so that names reported while loading
    // already reach the model.
    m_settings->namesChanged = [this](const QStringList& names, int index) {
        m_model.projectNames = names;
        m_model.projectIndex = index;
    };
    // Closing the settings reloads the selected project, which takes over edited server data and
    // replaces a local directory chosen temporarily.
    m_settings->closed = [this] { loadSelectedProject(); };
    m_settings->saved = [this] { changesMadeStale(); };
    m_leftOutEditor.applied = [this] { changesMadeStale(); };
    m_settings->loadProjects();
    // Fetched after the projects are loaded, so that a notice that arises while loading them is
    // shown as well.
    const QString notice = m_services.protection.takeNotice();
    if (!notice.isEmpty())
        m_view.warn(QStringLiteral("Hinweis!"), notice);
}

// Loads the selected project.
void MainController::loadSelectedProject()
{
    // A running operation works for the project it began with.
    if (m_model.operationRunning)
        return;
    // What a search found belongs to the project it searched.
    changesMadeStale();
    if (m_state.projectsLoaded == 0) {
        m_model.projectNames = m_projectFile->projectNames();
        m_model.projectIndex = 0;
        m_state.projectsLoaded = 1;
    }
    // No selection (-1) loads the first record; owner() uses the same fallback.
    const int k = m_model.projectIndex < 0 ? 0 : m_model.projectIndex;
    const ProjectRecord project = m_projectFile->record(k);
    m_state.serverAddress = project.serverAddress;
    m_state.serverDirectory = project.serverDirectory;
    // The setter also resets the directory's status and its invalid mark, but only when the path
    // differs from the present one.
    setLocalDirectory(project.localDirectory);
    m_state.userName = project.userName;
    m_state.password = project.password;

    const QString view = m_projectFile->line(ProjectFile::kViewFlagLine);
    // Any other content of the line leaves the view as it is.
    if (view == QLatin1String("true") || view == QLatin1String("false")) {
        setDetailedView(view == QLatin1String("true"));
        // setDetailedView() returns early when the view already matches, which would leave the
        // captions, the size and compactMode unset on the first load. After a real change this
        // merely applies the same view again.
        applyView();
    }
    m_model.memo.clear();
    ++m_model.memoGeneration;
    m_model.enabled.update = false;
    // A project without a local directory is not set up yet: the user learns where to begin.
    if (project.localDirectory.isEmpty())
        m_report.memo(QStringLiteral("Noch nicht eingerichtet: Unter \"Neu\" das lokale Verzeichnis und den "
                                      "FTP-Server angeben und mit \"Übernehmen\" sichern."));
}

void MainController::activate()
{
    // The remembered project is read on the first activation only; later ones must not throw away
    // the user's selection.
    if (m_activated)
        return;
    m_activated = true;
    const int v = m_services.settings.RegReadInteger(QStringLiteral("Webkiste"),
                                                     QStringLiteral("LastProject"), 0);
    // A stored index can outlive its project: with three projects 2 passes, while 3 or a negative
    // number becomes -1.
    m_model.projectIndex = v >= 0 && v < m_model.projectNames.size() ? v : -1;
    loadSelectedProject();
}

bool MainController::mayClose()
{
    // Ending the program in the middle of an operation could leave the site half updated.
    if (m_state.busy != 1 && !m_model.operationRunning)
        return true;
    m_view.warn(QStringLiteral("Hinweis!"), QStringLiteral("Bitte warten, bis der laufende Vorgang beendet ist."));
    return false;
}

void MainController::rememberProject()
{
    m_services.settings.RegWriteInteger(QStringLiteral("Webkiste"), QStringLiteral("LastProject"),
                                        m_model.projectIndex);
}

void MainController::selectProject(int index)
{
    // owner() and places() read the index while an operation runs, so it must not move underneath
    // them.
    if (m_model.operationRunning)
        return;
    m_model.projectIndex = index;
    loadSelectedProject();
}

void MainController::setDetailedView(bool ticked)
{
    // Without this return, setting the same view again would write the project file for nothing.
    if (m_model.detailedView == ticked)
        return;
    m_model.detailedView = ticked;
    applyView();
}

void MainController::applyWindowSize()
{
    m_model.windowSize = m_model.detailedView ? QSize(735, 590) : QSize(373, 185);
}

// Brings everything that depends on the view in line with m_model.detailedView, then stores the
// choice. It can be repeated without harm, and loadSelectedProject() relies on that.
void MainController::applyView()
{
    applyWindowSize();
    if (m_model.detailedView) {
        m_model.compactViewChecked = false;
        m_model.detailedViewChecked = true;
        m_projectFile->setLine(ProjectFile::kViewFlagLine, QStringLiteral("true"));
        m_model.searchButtonCaption = QStringLiteral("Suche Änderungen");
        // searchChanges() reads compactMode to decide whether a search sends its findings at once;
        // 1 means that it does.
        m_state.compactMode = 0;
        // Findings survive a change of view: back in the detailed view they can be sent if
        // UpdateRun has nothing against them.
        if (hasChangesToSend())
            m_model.enabled.update = true;
    } else {
        m_model.compactViewChecked = true;
        m_model.detailedViewChecked = false;
        m_projectFile->setLine(ProjectFile::kViewFlagLine, QStringLiteral("false"));
        m_model.searchButtonCaption = QStringLiteral("Suche und Aktuallisiere");
        m_state.compactMode = 1;
        // In the compact view the search button sends as well, so there is no separate update
        // step.
        m_model.enabled.update = false;
    }
    m_settings->save(ProjectSettings::Save::Silent);
}

void MainController::showCompactView()
{
    setDetailedView(false);
    // Applied even when the view was already the compact one, since setDetailedView() then does
    // nothing; choosing the entry again restores the size.
    applyWindowSize();
}

void MainController::showDetailedView()
{
    setDetailedView(true);
    applyWindowSize();
}

// The leading :: in the call reaches the free function; without it the name would find this
// member, which takes no arguments.
void MainController::applyLock()
{
    ::applyLock(m_state, m_model);
}

void MainController::setLocalDirectory(const QString& text)
{
    // An unchanged path must not discard what a search found, and a running operation keeps the
    // directory it began with.
    if (m_model.localDirectory == text || m_model.operationRunning)
        return;
    m_model.localDirectory = text;
    localDirectoryChanged();
}

// Drops what was established for the previous path: the findings, the directory's status and its
// invalid mark.
void MainController::localDirectoryChanged()
{
    changesMadeStale();
    m_state.localDirStatus = 0;
    m_model.localDirectoryInvalid = false;
}

void MainController::setLocalDirectoryEditable(bool ticked)
{
    if (m_model.localDirectoryEditable == ticked)
        return;
    m_model.localDirectoryEditable = ticked;
    applyLocalDirectoryEditable();
}

void MainController::applyLocalDirectoryEditable()
{
    m_model.enabled.localDirectory = m_model.enabled.chooseLocalDirectory = m_model.localDirectoryEditable;
}

void MainController::chooseLocalDirectory()
{
    if (m_model.operationRunning)
        return;
    const auto folder = m_view.chooseFolder({QStringLiteral("Lokales Verzeichnis wählen (temporär)")});
    if (!folder)
        return;
    // A path such as "/home/my site" is refused with a warning, and the directory in use stays as
    // it was.
    if (folder->contains(QLatin1Char(' '))) {
        m_view.warn(QStringLiteral("Hinweis!"),
                       QStringLiteral("Das Verzeichnis und alle Unterverzeichnisse dürfen keine Leerzeichen enthalten!"));
        return;
    }
    setLocalDirectory(*folder);
    // Goes through trigger(), so a structure entry that is disabled at the moment is left alone
    // while the new directory still applies.
    trigger(Command::RefreshStructure);
}

void MainController::openProjectSettings()
{
    if (m_model.operationRunning)
        return;
    m_settings->open();
    m_view.showProjectSettings();
}

void MainController::quit()
{
    m_view.closeMainWindow();
}

bool MainController::isEnabled(Command entry) const
{
    // The switch has no default, so a compiler can point out a Command added without a case; the
    // return after it covers values outside the enumeration.
    const MainWindowModel::Enabled e = m_model.takingInput();
    switch (entry) {
    case Command::Quit: return e.quit;
    case Command::CreateRegistries: return e.createRegistries;
    case Command::RemoveRegistries: return e.removeRegistries;
    case Command::ProjectSettings: return e.projectSettingsMenu;
    case Command::DownloadBackup: return e.downloadBackup;
    case Command::ResyncHomepage: return e.resync;
    // Like the backup, it reads the whole server.
    case Command::CheckServer: return e.downloadBackup;
    case Command::RefreshStructure: return e.refreshStructure;
    case Command::LeftOut: return e.leftOut;
    case Command::CompactView:
    case Command::DetailedView:
    case Command::Help:
    case Command::About: return true;
    }
    return false;
}

void MainController::trigger(Command entry)
{
    // Checked here and not only in the menu, because follow() and chooseLocalDirectory() come this
    // way too.
    if (!isEnabled(entry))
        return;
    switch (entry) {
    case Command::Quit: quit(); break;
    case Command::CompactView: showCompactView(); break;
    case Command::DetailedView: showDetailedView(); break;
    case Command::CreateRegistries: createRegistries(); break;
    case Command::RemoveRegistries: removeRegistries(); break;
    case Command::ProjectSettings: openProjectSettings(); break;
    case Command::DownloadBackup: downloadBackup(); break;
    case Command::ResyncHomepage: resyncHomepage(); break;
    case Command::CheckServer: checkServer(); break;
    case Command::RefreshStructure: refreshStructure(); break;
    case Command::Help: m_view.showHelp(); break;
    case Command::About: m_view.showAbout(); break;
    case Command::LeftOut: editLeftOut(); break;
    }
}

// Runs `steps` with operationRunning raised and returns false, without running them, when an
// operation is already under way. Events are processed during an operation, so a second click can
// arrive here in the middle of the first. `steps` returns what should come next, and must not call
// exclusively() itself: that inner call would do nothing.
template <typename Steps>
bool MainController::exclusively(Steps steps)
{
    if (m_model.operationRunning)
        return false;
    m_model.operationRunning = true;
    const Next next = steps();
    m_model.operationRunning = false;
    // Only after the flag is lowered: openProjectSettings() and createRegistries() would otherwise
    // turn back at once.
    follow(next);
    return true;
}

// Each follow-up is a fresh start with an exclusively() of its own where it is an operation, so
// one can lead to another.
void MainController::follow(Next next)
{
    switch (next) {
    case Next::Nothing: break;
    case Next::ProjectSettings: openProjectSettings(); break;
    case Next::CreateRegistries: createRegistries(RegistryCreation::Trigger::RegistryHint); break;
    // As from the menu: an entry the lock left disabled does nothing.
    case Next::Resync: trigger(Command::ResyncHomepage); break;
    case Next::CheckServer: trigger(Command::CheckServer); break;
    }
}

MainController::Next MainController::afterHint(RegistryHintChoice choice)
{
    switch (choice) {
    case RegistryHintChoice::Cancel: break;
    case RegistryHintChoice::CreateRegistries: return Next::CreateRegistries;
    case RegistryHintChoice::Resync: return Next::Resync;
    }
    return Next::Nothing;
}

QString MainController::localRoot() const
{
    return ProjectPlaces::rootOf(m_model.localDirectory, m_services.fs.separator());
}

ProjectPlaces MainController::places() const
{
    const int k = m_model.projectIndex;
    // Without a valid selection the name is empty, the index -1 and the list of other projects
    // empty, but the directory and the server data in use are still passed on.
    const bool isProject = m_projectFile && k >= 0 && k < m_model.projectNames.size();
    return {isProject ? m_model.projectNames[k] : QString(),
            localRoot(),
            m_services.fs.separator(),
            m_state.serverAddress,
            m_state.serverDirectory,
            m_state.userName,
            m_state.password,
            isProject ? k : -1,
            isProject ? m_projectFile->projectsWithLocalDirectory(localRoot(), k) : QList<ProjectPlaces::OtherProject>()};
}

ChangeOwner MainController::owner() const
{
    return {m_model.projectIndex < 0 ? 0 : m_model.projectIndex, localRoot(), m_state.serverAddress,
            m_state.serverDirectory};
}

// Overwrites the owner and moment the set came with, tying it to the project and state of now.
// Callers declare older findings stale first and keep the new ones afterwards; the other way round
// the new set would be outdated as well.
void MainController::keep(ChangeSet changes)
{
    changes.owner = owner();
    changes.moment = m_moment;
    m_changes = std::move(changes);
}

void MainController::handChanges(ChangeSet changes)
{
    changesMadeStale();
    keep(std::move(changes));
}

// `changes` may be *m_changes itself, so it is not read again once changesMadeStale() may have
// run; what is needed later comes from `sent`.
MainController::Next MainController::send(const ChangeSet& changes, UpdateOutcome* outcome)
{
    const UpdateOutcome sent = operation<UpdateRun>().run(changes, isCurrent(changes));
    // The registries record what was sent: a search found before measured other ones.
    if (sent.kind == UpdateOutcome::Kind::Sent || sent.registriesChanged)
        changesMadeStale();
    if (outcome)
        *outcome = sent;
    return sent.settingsWanted ? Next::ProjectSettings : Next::Nothing;
}

UpdateOutcome MainController::sendChanges(const ChangeSet& changes)
{
    // If another operation is running, this default outcome is returned and nothing is sent. The
    // real one comes back through the pointer, because the steps can return only a Next.
    UpdateOutcome sent;
    exclusively([this, &changes, &sent] { return send(changes, &sent); });
    return sent;
}

void MainController::searchChanges()
{
    exclusively([this] {
        // The view stays usable while the search runs: the one the user clicked in decides.
        const bool andSend = m_state.compactMode == 1;
        // A newer search: what an earlier one found is no longer what the window will show.
        changesMadeStale();
        const SearchOutcome found = operation<ChangeSearch>().run();
        if (found.changes)
            keep(*found.changes);
        // The registries say what another project's server holds: the check of this one's is
        // offered first.
        if (found.changes && found.recordedForOther
            && m_view.ask(QStringLiteral("Server prüfen?"),
                          QStringLiteral("Die Reg-Dateien wurden zuletzt für das Projekt %1 geschrieben: die gefundenen "
                                         "Änderungen messen sich an dessen Server. Jetzt den Server dieses Projekts "
                                         "prüfen?")
                              .arg(*found.recordedForOther),
                          Message::Icon::Question, Message::Yes | Message::No, Message::Yes)
                   == Message::Yes)
            return Next::CheckServer;
        // A "No" to the question above arrives here too, so the compact view then sends after all,
        // while a "Yes" has already left for the check. It sends m_changes rather than
        // found.changes, because keep() put the owner and moment on that copy.
        if (found.changes && found.changes->isSendable() && andSend)
            return send(*m_changes);
        // Reached when nothing was sent, which includes each search in the detailed view; the
        // user's answer to the registry hint then decides.
        return afterHint(found.registryHint);
    });
}

void MainController::runUpdate()
{
    // Before any search an empty set is passed, which leaves the answer to UpdateRun. The set is a
    // copy, so it stays whole even if m_changes is dropped during the run.
    exclusively([this] { return send(m_changes.value_or(ChangeSet{})); });
}

bool MainController::hasChangesToSend() const
{
    return m_changes && !UpdateRun::refusal(*m_changes, isCurrent(*m_changes));
}

bool MainController::downloadBackup()
{
    // Stays at NotStarted when exclusively() refuses because another operation is running.
    Backup::Outcome outcome = Backup::Outcome::NotStarted;
    exclusively([this, &outcome] {
        const Backup::Result saved = operation<Backup>().run();
        outcome = saved.outcome;
        // The backup showed its own work in the window's lists: what a search found there is gone.
        if (outcome != Backup::Outcome::NotStarted)
            changesMadeStale();
        return saved.settingsWanted ? Next::ProjectSettings : Next::Nothing;
    });
    // NotStarted counts as success, so true does not prove that a backup exists; only Partial or
    // failed results give false.
    return outcome == Backup::Outcome::Complete || outcome == Backup::Outcome::NotStarted;
}

void MainController::resyncHomepage()
{
    // The backup it asks for comes first; the settings the user asked to check after it open
    // before the re-sync says that it ends.
    std::optional<Backup::Outcome> backup;
    bool goesOn = false;
    // Two separate turns of exclusively(), because follow() has to act between them: the settings
    // cannot open while operationRunning is raised. `goesOn` and `backup` carry the result across.
    const bool started = exclusively([this, &backup, &goesOn] {
        Resync resync = operation<Resync>();
        const Resync::BackupChoice choice = resync.askForBackup();
        if (choice == Resync::BackupChoice::Cancelled)
            return Next::Nothing;
        // From here on the registries and the window's lists are the re-sync's.
        changesMadeStale();
        goesOn = true;
        // `backup` stays empty here, and the second turn then goes straight to resync() without
        // asking goesOnAfter().
        if (choice == Resync::BackupChoice::NotWanted)
            return Next::Nothing;
        const Backup::Result saved = operation<Backup>().run();
        backup = saved.outcome;
        if (saved.outcome != Backup::Outcome::NotStarted)
            changesMadeStale();
        return saved.settingsWanted ? Next::ProjectSettings : Next::Nothing;
    });
    // With a backup made, goesOnAfter() judges its outcome; only its consent leads to resync(). A
    // cancelled question has left `goesOn` false and ends here.
    if (started && goesOn)
        exclusively([this, backup] { return (backup && !operation<Resync>().goesOnAfter(*backup)) ? Next::Nothing : resync(); });
}

// The check of the server finds the whole site to send again, the folders the server lacks,
// and what the site does not hold to go after the uploads. Refused names (shown by the search),
// a server that could not be read whole, or the user's "Abbrechen" end the re-sync with nothing
// changed; otherwise the run sends it once, in either view. No registry is written before the
// run has sent it all.
MainController::Next MainController::resync()
{
    m_model.clearLists();
    changesMadeStale();
    const ServerCheck::Outcome found = operation<ServerCheck>().run(ServerCheck::Purpose::Resync);
    // Kept even when it cannot be sent, in which case the update button is switched off below.
    if (found.changes)
        keep(*found.changes);
    if (!found.changes || !found.changes->isSendable()) {
        m_model.enabled.update = false;
        return found.settingsWanted ? Next::ProjectSettings : Next::Nothing;
    }
    // Already inside the caller's exclusively(), hence send() directly and not sendChanges(),
    // which would be refused.
    return send(*m_changes);
}

void MainController::checkServer()
{
    exclusively([this] {
        // A newer search: what an earlier one found is no longer what the window will show.
        changesMadeStale();
        const ServerCheck::Outcome found = operation<ServerCheck>().run();
        if (found.changes)
            keep(*found.changes);
        // The settings come before the registry hint: when both are reported, only the settings
        // open.
        if (found.settingsWanted)
            return Next::ProjectSettings;
        return afterHint(found.registryHint);
    });
}

void MainController::cancelRun()
{
    // A late click, after the button was disabled, must not leave a cancel request behind.
    if (!m_model.enabled.cancel)
        return;
    m_cancel.request();
}

int MainController::transferConnections() const
{
    return m_services.transferConnections();
}

void MainController::setTransferConnections(int connections)
{
    m_services.setTransferConnections(connections);
}

void MainController::refreshStructure()
{
    exclusively([this] { return afterHint(operation<StructureListing>().run().hintChoice); });
}

void MainController::createRegistries(RegistryCreation::Trigger trigger)
{
    // createRegistries() passes on whether it was started from the menu or from the registry hint;
    // findings are dropped only when run() returns true.
    exclusively([this, trigger] {
        // Whatever a search found is measured against registries that are about to change.
        if (operation<RegistryCreation>().run(trigger))
            changesMadeStale();
        return Next::Nothing;
    });
}

void MainController::removeRegistries()
{
    exclusively([this] {
        // A removal that returns false leaves the findings usable.
        if (operation<RegistryRemoval>().run())
            changesMadeStale();
        return Next::Nothing;
    });
}

void MainController::editLeftOut()
{
    if (m_model.operationRunning)
        return;
    // A failed open() has already shown its message, so the window simply stays closed.
    if (m_leftOutEditor.open())
        m_view.showLeftOut();
}

void MainController::showTransferLog()
{
    // Done before the window opens, so that it shows the log without them.
    m_log.removePlaceholders();
    m_view.showTransferLog();
}

void MainController::clearTransferLog()
{
    // The protocol and the memo are emptied together; the raised generation marks the memo as
    // begun anew, even if it later grows to its old length.
    m_log.clear();
    m_model.memo.clear();
    ++m_model.memoGeneration;
}

bool MainController::saveTransferLog()
{
    const auto chosen = m_view.chooseSaveFile(QString(), QStringLiteral("*.txt"));
    if (!chosen)
        return false;
    // The suffix is added here: a chosen "run1" is written as "run1.txt".
    const Status saved = m_services.fs.writeFile(*chosen + QStringLiteral(".txt"), m_log.protocolText());
    if (!saved)
        m_view.warn(QStringLiteral("Fehler!"),
                       QStringLiteral("Das Protokoll konnte nicht gespeichert werden (%1).").arg(saved.error));
    // False stands for a dismissed dialog as well as for a failed write, but only the failed write
    // shows a warning.
    return saved.ok;
}
