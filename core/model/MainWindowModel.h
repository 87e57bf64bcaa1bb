#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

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
    // While files move, shown after the phase caption: files done, speed, time left.
    QString transferProgress;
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
    // They show what operations found and do; nothing reads them back as work.
    ItemList foldersToCreate; // the backup shows the local folders it made here
    ItemList foldersToRemove; // and the server's folders here
    ItemList filesToUpload;   // the files it brought home here
    ItemList filesToDelete;   // and the server's files here
    void showLists(const QStringList& localFolders, const QStringList& serverFolders, const QStringList& localFiles,
                   const QStringList& serverFiles)
    {
        foldersToCreate.items = localFolders;
        foldersToRemove.items = serverFolders;
        filesToUpload.items = localFiles;
        filesToDelete.items = serverFiles;
        for (ItemList* list : {&foldersToCreate, &foldersToRemove, &filesToUpload, &filesToDelete})
            list->publish();
    }
    void clearLists() { showLists({}, {}, {}, {}); }
    ItemList structure;       // the local directory and every folder below it
    // The naming hint window's list of offending paths.
    QStringList namingHintPaths;

    // Which controls and menu entries take input; the lock switches most of them.
    struct Enabled
    {
        bool quit = true, search = true, update = true, projectSettingsButton = true;
        bool createRegistries = true, removeRegistries = true, resync = true;
        bool projectSettingsMenu = true, refreshStructure = true, downloadBackup = true;
        bool leftOut = true; // the menu entry "Ausschlüsse …"
        bool projectChoice = true, localDirectory = false, chooseLocalDirectory = false;
        bool localDirectoryEditable = true;
        // The cancel button, in place of "Aktuallisieren" while a transfer operation runs.
        bool cancel = false;
    } enabled;

    // An operation runs. One runs at a time: whatever `enabled` says meanwhile, nothing that
    // starts another one or changes what it works on takes input (takingInput).
    bool operationRunning = false;
    // What takes input now: `enabled`, under the lock of a running operation. The window shows
    // this, and the controller refuses what it leaves out.
    Enabled takingInput() const
    {
        if (!operationRunning)
            return enabled;
        Enabled locked;
        locked.quit = locked.search = locked.update = locked.projectSettingsButton = false;
        locked.createRegistries = locked.removeRegistries = locked.resync = false;
        locked.projectSettingsMenu = locked.refreshStructure = locked.downloadBackup = false;
        locked.leftOut = locked.projectChoice = locked.localDirectory = locked.chooseLocalDirectory = false;
        locked.localDirectoryEditable = false;
        locked.cancel = enabled.cancel;
        return locked;
    }
};
