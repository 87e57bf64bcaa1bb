#pragma once

#include "FtpClient.h"
#include "MainState.h"
#include "MainView.h"
#include "ProjectFile.h"
#include "ProjectSettings.h"
#include "TimeText.h"
#include "TransferLog.h"

#include <QElapsedTimer>
#include <QSet>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>

class Clock;
class DataProtection;
class FileSystem;
class SettingsStore;

// The items of one list box. The windows show them anew only when `version` changed, which
// happens when an operation publishes the list, not at every item.
struct ItemList
{
    QStringList items;
    quint64 version = 0;
    void publish() { ++version; }
    void clear()
    {
        items.clear();
        publish();
    }
};

// What the main window shows, kept by the logic and mirrored by the window.
struct MainWindowModel
{
    QString caption = QStringLiteral("Webkiste      V1.2a");
    QStringList projectNames;
    int projectIndex = -1;
    QString statusText; // the status line
    QStringList memo{QStringLiteral("Memo1")};
    quint64 memoGeneration = 0;
    QString phaseCaption; // the group box "ProgressBar"
    int progressMax = 100, progressPosition = 0;    // the phase
    int progress2Max = 100, progress2Position = 0;  // the running transfer
    QString localDirectory = QStringLiteral("C:\\Backuptest");
    bool localDirectoryInvalid = false; // shown red and bold
    QString searchButtonCaption = QStringLiteral("Suche und Aktuallisiere");
    bool detailedView = true;             // the tick "Details"
    bool localDirectoryEditable = false;  // the tick that frees the local directory field
    bool compactViewChecked = false, detailedViewChecked = false; // the view menu's ticks
    QSize windowSize{735, 590};
    QString localCaption = QStringLiteral(" Lokal ");  // the frame of the local lists
    QString serverCaption = QStringLiteral(" FTP ");   // the frame of the server lists
    bool structureVisible = true;
    // The change lists, each in its own list of the window (the window's refresh maps them).
    ItemList foldersToCreate; // the backup shows the local folders it made here
    ItemList foldersToRemove;
    ItemList filesToUpload;   // the backup shows the files it brought home here
    ItemList filesToDelete;
    ItemList structure;       // the local directory and every folder below it
    // The naming hint window's list of offending paths.
    QStringList namingHintPaths;

    // Which controls and menu entries take input; the lock switches most of them.
    struct Enabled
    {
        bool quit = true, search = true, update = true, projectSettingsButton = true;
        bool createRegistries = true, removeRegistries = true, resync = true;
        bool projectSettingsMenu = true, refreshStructure = true, downloadBackup = true;
        bool projectChoice = true, localDirectory = false, chooseLocalDirectory = false;
        bool localDirectoryEditable = true;
    } enabled;
};

// What the main window's menu entries ask for; a disabled one does nothing.
enum class Command {
    Quit, CompactView, DetailedView, CreateRegistries, RemoveRegistries, ProjectSettings,
    DownloadBackup, ResyncHomepage, RefreshStructure, Help, About
};

// The services the logic uses, implemented by the platform or by tests.
struct Services
{
    FileSystem& fs;
    FtpClient& ftp;
    DataProtection& protection;
    SettingsStore& settings;
    Clock& clock;
    TimeFormats formats;
    QString startDirectory;
};

// The logic of the main window and of every operation that starts from it. The windows only
// show `model()`, forward clicks and answer the questions of MainView.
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
    const TimeFormats& formats() const { return m_services.formats; }

    // Start-up: creates the settings window's logic, which loads the project file.
    void createWindows();

    // Part of the main window.
    void loadSelectedProject();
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
    void searchChanges();
    void runUpdate();
    void openProjectSettings();
    void quit();
    void trigger(Command entry);
    bool isEnabled(Command entry) const;

    // Registries and the structure listing.
    void refreshStructure();
    void createRegistries();
    void removeRegistries();
    // The buttons of the missing-registry hint window.
    void registryHintCreate();
    void registryHintResync();
    static QStringList registryHintMemo();

    // The naming hint window's explanation.
    static QStringList namingHintExplanation();

    // FTP.
    enum class Wording { UpdateRun, Backup };
    bool ConnectAndVerify(Wording wording);
    enum class WalkResult { Complete, FolderFailed, ListingFailed };
    WalkResult ExpandServerFolders(const QString& statusText);
    void showTransferLog();
    void downloadBackup();
    void resyncHomepage();

    // The FTP log window's "Löschen" and "Speichern". Saving asks for a file, appends ".txt" to
    // the chosen path and reports a failure in a message box; returns whether it wrote the file.
    void clearTransferLog();
    bool saveTransferLog();

    // The local directory in use, without a trailing separator.
    QString localRoot() const;

private:
    void status(const QString& text);
    void statusOnly(const QString& text);
    void memo(const QString& text);
    void setLocked(bool locked);
    // Lets the window process pending events, at most every few dozen milliseconds.
    void pump();
    Message::Button ask(const QString& caption, const QString& text, Message::Icon icon, int buttons,
                      Message::Button defaultButton);
    void markLocalDirectoryInvalid();
    void applyWindowSize();
    int currentUtcOffset() const;

    // Change search parts.
    bool nameCheck();
    QStringList findInvalidNames() const;
    // Splits a local ChangeList item into relative directory (with separators at both ends)
    // and name; rootLength is the length of the local directory text the item starts with.
    static bool splitLocalItem(const QString& item, qsizetype rootLength, QString& rel, QString& name);
    QString serverPathOf(const QString& directory) const;

    // Registry passes: the listing without the registry check (false, reported, when the
    // local directory is missing), and the start of a locked pass over its directories.
    bool listForRegistryPass();
    std::optional<QStringList> beginRegistryPasses(const QString& phase, const QString& statusText);
    void unprotectRegistries(const QStringList& directories, bool advance);

    // The update run's and the backup's shared steps.
    Status enterServerDirectory(const QString& path);
    void closeConnection();
    void offerTransferLog();

    Services m_services;
    MainView& m_view;
    MainState m_state;
    MainWindowModel m_model;
    TransferLog m_log;
    std::unique_ptr<ProjectFile> m_projectFile;
    std::unique_ptr<ProjectSettings> m_settings;
    bool m_activated = false;
    // ChangeList items whose kind the last search saw in the file system, so that the name
    // check need not look again.
    QSet<QString> m_seenFiles, m_seenFolders;
    QElapsedTimer m_pumpTimer;
};
