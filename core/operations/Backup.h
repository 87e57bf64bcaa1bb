#pragma once

#include "CancelToken.h"
#include "ChangeItem.h"
#include "MainView.h"
#include "ProjectPlaces.h"
#include "Reporter.h"
#include "ServerWalk.h"
#include "Services.h"

#include <QStringList>
#include <QString>

#include <optional>

// "HomePage komplett herunterladen": the whole server directory into a new local folder
// "[<project>]FTPBackupI" (more "I"s until the name is free). It works from lists of its own;
// the window shows the server's folders and files it found, the local folders made and the
// files brought home while it runs.
class Backup
{
public:
    Backup(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions, CancelToken& cancel);

    // Every outcome but NotStarted has shown the backup's own lists in the window, where a
    // search's were. NotStarted: the user cancelled the folder choice. NotConnected: no connection, or the
    // server directory is missing. Incomplete: errors while reading or saving. Cancelled: the
    // user stopped it.
    enum class Outcome { Complete, NotStarted, NotConnected, Incomplete, Cancelled };
    struct Result
    {
        Outcome outcome = Outcome::NotStarted;
        // NotConnected: the user asked to check the project's settings now.
        bool settingsWanted = false;
    };
    // The backup folder is made in `parentFolder`; without one, the user is asked for it.
    Result run(const std::optional<QString>& parentFolder = std::nullopt);
    // The folder the backup was written to, once started.
    const QString& folder() const { return m_backupFolder; }

private:
    std::optional<QString> chooseBackupFolder(const std::optional<QString>& parentFolder);
    // Walks the server directory; false when a folder or listing failed.
    bool readServerTree(bool& listingFailed);
    void makeLocalFolders();
    bool downloadFiles();
    // The local path of a server entry, or nothing when it would not lie inside the backup folder.
    std::optional<QString> localPathOf(const ChangeItem& item) const;
    void report(bool failed);
    void showLists();
    void clearLists();

    ProjectPlaces m_places;
    Services& m_services;
    Reporter& m_report;
    Questions& m_questions;
    CancelToken& m_cancel;
    QString m_backupFolder;
    // The server's folders and files, and the connections that read them and download.
    ServerWalk m_walk;
    // The local folders made and the files brought home.
    QStringList m_madeFolders, m_savedFiles;
    int m_failures = 0; // what the walk could not read and the files not saved
    int m_saved = 0, m_foldersMade = 0;   // for the closing line of the memo
};
