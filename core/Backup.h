#pragma once

#include <QHash>
#include <QString>

#include <optional>

struct ChangeItem;
class OperationContext;

// "HomePage komplett herunterladen": the whole server directory into a new local folder
// "[<project>]FTPBackupI" (more "I"s until the name is free). The window shows the local
// folders made in the folder list of the local side and the files brought home in its file
// list while the backup runs.
class Backup
{
public:
    explicit Backup(OperationContext& context);

    // False when the backup is incomplete: no connection, or errors while reading or saving.
    bool run();

private:
    std::optional<QString> chooseBackupFolder();
    // Walks the server directory; false when a folder or listing failed.
    bool readServerTree(bool& listingFailed);
    void makeLocalFolders();
    bool downloadFiles();
    // The local path of a server entry, or nothing when it would not lie inside the backup folder.
    std::optional<QString> localPathOf(const ChangeItem& item) const;
    void report(bool failed);
    void clearLists();

    OperationContext& m_context;
    QString m_backupFolder;
    QHash<QString, qint64> m_listedSizes; // by item, where the listing gave them
    int m_saved = 0, m_foldersMade = 0;   // for the closing line of the memo
};
