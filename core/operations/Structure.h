#pragma once

#include "FileSystem.h"
#include "IgnoreRules.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What the structure listing found: the local directory and every folder below it (the local
// directory first, then depth first), what the user leaves out, and, where the listing was
// asked to keep them, every folder's entries with times, so that the operation after it reads
// each folder once.
struct Structure
{
    QString root; // the local directory, without a trailing separator
    QChar separator = QLatin1Char('/');
    QStringList folders;
    IgnoreRules leftOut;
    QHash<QString, std::vector<DirEntry>> entries;

    // A folder's path below the root with "/" after every name ("" for the root), as the rules
    // of what is left out name it.
    QString relativeFolder(const QString& folder) const;
    // Takes what the user leaves out from a folder's entries ("." and ".." first).
    void dropLeftOut(std::vector<DirEntry>& found, const QString& folder) const;
    // A folder's entries with times: those kept (given up here), else read now. What the user
    // leaves out is not among them.
    std::optional<std::vector<DirEntry>> takeEntries(const FileSystem& fs, const QString& folder);
};
