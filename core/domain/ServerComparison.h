#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One entry of the site or of the server directory: its path below the server directory
// ("bilder/a.png": "/" between the names, none in front), its kind and, for a file, its size
// (-1 where unknown). `time`, in seconds since 1970 UTC, -1 where unknown: of a server file when
// it was last written there; of a site file when the program last recorded it (its folder's
// registry was written).
struct ComparedEntry
{
    QString path;
    bool isFolder = false;
    qint64 size = -1;
    qint64 time = -1;
};

// What the server directory's listing shows differs from the site, each by path: the folders
// and files the site holds and the server lacks, the files whose size differs, and the entries
// the server holds and the site does not (the highest of them only: a folder goes with what it
// holds). A file where the site has a folder, and the reverse, is both: the server's entry is
// too much, the site's missing. Letter case counts, as it does on the server and for visitors.
// A file of the same size written on the server after the program last recorded it was changed
// there (by another program, by hand).
struct ServerComparison
{
    QStringList missingFolders, missingFiles, sizeDiffers, changedOnServer, extraFolders, extraFiles;
    // How far the server's clock may run ahead of ours without a file just sent looking changed
    // there: the registries are written after the run, a few seconds after its uploads.
    static constexpr qint64 kClockToleranceSeconds = 300;

    static ServerComparison compare(const QList<ComparedEntry>& site, const QList<ComparedEntry>& server);
    bool findsNothing() const
    {
        return missingFolders.isEmpty() && missingFiles.isEmpty() && sizeDiffers.isEmpty() && changedOnServer.isEmpty()
               && extraFolders.isEmpty() && extraFiles.isEmpty();
    }
};
