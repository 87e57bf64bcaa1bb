#pragma once

#include "ChangeItem.h"
#include "IgnoreRules.h"
#include "SearchRecord.h"

#include <QString>
#include <QStringList>

// Whose a change set is: the project slot and the places it was searched for.
struct ChangeOwner
{
    int projectSlot = -1;
    QString localRoot, serverAddress, serverDirectory;

    friend bool operator==(const ChangeOwner&, const ChangeOwner&) = default;
};

// A file or folder whose name changed in letter case only: the server holds it under the name
// the registry recorded, in the folder `serverFolder` ("/name/bilder/").
struct CaseRename
{
    QString serverFolder, from, to;
    bool isFolder = false;

    friend bool operator==(const CaseRename&, const CaseRename&) = default;
};

// What one change search found for one project at one moment, and all an update run needs to
// apply it: the folders to make and the files to upload (local items), the server folders to
// remove and the server files to delete (server items), what the search saw for the registries,
// and the names the name check refused. The window shows it; nobody reads it back from there.
struct ChangeSet
{
    ChangeOwner owner;
    // The session's count of events that change what a search would find (another project,
    // registries written, a backup, ...), taken when the search ended.
    quint64 moment = 0;
    QList<ChangeItem> foldersToCreate, filesToUpload, foldersToRemove, filesToDelete;
    // Renamed on the server before anything else, shallowest first: the other items name the
    // folders in their new spelling.
    QList<CaseRename> caseRenames;
    // The re-sync's: what goes from the server goes after the uploads, so that no page is
    // missing meanwhile; only what stands in the way of an upload or a new folder (a file where a
    // folder goes, the reverse, a name in other letter case) goes before.
    bool removesLast = false;
    // Found by looking at the server: the registries may record files and folders the server
    // lacks. What is to be uploaded or made counts as not there until the server confirms it.
    bool doubtsTheRecord = false;
    // The naming hint window's lines for what the name check refused: such a set is never sent.
    QStringList refusedNames;
    SearchRecord record;
    // What the user left out when the search ran: on the server it is never deleted or removed.
    IgnoreRules leftOut;
    // The server folders a run that did not end as planned sent into: the run looks at them
    // before it sends anything (what uploads cut off left there goes).
    QStringList foldersToLookAt;

    bool isEmpty() const
    {
        return foldersToCreate.isEmpty() && filesToUpload.isEmpty() && foldersToRemove.isEmpty()
               && filesToDelete.isEmpty() && caseRenames.isEmpty() && foldersToLookAt.isEmpty();
    }
    bool isSendable() const { return !isEmpty() && refusedNames.isEmpty(); }
};
