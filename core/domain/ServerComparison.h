#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One entry of the site or of the server directory: its path below the server directory
// ("bilder/a.png": "/" between the names, none in front), its kind and, for a file, its size
// (-1 where unknown).
struct ComparedEntry
{
    QString path;
    bool isFolder = false;
    qint64 size = -1;
};

// What the server directory's listing shows differs from the site, each by path: the folders
// and files the site holds and the server lacks, the files whose size differs, and the entries
// the server holds and the site does not (the highest of them only: a folder goes with what it
// holds). A file where the site has a folder, and the reverse, is both: the server's entry is
// too much, the site's missing. Letter case counts, as it does on the server and for visitors.
struct ServerComparison
{
    QStringList missingFolders, missingFiles, sizeDiffers, extraFolders, extraFiles;

    static ServerComparison compare(const QList<ComparedEntry>& site, const QList<ComparedEntry>& server);
    bool findsNothing() const
    {
        return missingFolders.isEmpty() && missingFiles.isEmpty() && sizeDiffers.isEmpty() && extraFolders.isEmpty()
               && extraFiles.isEmpty();
    }
};
