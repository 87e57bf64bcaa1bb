#pragma once

#include "FileSystem.h"
#include "IgnoreRules.h"
#include "RecordedEntry.h"
#include "TimeText.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <span>

// What a folder's registry says about the folder as it is now: the entries that are new, those
// that are gone, those whose name changed in letter case only. Names are compared without
// regard to letter case; files also by time, where a time moved by exactly the change of the
// offset from UTC between the registry's writing and now (daylight saving time began or
// ended) is the same file; folders by name alone.
struct FolderComparison
{
    // A new entry, and whether an entry of that very name is what the name says it is (a regular
    // file, a directory), so that the name check need not look again.
    struct NewEntry
    {
        QString name;
        bool isSeen = false;

        friend bool operator==(const NewEntry&, const NewEntry&) = default;
    };
    struct CaseRename
    {
        QString from, to;
        bool isFolder = false;

        friend bool operator==(const CaseRename&, const CaseRename&) = default;
    };

    // In the folder's order.
    QList<NewEntry> newFiles, newFolders;
    // As recorded, in the registry's order. A changed file is both new and removed.
    QStringList removedFiles, removedFolders;
    // The recorded name and the name now; files first.
    QList<CaseRename> caseRenames;
    // There is no registry, or it records nothing: all the folder holds is new.
    bool recordsNothing = false;
    // A name holds a "<": where it holds the marker, its line names something else than the
    // entry, and the folder needs a second look.
    bool namesHoldMarkers = false;

    bool findsNothing() const
    {
        return newFiles.isEmpty() && newFolders.isEmpty() && removedFiles.isEmpty() && removedFolders.isEmpty()
               && caseRenames.isEmpty();
    }

    // Looks names up by their letters (a folder that nothing changed is seen as such at once),
    // or compares every pair: the plain way that tests measure the other against.
    enum class Matching { ByName, EveryPair };

    // The offsets from UTC in force now and when the registry was written (its file's last
    // write), in seconds. The registry's times were written with the one then, the folder's are
    // read with the one now: where they differ, an unchanged file's time moved by the difference.
    struct UtcOffsets
    {
        int now = 0;
        int whenRecorded = 0;
    };

    // `entries` are what the folder holds, in the enumeration's order, without "." and ".."
    // and without links to folders, whose names are `folderLinks` (never counted as removed).
    // Their times are recorded as Registry::recordedTime makes them with `offsets.now`; `formats`
    // make the lines of names holding the marker. `registry` is null where the folder has
    // none: then nothing counts as removed or renamed. What `leftOut` leaves out is no longer
    // the program's: it stays on the server and never counts as removed.
    static FolderComparison compare(const RecordedRegistry* registry, std::span<const DirEntry> entries,
                                    const QStringList& folderLinks, const IgnoreRules::Folder& leftOut,
                                    const TimeFormats& formats, UtcOffsets offsets,
                                    Matching matching = Matching::ByName);
};
