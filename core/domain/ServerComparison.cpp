/*
 * Compares two listings by path and sorts the differences into lists. Both sides are indexed by
 * path first; one pass over the site finds what the server lacks or holds differently, then two
 * passes over the server find the surplus, cut down to its topmost entries.
 */
#include "ServerComparison.h"

#include <QHash>
#include <QSet>

namespace {

// Whether a folder above `path` is among `folders`.
bool liesInside(const QString& path, const QSet<QString>& folders)
{
    if (folders.isEmpty())
        return false;
    // For "a/b/c" this tries "a/b", then "a". The path itself is not tried, or each extra folder
    // would hide itself.
    for (qsizetype cut = path.lastIndexOf(QLatin1Char('/')); cut > 0; cut = path.lastIndexOf(QLatin1Char('/'), cut - 1)) {
        if (folders.contains(path.left(cut)))
            return true;
    }
    return false;
}

} // namespace

ServerComparison ServerComparison::compare(const QList<ComparedEntry>& site, const QList<ComparedEntry>& server)
{
    ServerComparison found;
    // The pointers lead into the caller's lists, which must not change during the call. Of two
    // entries with the same path the later one counts.
    QHash<QString, const ComparedEntry*> onServer, inSite;
    onServer.reserve(server.size());
    inSite.reserve(site.size());
    for (const ComparedEntry& entry : server)
        onServer.insert(entry.path, &entry);
    for (const ComparedEntry& entry : site)
        inSite.insert(entry.path, &entry);

    for (const ComparedEntry& entry : site) {
        const ComparedEntry* there = onServer.value(entry.path);
        // An entry lands in one list at most: size is tested before time. With a recorded time of
        // 1000, a server time of 1300 still passes and 1301 is reported.
        if (!there || there->isFolder != entry.isFolder)
            (entry.isFolder ? found.missingFolders : found.missingFiles).append(entry.path);
        else if (!entry.isFolder && entry.size >= 0 && there->size >= 0 && entry.size != there->size)
            found.sizeDiffers.append(entry.path);
        else if (!entry.isFolder && entry.time >= 0 && there->time > entry.time + kClockToleranceSeconds)
            found.changedOnServer.append(entry.path);
    }
    // A folder's entries come after it in the server's listing, as the walk reads them; the
    // order is not relied on all the same.
    QSet<QString> extraFolders;
    for (const ComparedEntry& entry : server) {
        const ComparedEntry* here = inSite.value(entry.path);
        if (here && here->isFolder == entry.isFolder)
            continue;
        if (entry.isFolder)
            extraFolders.insert(entry.path);
    }
    for (const ComparedEntry& entry : server) {
        const ComparedEntry* here = inSite.value(entry.path);
        if ((here && here->isFolder == entry.isFolder) || liesInside(entry.path, extraFolders))
            continue;
        (entry.isFolder ? found.extraFolders : found.extraFiles).append(entry.path);
    }
    return found;
}
