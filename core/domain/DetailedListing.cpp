/*
 * Reads two kinds of server listing line by line into tables keyed by name: one gives kind and
 * size, the other the time of last writing. Lines that fit no known form are skipped, and a name
 * listed twice keeps its last entry.
 */
#include "DetailedListing.h"

#include <QDateTime>
#include <QRegularExpression>

#include <optional>

QHash<QString, ListedEntry> listedEntries(const QStringList& detailed)
{
    // The size is the number right before the month, whatever owner and group look like. Just one
    // blank is taken after the year or time, so further leading blanks stay part of the name.
    static const QRegularExpression unixForm(QStringLiteral(
        R"(^([-dl])\S{9}\S*\s+\d+\s+.*?\s(\d+)\s+[A-Za-z]{3}\s+\d{1,2}\s+(?:\d{1,2}:\d{2}|\d{4})\s(.+)$)"));
    static const QRegularExpression dosForm(
        QStringLiteral(R"(^\d{2}-\d{2}-\d{2,4}\s+\d{1,2}:\d{2}(?:AM|PM)?\s+(<DIR>|\d+)\s+(.+)$)"),
        QRegularExpression::CaseInsensitiveOption);
    QHash<QString, ListedEntry> entries;
    for (const QString& line : detailed) {
        const QRegularExpressionMatch unix = unixForm.match(line);
        if (unix.hasMatch()) {
            const QString type = unix.captured(1);
            QString name = unix.captured(3);
            if (type == QLatin1String("l")) {
                // "a -> b" is entered as "a"; the target is dropped.
                name = name.section(QLatin1String(" -> "), 0, 0);
                entries.insert(name, {ListedEntry::Kind::Link, -1});
            } else if (type == QLatin1String("d")) {
                entries.insert(name, {ListedEntry::Kind::Folder, -1});
            } else {
                entries.insert(name, {ListedEntry::Kind::File, unix.captured(2).toLongLong()});
            }
            continue;
        }
        const QRegularExpressionMatch dos = dosForm.match(line);
        if (dos.hasMatch()) {
            // The same capture holds either "<DIR>" or the digits of the size.
            const bool folder = dos.captured(1).compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0;
            entries.insert(dos.captured(2), folder ? ListedEntry{ListedEntry::Kind::Folder, -1}
                                                   : ListedEntry{ListedEntry::Kind::File, dos.captured(1).toLongLong()});
        }
    }
    return entries;
}

QHash<QString, qint64> listedTimes(const QStringList& facts)
{
    QHash<QString, qint64> times;
    for (const QString& line : facts) {
        // The facts hold no blank; the name follows the first one, whatever it holds.
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        if (blank < 0)
            continue;
        bool isFile = false;
        std::optional<qint64> modified;
        for (const QStringView fact : QStringView(line).left(blank).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (fact.compare(QLatin1String("type=file"), Qt::CaseInsensitive) == 0)
                isFile = true;
            else if (fact.startsWith(QLatin1String("modify="), Qt::CaseInsensitive)) {
                // "YYYYMMDDHHMMSS", perhaps with fractions of a second.
                QDateTime time = QDateTime::fromString(fact.mid(7, 14).toString(), QStringLiteral("yyyyMMddHHmmss"));
                // The digits are UTC but were parsed as local time. This relabels them without
                // shifting: 20240101120000 gives 1704110400, where local time would be off by the
                // zone's offset.
                time.setTimeSpec(Qt::UTC);
                if (time.isValid())
                    modified = time.toSecsSinceEpoch();
            }
        }
        // Both facts may come in either order, so this is decided after the loop. Folders and
        // files without a valid time are left out.
        if (isFile && modified)
            times.insert(line.mid(blank + 1), *modified);
    }
    return times;
}
