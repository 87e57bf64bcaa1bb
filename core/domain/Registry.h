#pragma once

#include "Status.h"
#include "FileSystem.h"
#include "TimeText.h"

#include <QString>
#include <QStringList>

#include <optional>

// The change registry zzz.rgs of one directory and its RegistryLines: entry name, the marker
// " <time> ", and the TimeText of the entry's last-write time.
namespace Registry {

inline QString fileName() { return QStringLiteral("zzz.rgs"); }
inline QString marker() { return QStringLiteral(" <time> "); }
// The one line of a dummy registry; a root registry starting with it marks a re-sync.
inline QString dummyLine() { return QStringLiteral("Dummy für den HP-Abgleich !!!"); }
QStringList dummyRegistry();

QString registryPath(const QString& directory, QChar separator);

// 0-based index of the first "<time>", or -1.
qsizetype timeMarkerIndex(QStringView line);
// The text before the blank that precedes the first "<time>"; empty without a marker.
QStringView namePart(QStringView line);
QString makeLine(const QString& name, const TimeFormats& formats, const LocalDateTime& time);
// Whether `line` is exactly the RegistryLine of the entry (as DirectoryListing makes it). The
// time's text is made in `scratch`, which callers keep between calls: no text is made for each.
bool isLineOf(QStringView line, const DirEntry& entry, const TimeFormats& formats, int utcOffsetSeconds,
              QString& scratch);

// The last-write time as the registries record it: UTC shifted by the local offset in force
// now, rounded down to even seconds, within 1980-2107.
LocalDateTime recordedTime(qint64 lastWriteUtc, int utcOffsetSeconds);

// The RegistryLines of a directory's entries: ".", ".." first, then every entry in enumeration
// order, zzz.rgs included when present. Empty when the directory cannot be enumerated.
// Links to folders are left out: a folder is handled at its own path only, never through a
// link. `entries`, when given, receives the entries, one per line; `folderLinks` the names of
// the links left out.
QStringList DirectoryListing(const FileSystem& fs, const QString& directory,
                             const TimeFormats& formats, int utcOffsetSeconds,
                             std::vector<DirEntry>* entries = nullptr, QStringList* folderLinks = nullptr);
// The same of a directory's entries read before (with times), or read now when there are none.
QStringList DirectoryListing(std::optional<std::vector<DirEntry>> found, const TimeFormats& formats,
                             int utcOffsetSeconds, std::vector<DirEntry>* entries = nullptr,
                             QStringList* folderLinks = nullptr);
// The two steps of that: the entries without the links to folders (their names go to
// `folderLinks`), and their lines.
std::vector<DirEntry> withoutFolderLinks(std::vector<DirEntry> found, QStringList* folderLinks = nullptr);
QStringList linesOf(const std::vector<DirEntry>& entries, const TimeFormats& formats, int utcOffsetSeconds);

// A registry file as read, and whether it is damaged: not whole as the program writes every
// registry. A registry always holds the lines of "." and ".." first (a dummy its dummy lines),
// ends every line with a line break, and holds no NUL byte; so an empty file, one cut short
// inside a line, and one holding zeros where its data never reached the disk, or another file's
// bytes before its first lines, are damaged. (A file cut right after a line cannot be told from
// a shorter registry: the entries of the lines it lost count as new.)
struct Contents
{
    QStringList lines;
    bool isDamaged = false;
};
std::optional<Contents> readChecked(const FileSystem& fs, const QString& directory);
// The lines of a directory's registry; nothing when it cannot be read.
std::optional<QStringList> read(const FileSystem& fs, const QString& directory);
Status write(FileSystem& fs, const QString& directory, const QStringList& lines);
void setProtected(FileSystem& fs, const QString& directory, bool protect);

// The same line with its time one hour later or earlier; nothing when the line has no marker
// or its time text does not parse (then it can match no other line).
std::optional<QString> lineOneHourLater(const QString& line, const TimeFormats& formats);
std::optional<QString> lineOneHourEarlier(const QString& line, const TimeFormats& formats);

} // namespace Registry
