/*
 * Turns directory entries into registry lines, and reads, checks and writes the file that holds
 * them. A listing passes through withoutFolderLinks() and linesOf(), which builds each line with
 * makeLine() from a time normalised by recordedTime(). isLineOf() compares exact text, so it has
 * to use the same marker, rounding and formats as makeLine(). On the way back, readChecked()
 * decodes the file and judges whether it is whole, while read() passes on the lines alone.
 */
#include "Registry.h"

#include "FileSystem.h"
#include "TextFile.h"

#include <algorithm>

namespace Registry {

namespace {

const QString& timeTag()
{
    static const QString tag = QStringLiteral("<time>");
    return tag;
}

std::optional<QString> shifted(const QString& line, const TimeFormats& formats, int seconds)
{
    const qsizetype index = timeMarkerIndex(line);
    if (index < 0)
        return std::nullopt;
    // The 7 covers "<time>" and the blank after it. In "a.txt <time> ..." the marker stands at 6,
    // so the head is the first 13 characters. The time is written anew through `formats`, not
    // edited in place.
    const qsizetype headLength = std::min<qsizetype>(index + 7, line.size());
    const std::optional<LocalDateTime> time = formats.parse(QStringView(line).mid(index + 6));
    if (!time)
        return std::nullopt;
    return line.left(headLength)
           + formats.timeText(LocalDateTime::fromSeconds(time->toSeconds() + seconds));
}

} // namespace

QStringList dummyRegistry()
{
    QStringList lines;
    for (int i = 0; i < 20; ++i)
        lines << dummyLine();
    return lines;
}

QString registryPath(const QString& directory, QChar separator)
{
    return directory + separator + fileName();
}

qsizetype timeMarkerIndex(QStringView line)
{
    return line.indexOf(timeTag());
}

QStringView namePart(QStringView line)
{
    const qsizetype index = timeMarkerIndex(line);
    // A marker at 0 has no blank before it and gives an empty name, like a missing one. The result
    // is a view into `line`, so it must not outlive that text.
    if (index < 1)
        return {};
    return line.left(index - 1);
}

QString makeLine(const QString& name, const TimeFormats& formats, const LocalDateTime& time)
{
    QString line;
    line.reserve(name.size() + marker().size() + 24);
    line += name;
    line += marker();
    formats.appendTimeText(line, time);
    return line;
}

bool isLineOf(QStringView line, const DirEntry& entry, const TimeFormats& formats, int utcOffsetSeconds,
              QString& scratch)
{
    // A matching start is not enough: "ab <time> ..." starts with "a", but its rest then fails the
    // comparison below. The marker is not searched for, so a name containing "<time>" is compared
    // correctly too.
    if (!line.startsWith(entry.name))
        return false;
    scratch.clear();
    scratch += marker();
    formats.appendTimeText(scratch, recordedTime(entry.lastWriteUtc, utcOffsetSeconds));
    return line.mid(entry.name.size()) == scratch;
}

LocalDateTime recordedTime(qint64 lastWriteUtc, int utcOffsetSeconds)
{
    static const qint64 first = LocalDateTime{1980, 1, 1, 0, 0, 0}.toSeconds();
    static const qint64 last = LocalDateTime{2107, 12, 31, 23, 59, 58}.toSeconds();
    qint64 local = lastWriteUtc + utcOffsetSeconds;
    // Clamping follows the offset, which could itself push a time out of range. Both bounds have
    // even seconds, so the rounding below stays within them.
    local = std::clamp(local, first, last);
    // The remainder of a negative number is negative in C++; adding 2 makes it 0 or 1, so odd
    // values always go down: 7 to 6, -3 to -4.
    local -= ((local % 2) + 2) % 2;
    return LocalDateTime::fromSeconds(local);
}

QStringList DirectoryListing(const FileSystem& fs, const QString& directory,
                             const TimeFormats& formats, int utcOffsetSeconds,
                             std::vector<DirEntry>* entries, QStringList* folderLinks)
{
    return DirectoryListing(fs.enumerate(directory), formats, utcOffsetSeconds, entries, folderLinks);
}

QStringList DirectoryListing(std::optional<std::vector<DirEntry>> found, const TimeFormats& formats,
                             int utcOffsetSeconds, std::vector<DirEntry>* entries, QStringList* folderLinks)
{
    // An unreadable directory leaves `entries` and `folderLinks` untouched.
    if (!found)
        return {};
    std::vector<DirEntry> recorded = withoutFolderLinks(std::move(*found), folderLinks);
    // The lines are made before `recorded` is moved out; line i belongs to entry i.
    QStringList lines = linesOf(recorded, formats, utcOffsetSeconds);
    if (entries)
        *entries = std::move(recorded);
    return lines;
}

std::vector<DirEntry> withoutFolderLinks(std::vector<DirEntry> found, QStringList* folderLinks)
{
    const auto isFolderLink = [](const DirEntry& entry) { return entry.isLink && entry.isDirectory; };
    // Names are collected before the erase and appended to what the list already holds. Links to
    // files stay in.
    if (folderLinks)
        for (const DirEntry& entry : found)
            if (isFolderLink(entry))
                folderLinks->append(entry.name);
    std::erase_if(found, isFolderLink);
    return found;
}

QStringList linesOf(const std::vector<DirEntry>& entries, const TimeFormats& formats, int utcOffsetSeconds)
{
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(entries.size()));
    for (const DirEntry& entry : entries)
        lines.append(makeLine(entry.name, formats, recordedTime(entry.lastWriteUtc, utcOffsetSeconds)));
    return lines;
}

std::optional<Contents> readChecked(const FileSystem& fs, const QString& directory)
{
    const std::optional<QByteArray> bytes = fs.readFile(registryPath(directory, fs.separator()));
    if (!bytes)
        return std::nullopt;
    TextFile::Content text = TextFile::decode(*bytes);
    Contents contents{std::move(text.lines), false};
    const QStringList& lines = contents.lines;
    // A dummy has no "." and ".." lines, so it must leave before the checks below.
    if (!lines.isEmpty() && lines.first() == dummyLine())
        return contents;
    // UTF-16 holds zero bytes in ordinary text, so there the decoded characters are searched
    // instead of the raw bytes.
    const bool holdsNul = text.encoding == TextFile::Encoding::Utf16LE || text.encoding == TextFile::Encoding::Utf16BE
                              ? std::any_of(lines.cbegin(), lines.cend(), [](const QString& l) { return l.contains(QChar()); })
                              : bytes->contains('\0');
    // The size test comes first because it guards lines[0] and lines[1].
    contents.isDamaged = lines.size() < 2 || !text.endsWithLineBreak || holdsNul
                         || namePart(lines[0]) != QLatin1String(".") || namePart(lines[1]) != QLatin1String("..");
    return contents;
}

std::optional<QStringList> read(const FileSystem& fs, const QString& directory)
{
    std::optional<Contents> contents = readChecked(fs, directory);
    if (!contents)
        return std::nullopt;
    // The damage verdict is dropped here; a caller that depends on it needs readChecked().
    return std::move(contents->lines);
}

Status write(FileSystem& fs, const QString& directory, const QStringList& lines)
{
    return fs.writeFile(registryPath(directory, fs.separator()), TextFile::encode(lines));
}

void setProtected(FileSystem& fs, const QString& directory, bool protect)
{
    fs.setProtected(registryPath(directory, fs.separator()), protect);
}

std::optional<QString> lineOneHourLater(const QString& line, const TimeFormats& formats)
{
    return shifted(line, formats, 3600);
}

std::optional<QString> lineOneHourEarlier(const QString& line, const TimeFormats& formats)
{
    return shifted(line, formats, -3600);
}

} // namespace Registry
