#include "RecordedEntry.h"

#include "ChangeItem.h"
#include "Registry.h"

#include <algorithm>

namespace {

// `marker` is where the line's first "<time>" stands. `scratch` holds a time's text while it is
// compared; callers keep it between lines, so that no text is made for each.
RecordedEntry entryOf(QString line, qsizetype marker, const TimeFormats& formats, QString& scratch)
{
    RecordedEntry entry;
    const qsizetype nameLength = marker < 1 ? 0 : marker - 1;
    if (QStringView(line).left(nameLength).contains(QLatin1Char('.'))) {
        entry.namesRegistry = line.contains(Registry::fileName());
        const QStringView rest = QStringView(line).mid(nameLength);
        entry.time = formats.parse(QStringView(line).mid(marker + 6));
        // A text that reads as a time but is written otherwise (by hand, or under other regional
        // settings) is no line the program writes for any time: it records none.
        if (entry.time) {
            scratch.clear();
            scratch += Registry::marker();
            formats.appendTimeText(scratch, *entry.time);
            if (rest != scratch && rest.compare(scratch, Qt::CaseInsensitive) != 0)
                entry.time.reset();
        }
        if (!entry.time)
            entry.unreadTime = rest.toString();
    }
    line.truncate(nameLength);
    entry.name = std::move(line);
    return entry;
}

} // namespace

RecordedEntry RecordedEntry::ofLine(QString line, const TimeFormats& formats)
{
    QString scratch;
    const qsizetype marker = Registry::timeMarkerIndex(line);
    return entryOf(std::move(line), marker, formats, scratch);
}

RecordedRegistry RecordedRegistry::read(QStringList lines, const TimeFormats& formats)
{
    RecordedRegistry registry;
    registry.isDummy = !lines.isEmpty() && lines.first() == Registry::dummyLine();
    registry.entries.reserve(static_cast<size_t>(std::max<qsizetype>(lines.size() - 2, 0)));
    QString scratch;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const qsizetype marker = Registry::timeMarkerIndex(lines[i]);
        if (marker < 1 || !isPlainName(QStringView(lines[i]).left(marker - 1)))
            continue;
        registry.entries.push_back(entryOf(std::move(lines[i]), marker, formats, scratch));
    }
    return registry;
}
