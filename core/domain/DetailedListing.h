#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// What a server's detailed listing says of an entry: its kind and, for a file, its size.
struct ListedEntry
{
    enum class Kind { File, Folder, Link } kind = Kind::File;
    qint64 size = -1;
};

// The entries of a detailed listing by name, from the Unix form ("-rw-r--r-- 1 owner group
// 1234 Jan 01 2020 name", "d" for folders, "l" for links shown as "name -> target") and the
// DOS form ("01-01-20 12:00AM 1234 name", "<DIR>" for folders); lines of other forms give none.
QHash<QString, ListedEntry> listedEntries(const QStringList& detailed);

// When the files a machine listing (MLSD: "type=file;size=12;modify=20240101120000; name")
// names were last written, in seconds since 1970 UTC, by name; files without a readable
// "modify" fact are not among them.
QHash<QString, qint64> listedTimes(const QStringList& facts);
