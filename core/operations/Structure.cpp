/*
 * Turns folder paths into the relative form the ignore rules work on, filters a folder's entries
 * by those rules, and hands kept entries over once, falling back to a filtered read from the disk.
 */
#include "Structure.h"

#include <algorithm>

QString Structure::relativeFolder(const QString& folder) const
{
    // Cut by length alone, so `folder` must begin with `root`. With root "/srv/site",
    // "/srv/site/a/b" becomes "/a/b", then "a/b", then "a/b/".
    QString relative = folder.mid(root.size());
    if (relative.startsWith(separator))
        relative.remove(0, 1);
    if (relative.isEmpty())
        return relative;
    relative.replace(separator, QLatin1Char('/'));
    if (!relative.endsWith(QLatin1Char('/')))
        relative.append(QLatin1Char('/'));
    return relative;
}

void Structure::dropLeftOut(std::vector<DirEntry>& found, const QString& folder) const
{
    const QString relative = relativeFolder(folder);
    // Without patterns only the root holds something left out: the file of the rules.
    if (found.size() <= 2 || (!leftOut.hasPatterns() && !relative.isEmpty()))
        return;
    const IgnoreRules::Folder rules = leftOut.inside(relative);
    found.erase(std::remove_if(found.begin() + 2, found.end(),
                               [&rules](const DirEntry& e) { return rules.leavesOut(e.name, e.isDirectory); }),
                found.end());
}

std::optional<std::vector<DirEntry>> Structure::takeEntries(const FileSystem& fs, const QString& folder)
{
    const auto kept = entries.find(folder);
    if (kept == entries.end()) {
        std::optional<std::vector<DirEntry>> read = fs.enumerate(folder);
        if (read)
            dropLeftOut(*read, folder);
        return read;
    }
    // Moved out before erase() ends the iterator; a second call for the same folder reads the
    // disk.
    std::vector<DirEntry> taken = std::move(*kept);
    entries.erase(kept);
    return taken;
}
