#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// What a change search saw: every directory in which it found changes (or no usable registry),
// with the registry of what it found there at that moment; the registries of the other
// directories still say what they hold. An update run that sent every change records exactly these, so
// that an entry changed while the run was busy is reported by the next search.
struct SearchRecord
{
    QStringList directories; // in the order of the structure
    // The registry file as it would be written (kept encoded: a site's worth of lines is large).
    QHash<QString, QByteArray> registries;
};
