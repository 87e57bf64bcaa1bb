#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// What a change search saw: every directory in which it found changes (or no usable registry),
// with the registry lines of what it found there at that moment; the registries of the other
// directories still say what they hold. An update run that sent every change records exactly these, so
// that an entry changed while the run was busy is reported by the next search.
struct SearchRecord
{
    QStringList directories; // in the order of the structure
    QHash<QString, QStringList> lines;
};
