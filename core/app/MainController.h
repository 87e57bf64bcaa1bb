#pragma once

#include "Commands.h"
#include "LeftOutEditor.h"
#include "MainState.h"
#include "MainView.h"
#include "MainWindowModel.h"
#include "CancelToken.h"
#include "ProjectPlaces.h"
#include "Reporter.h"
#include "ProjectFile.h"
#include "ProjectSettings.h"
#include "RegistryCreation.h"
#include "Services.h"
#include "TransferLog.h"
#include "UpdateRun.h"

#include <QStringList>

#include <memory>
#include <type_traits>

// The logic of the main window. It keeps the main window's own handlers (project choice,
// views, lock, ticks) and starts the operations, each a class of its own, one at a time: while
// one runs, every start is refused. An operation returns what it came to, and the controller
// decides what comes next (the settings the user asked to check, what was chosen in the hint
// window of a missing registry) once it has returned. The windows only show `model()`, forward
// clicks and answer the questions of MainView.
class MainController
{
public:
    MainController(Services services, MainView& view);
    ~MainController();

    MainState& state() { return m_state; }
    MainWindowModel& model() { return m_model; }
    TransferLog& log() { return m_log; }
    ProjectSettings& settings() { return *m_settings; }
    ProjectFile& projectFile() { return *m_projectFile; }
    // The logic of the window "Ausschlüsse".
    LeftOutEditor& leftOutEditor() { return m_leftOutEditor; }
    const TimeFormats& formats() const { return m_services.formats; }
    // What the operations work with, for the project selected now; tests start single steps
    // with them.
    ProjectPlaces places() const;
    Services& services() { return m_services; }
    Reporter& reporter() { return m_report; }
    CancelToken& cancelToken() { return m_cancel; }
    // An operation for the project selected now, over the controller's reporter, questions and
    // cancel.
    template <typename Operation>
    Operation operation()
    {
        if constexpr (std::is_constructible_v<Operation, const ProjectPlaces&, Services&, Reporter&, Questions&, CancelToken&>)
            return Operation(places(), m_services, m_report, m_view, m_cancel);
        else
            return Operation(places(), m_services, m_report, m_view);
    }

    // What the last change search found, with whose it is and of which moment; nothing before
    // the first search of the session.
    const std::optional<ChangeSet>& lastChanges() const { return m_changes; }
    // Takes `changes` as if the search had found them just now, for the present project.
    void handChanges(ChangeSet changes);
    // Sends a change set as "Aktuallisieren" sends the last one; a stale or foreign one is
    // refused. Refused, too, while another operation runs.
    UpdateOutcome sendChanges(const ChangeSet& changes);

    // Start-up: creates the settings window's logic, which loads the project file.
    void createWindows();

    // The main window.
    void loadSelectedProject();
    // The first activation: selects the project used last.
    void activate();
    // Whether the main window may close now; says why not.
    bool mayClose();
    void rememberProject();
    void selectProject(int index);
    void setDetailedView(bool ticked);
    void applyView();
    void showCompactView();
    void showDetailedView();
    void applyLock();
    void setLocalDirectory(const QString& text);
    void localDirectoryChanged();
    void setLocalDirectoryEditable(bool ticked);
    void applyLocalDirectoryEditable();
    void chooseLocalDirectory();
    void quit();
    bool isEnabled(Command command) const;

    // The operations.
    void trigger(Command command);
    // In the compact view the update run follows a search that found what can be sent.
    void searchChanges();
    // Sends what the last search found; refused, with a word in the status line, when that is
    // stale, another project's, or holds refused names.
    void runUpdate();
    // False when the backup was started and is incomplete, or cancelled.
    bool downloadBackup();
    void openProjectSettings();
    void showTransferLog();
    void resyncHomepage();
    // "Server prüfen": the search and what the server's listing shows differs, as the change
    // set "Aktuallisieren" sends.
    void checkServer();
    void refreshStructure();
    // "Reg-Dateien neu anlegen": from the menu asked first, from the hint window not.
    void createRegistries(RegistryCreation::Trigger trigger = RegistryCreation::Trigger::Menu);
    void removeRegistries();
    // "Ausschlüsse …": the window with the patterns of what the user leaves out.
    void editLeftOut();
    // "Abbrechen" (or Escape) while an update run, a re-sync or a backup transfers: the
    // transfer stops at once, nothing is recorded.
    void cancelRun();
    // How many connections an update run and a backup transfer on at once (1 to 8), kept with
    // the user's settings.
    int transferConnections() const;
    void setTransferConnections(int connections);

    // Whether the last search found what can be sent now.
    bool hasChangesToSend() const;

    // The FTP log window's "Löschen" and "Speichern". Saving asks for a file, appends ".txt" to
    // the chosen path and reports a failure in a message box; returns whether it wrote the file.
    void clearTransferLog();
    bool saveTransferLog();

    // The local directory in use, without a trailing separator.
    QString localRoot() const;

private:
    void applyWindowSize();
    // What runs after an operation has returned.
    enum class Next { Nothing, ProjectSettings, CreateRegistries, Resync, CheckServer };
    static Next afterHint(RegistryHintChoice choice);
    // Runs `steps` as the one operation that runs, then what they return comes next; refused
    // (false) while an operation runs.
    template <typename Steps>
    bool exclusively(Steps steps);
    void follow(Next next);
    // The update run of a change set, and what comes after it; `outcome`, where given, gets what
    // the run came to.
    Next send(const ChangeSet& changes, UpdateOutcome* outcome = nullptr);
    Next resync();
    // Something happened that changes what a search would find or where it would be sent
    // (another project or local directory, registries written or removed, a backup, a re-sync,
    // a newer search): every change set found before is stale from now on.
    void changesMadeStale() { ++m_moment; }
    // The project and places a search works for now.
    ChangeOwner owner() const;
    // Whether a change set was found for the present project since the last such event.
    bool isCurrent(const ChangeSet& changes) const { return changes.moment == m_moment && changes.owner == owner(); }
    // Keeps what a search found as the last change set, stamped as found now.
    void keep(ChangeSet changes);


    Services m_services;
    MainView& m_view;
    MainState m_state;
    MainWindowModel m_model;
    TransferLog m_log;
    Reporter m_report;
    CancelToken m_cancel;
    LeftOutEditor m_leftOutEditor;
    std::unique_ptr<ProjectFile> m_projectFile;
    std::unique_ptr<ProjectSettings> m_settings;
    bool m_activated = false;
    std::optional<ChangeSet> m_changes;
    quint64 m_moment = 0;
};
