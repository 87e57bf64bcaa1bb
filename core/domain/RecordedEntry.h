#pragma once

#include "TimeText.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What one registry line records: a name and, for a file, the time of its last change. A
// registry is read into these once; the change search compares them as values, not as texts.
struct RecordedEntry
{
    QString name;
    // A file's time. Nothing where the text after the marker is not a time written as the
    // registries write it (letter case aside), and for a folder, which is compared by name alone.
    std::optional<LocalDateTime> time;
    // A file line's text after the name where it holds no time: such a line matches only a line
    // of the very same text, letter case aside (the line of a name holding the marker is one).
    QString unreadTime;
    // A file line holding "zzz.rgs" records a registry: never new, never removed.
    bool namesRegistry = false;

    // The program's rule: a name holding a "." is a file's, any other a folder's.
    bool isFile() const { return name.contains(QLatin1Char('.')); }

    // The line as a registry holds it: the name is the text before the blank that precedes the
    // first "<time>", whatever it is.
    static RecordedEntry ofLine(QString line, const TimeFormats& formats);
};

// A folder's registry, read once.
struct RecordedRegistry
{
    // In the registry's order. The lines of "." and ".." and those whose name is not a plain
    // name (garbage, a dummy's lines, a path that would reach outside the folder) record nothing.
    std::vector<RecordedEntry> entries;
    // The re-sync's dummy: its lines record nothing, and nothing of its folder counts as renamed.
    bool isDummy = false;

    static RecordedRegistry read(QStringList lines, const TimeFormats& formats);
};
