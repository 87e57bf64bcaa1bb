// The change search: what must happen on the server to bring it in step with the local site,
// and the name rules that keep unusable names off the server.
#include "FileSystem.h"
#include "MainController.h"
#include "Registry.h"

#include <QSet>

namespace {

// A dot anywhere in the name is the whole test, whatever the entry really is: a file "README"
// counts as a folder and a directory "v1.0" as a file. searchChanges sorts by this rule, and
// findInvalidNames reports the entries whose real type disagrees with it.
bool isFileName(QStringView name)
{
    return name.contains(QLatin1Char('.'));
}

// Membership ignores letter case, umlauts included.
QString folded(QStringView text)
{
    return text.toString().toCaseFolded();
}

// Folds on insertion and on lookup alike, so callers pass names or whole registry lines as they
// stand: "Bild.JPG" once inserted is found as "bild.jpg".
class FoldedSet
{
public:
    void insert(QStringView text) { m_set.insert(folded(text)); }
    bool contains(QStringView text) const { return m_set.contains(folded(text)); }
    bool isEmpty() const { return m_set.isEmpty(); }
    void reserve(qsizetype n) { m_set.reserve(n); }

private:
    QSet<QString> m_set;
};

// Removes repeats, letter case ignored; the first occurrence keeps its place.
void removeRepeats(QStringList& list, const std::function<void()>& step)
{
    QSet<QString> seen;
    seen.reserve(list.size());
    QStringList kept;
    kept.reserve(list.size());
    for (const QString& item : std::as_const(list)) {
        // Runs for dropped repeats too, so the progress reaches its maximum: 3 folders and 10
        // files make 13 steps over the two calls in searchChanges.
        step();
        if (!seen.contains(item.toCaseFolded())) {
            seen.insert(item.toCaseFolded());
            kept.append(item);
        }
    }
    list = std::move(kept);
}

} // namespace

// Swaps the local root for the server directory, less its last character, which is taken to be the
// closing slash. With root "/home/a/site" and server directory "/site/", "/home/a/site/img"
// becomes "/site/img" and the root itself "/site". The structure list must not be empty, since its
// first item is the root.
QString MainController::serverPathOf(const QString& directory) const
{
    const QString& root = m_model.structure.items.first();
    QString relative = directory.mid(root.size());
    relative.replace(m_services.fs.separator(), QLatin1Char('/'));
    return m_state.serverDirectory.chopped(m_state.serverDirectory.isEmpty() ? 0 : 1) + relative;
}

// Cuts an item into the folder part, separators included, and the name, so that root + rel + name
// is the full path. Behind the root, "/img/<>a.html" has its ">" at 6: rel is the first 5
// characters, "/img/", and name what follows, "a.html". Without a ">" behind at least one
// character it returns false and leaves both outputs untouched.
bool MainController::splitLocalItem(const QString& item, qsizetype rootLength, QString& rel, QString& name)
{
    const QString rest = item.mid(rootLength);
    const qsizetype gt = rest.indexOf(QLatin1Char('>'));
    if (gt < 1)
        return false;
    rel = rest.left(gt - 1);
    name = rest.mid(gt + 1);
    return true;
}

// Compares each directory with its registry, then takes changed files off the deletions, expands
// new folders, handles a re-sync and drops repeats. The order matters: deletions are matched
// against the complete uploads of the comparison, and the names are checked on the final lists.
void MainController::searchChanges()
{
    FileSystem& fs = m_services.fs;
    const TimeFormats& formats = m_services.formats;
    const QChar sep = fs.separator();

    // Comes first because the tests below and the list of directories use the state as it is after
    // the refresh.
    trigger(Command::RefreshStructure);
    if (m_state.resyncFromHint == 1)
        return;
    // Good for one search: the flag is used up here, and the next call goes on.
    if (m_state.skipNextSearch == 1) {
        m_state.skipNextSearch = 0;
        return;
    }
    if (m_state.localDirStatus == 1 || m_state.localDirStatus == 2) {
        status(QStringLiteral("Ungültiges \"lokales Verzeichnis\""));
        ask(QStringLiteral("Fehler!"),
            m_state.localDirStatus == 1
                ? QStringLiteral("Ordnername enthält Leerzeichen!")
                : QStringLiteral("Angegebenes \"lokales Verzeichnis\" ist nicht vorhanden!"),
            Message::Icon::Warning, Message::Ok, Message::Ok);
        return;
    }
    // Ends the search without a message and clears the status, whereas 1 and 2 stay set and are
    // reported.
    if (m_state.localDirStatus == 3) {
        m_state.localDirStatus = 0;
        return;
    }
    const QStringList directories = m_model.structure.items;
    // Leaves before anything is locked. Past this point a first directory exists, as serverPathOf
    // requires.
    if (directories.isEmpty())
        return;

    // No return lies between here and setLocked(false), so each search that locks also unlocks.
    setLocked(true);
    m_model.filesToUpload.items.clear();
    m_model.filesToDelete.items.clear();
    m_model.foldersToCreate.items.clear();
    m_model.foldersToRemove.items.clear();
    m_model.phaseCaption = QStringLiteral(" Suche geänderte Dateien und Ordner ");
    status(QStringLiteral("Prüfung läuft, bitte warten..."));
    // One step per directory for the comparison and one for protecting its registry again: 4
    // directories give 8.
    m_model.progressMax = 2 * static_cast<int>(directories.size());
    m_model.progressPosition = 0;
    m_view.processEvents();

    for (const QString& d : directories) {
        pump();
        // Lifted for all directories before the first registry is read; the matching loop after
        // the comparison sets it again, for directories passed over as well.
        Registry::setProtected(fs, d, false);
    }

    // References into the model, so each append changes the model's own lists; publish waits until
    // they are final.
    QStringList& toCreate = m_model.foldersToCreate.items;
    QStringList& toUpload = m_model.filesToUpload.items;
    QStringList& foldersToRemove = m_model.foldersToRemove.items;
    QStringList& filesToDelete = m_model.filesToDelete.items;
    // Taken once, so that all directories are listed with the same offset even if it changes
    // during the search.
    const int offset = currentUtcOffset();
    // These hold the items whose real type the enumeration has already confirmed, which spares
    // findInvalidNames a file system query for each of them.
    m_seenFiles.clear();
    m_seenFolders.clear();
    std::vector<DirEntry> entries;
    // The root's registry, read with the others, tells whether the whole site is sent again.
    bool rootRegistryIsDummy = false;

    for (const QString& d : directories) {
        pump();
        QStringList listing = Registry::DirectoryListing(fs, d, formats, offset, &entries);
        // A directory that vanished or cannot be read since the structure listing is passed
        // over: nothing of it may count as removed.
        if (listing.size() < 2) {
            ++m_model.progressPosition;
            continue;
        }
        QStringList localFiles, localFolders;
        FoldedSet localFileSet, localFolderSet;
        QSet<QString> regularFiles, subdirectories;
        for (qsizetype i = 2; i < listing.size(); ++i) {
            const QStringView name = Registry::namePart(listing[i]);
            // The listing and the entries run in parallel: the same index gives the text line and
            // the real type of one entry.
            const DirEntry& entry = entries[static_cast<size_t>(i)];
            if (isFileName(name)) {
                localFiles.append(listing[i]);
                // Files are compared by their whole line, so a changed time makes a file differ;
                // folders are compared by name alone.
                localFileSet.insert(listing[i]);
                if (entry.isRegularFile)
                    regularFiles.insert(entry.name);
            } else {
                localFolders.append(name.toString());
                localFolderSet.insert(name);
                if (entry.isDirectory)
                    subdirectories.insert(entry.name);
            }
        }

        const std::optional<QStringList> registry = Registry::read(fs, d);
        const bool registryMissing = !registry;
        // Compares addresses, not text: d refers to an element of this same list, so this holds
        // for the first directory, the root.
        if (&d == &directories.first())
            rootRegistryIsDummy = registry && !registry->isEmpty() && registry->first() == Registry::dummyLine();
        QStringList registryFiles, registryFolders;
        FoldedSet registryFileSet, registryFolderSet;
        if (registry) {
            for (qsizetype i = 2; i < registry->size(); ++i) {
                const QString& line = registry->at(i);
                const QStringView name = Registry::namePart(line);
                if (isFileName(name)) {
                    registryFiles.append(line);
                    registryFileSet.insert(line);
                } else {
                    registryFolders.append(name.toString());
                    registryFolderSet.insert(name);
                }
            }
        }

        // A line also matches when its time is exactly one hour off in either direction, so a
        // shift such as the change to summer time does not make every file look changed.
        auto matches = [&formats](const FoldedSet& set, const QString& line) {
            if (set.isEmpty())
                return false;
            if (set.contains(line))
                return true;
            if (const auto later = Registry::lineOneHourLater(line, formats); later && set.contains(*later))
                return true;
            const auto earlier = Registry::lineOneHourEarlier(line, formats);
            return earlier && set.contains(*earlier);
        };

        for (const QString& line : std::as_const(localFiles)) {
            // The registry's own file lies in the folder it describes and must be neither sent
            // nor, below, deleted.
            if (!matches(registryFileSet, line) && !line.contains(QLatin1String("zzz.rgs"))) {
                const QString name = Registry::namePart(line).toString();
                // The marker parts folder and name, as in "/home/a/site/img/<>a.html";
                // splitLocalItem relies on this form.
                toUpload.append(d + sep + QStringLiteral("<>") + name);
                if (regularFiles.contains(name))
                    m_seenFiles.insert(toUpload.last());
            }
        }
        const QString serverPath = serverPathOf(d);
        // Without a registry nothing is known to have been sent before, so nothing can be missing;
        // the local entries all count as new.
        if (!registryMissing) {
            for (const QString& line : std::as_const(registryFiles)) {
                if (!matches(localFileSet, line) && !line.contains(QLatin1String("zzz.rgs")))
                    filesToDelete.append(serverPath + QStringLiteral("/<>") + Registry::namePart(line).toString());
            }
        }
        for (const QString& name : std::as_const(localFolders)) {
            // A name that differs from the recorded one in letter case alone is the same folder,
            // neither created nor removed.
            if (!registryFolderSet.contains(name)) {
                toCreate.append(d + sep + QStringLiteral("<>") + name);
                if (subdirectories.contains(name))
                    m_seenFolders.insert(toCreate.last());
            }
        }
        if (!registryMissing) {
            // A line without a name (a dummy line, or garbage) records no folder; taken for
            // one, it would have the whole server folder emptied.
            for (const QString& name : std::as_const(registryFolders)) {
                if (!name.isEmpty() && !localFolderSet.contains(name))
                    foldersToRemove.append(serverPath + QStringLiteral("/<>") + name);
            }
        }
        ++m_model.progressPosition;
    }

    // A changed file is both new and removed; it stays only among the uploads, so that the
    // upload replaces the server copy. Done once for all directories: the uploads only grow
    // while the directories are compared, so the result is the same as after each directory.
    {
        FoldedSet uploads;
        uploads.reserve(toUpload.size());
        for (const QString& item : std::as_const(toUpload))
            uploads.insert(item);
        const QString root = localRoot();
        // Turns a server item back into the local form. With "/site/" 5 characters go, so
        // "/site/img/<>a.html" leaves "/img/<>a.html", which behind the local root equals the
        // upload item. An empty server directory would give -1, hence the lower bound of 0.
        const qsizetype strip = std::max<qsizetype>(m_state.serverDirectory.size() - 1, 0);
        QStringList kept;
        for (const QString& item : std::as_const(filesToDelete)) {
            QString local = item.mid(strip);
            local.replace(QLatin1Char('/'), sep);
            if (!uploads.contains(root + local))
                kept.append(item);
        }
        filesToDelete = std::move(kept);
    }

    for (const QString& d : directories) {
        pump();
        Registry::setProtected(fs, d, true);
        ++m_model.progressPosition;
    }
    m_model.progressPosition = 0;
    m_model.phaseCaption.clear();

    // Everything inside a new folder is new as well; the folder list is worked as a queue.
    {
        const QString root = localRoot();
        qsizetype position = 0;
        qsizetype remaining = toCreate.size();
        // remaining counts the items not yet worked, including those appended on the way. One new
        // folder with one subfolder goes 1, 2, 1, 0. A folder that cannot be enumerated adds
        // nothing and is still counted off.
        while (remaining > 0) {
            QString rel, name;
            // A copy, not a reference: the appends below can move the list's storage.
            const QString item = toCreate[position];
            if (splitLocalItem(item, root.size(), rel, name)) {
                const QString path = root + rel + name;
                if (const auto entries = fs.enumerate(path, false)) {
                    for (size_t i = 2; i < entries->size(); ++i) {
                        const DirEntry& e = (*entries)[i];
                        // "." and ".." contain a dot and so cannot be queued here; the file loop
                        // below has to exclude them by name.
                        if (!isFileName(e.name)) {
                            toCreate.append(path + sep + QStringLiteral("<>") + e.name);
                            if (e.isDirectory)
                                m_seenFolders.insert(toCreate.last());
                            ++remaining;
                        }
                    }
                    for (size_t i = 2; i < entries->size(); ++i) {
                        const DirEntry& e = (*entries)[i];
                        if (isFileName(e.name) && e.name != QLatin1String(".") && e.name != QLatin1String("..")
                            && !e.name.contains(QLatin1String("zzz.rgs"))) {
                            toUpload.append(path + sep + QStringLiteral("<>") + e.name);
                            if (e.isRegularFile)
                                m_seenFiles.insert(toUpload.last());
                        }
                    }
                }
            }
            --remaining;
            ++position;
        }
    }

    // Replaces the single removals by one item for the whole server directory, such as "<>/site/",
    // with nothing before the marker, and sets clearServerDir with it. The uploads and new folders
    // stay as found.
    if (rootRegistryIsDummy) {
        foldersToRemove.clear();
        filesToDelete.clear();
        foldersToRemove.append(QStringLiteral("<>") + m_state.serverDirectory);
        m_state.clearServerDir = 1;
    }

    m_model.progressMax = static_cast<int>(toCreate.size() + toUpload.size());
    m_model.phaseCaption = QStringLiteral(" Suche doppelte Einträge ");
    auto step = [this] {
        ++m_model.progressPosition;
        pump();
    };
    removeRepeats(toCreate, step);
    removeRepeats(toUpload, step);
    m_model.phaseCaption.clear();
    m_model.progressPosition = 0;
    m_model.foldersToCreate.publish();
    m_model.foldersToRemove.publish();
    m_model.filesToUpload.publish();
    m_model.filesToDelete.publish();

    setLocked(false);
    // Looks at new folders and uploads alone, so a search that found nothing but removals is not
    // held up by names.
    const bool invalidNames = nameCheck();

    if (toCreate.isEmpty() && toUpload.isEmpty() && foldersToRemove.isEmpty() && filesToDelete.isEmpty()) {
        status(QStringLiteral("Keine Änderung festgestellt, Aktuallisierung ist nicht nötig."));
        m_model.progressPosition = 0;
        m_model.enabled.update = false;
        return;
    }
    // Leaves before changesFound is set and before either call of runUpdate, so neither compact
    // mode nor a re-sync sends a list with invalid names.
    if (invalidNames)
        return;
    status(QStringLiteral("Die geänderten Daten wurden erfasst, bitte Aktuallisierung starten."));
    m_model.localCaption = QStringLiteral(" Lokal   [%1 Ordner und %2 Datei/en wurde/n erfasst] ")
                                   .arg(toCreate.size())
                                   .arg(toUpload.size());
    m_model.serverCaption = QStringLiteral(" FTP   [%1 Ordner und %2 Datei/en wurde/n erfasst] ")
                                   .arg(foldersToRemove.size())
                                   .arg(filesToDelete.size());
    m_state.changesFound = 1;
    if (m_state.compactMode == 1)
        runUpdate();
    if (m_state.resyncRunning == 1)
        runUpdate();
    m_state.resyncRunning = 0;
}

// Collects the items that fail a test of type, of forbidden characters or of unsafe ones. An item
// can fail several and is then added several times; the last step reduces it to one.
QStringList MainController::findInvalidNames() const
{
    const FileSystem& fs = m_services.fs;
    const QString root = localRoot();
    const QStringList& folders = m_model.foldersToCreate.items;
    const QStringList& files = m_model.filesToUpload.items;
    static const QString forbidden[] = {QStringLiteral(" "), QStringLiteral("ä"), QStringLiteral("ö"),
                                        QStringLiteral("ü"), QStringLiteral("ß")};
    // Characters that would inject FTP commands or break the "<>" marker of the items.
    static const QString unsafe[] = {QStringLiteral("\r"), QStringLiteral("\n"), QString(QChar(0)),
                                     QStringLiteral("<"), QStringLiteral(">")};
    auto localPath = [&](const QString& item) {
        QString rel, name;
        return splitLocalItem(item, root.size(), rel, name) ? root + rel + name : QString();
    };
    auto hasUnsafe = [&](const QString& item) {
        // The root is cut off so that its characters do not count, then the first marker goes, and
        // any "<" or ">" left belongs to a name. "/img/<>a>b.html" becomes "/img/a>b.html" and is
        // refused. A "<>" inside a folder name is caught as well, because the second marker then
        // remains.
        QString rest = item.mid(root.size());
        const qsizetype marker = rest.indexOf(QLatin1String("<>"));
        if (marker >= 0)
            rest.remove(marker, 2);
        for (const QString& c : unsafe)
            if (rest.contains(c))
                return true;
        return false;
    };

    QStringList invalid;
    // Catches what the dot rule sorted wrongly: a file "README" stands among the folders without
    // being a directory. It also catches a folder gone since the comparison, unless its type was
    // confirmed then.
    for (const QString& item : folders)
        if (!m_seenFolders.contains(item) && !fs.isDirectory(localPath(item)))
            invalid.append(item);
    // The counterpart for uploads: a directory "v1.0" stands among the files and is not one.
    for (const QString& item : files)
        if (!m_seenFiles.contains(item) && !fs.isFile(localPath(item)))
            invalid.append(item);
    for (const QString& item : folders) {
        for (const QString& c : forbidden)
            if (item.contains(c))
                invalid.append(item);
        if (hasUnsafe(item))
            invalid.append(item);
    }
    for (const QString& item : files) {
        const qsizetype marker = item.indexOf(QLatin1String("<>"));
        // The name alone is tested, so a file is not listed for its folder: "/bär/<>a.html" passes
        // here, while the folder itself is listed if it is new.
        const QString name = marker >= 0 ? item.mid(marker + 2) : item;
        for (const QString& c : forbidden)
            if (name.contains(c))
                invalid.append(item);
        if (hasUnsafe(item))
            invalid.append(item);
    }
    // Keeps the first occurrence. Unlike in removeRepeats letter case counts, so "A b.html" and "a
    // b.html" are both shown.
    QSet<QString> seen;
    QStringList unique;
    for (const QString& item : std::as_const(invalid)) {
        if (!seen.contains(item)) {
            seen.insert(item);
            unique.append(item);
        }
    }
    return unique;
}

// Returns true when at least one name is invalid; the update is then disabled and the hint shown.
// On false it leaves enabled.update as it was.
bool MainController::nameCheck()
{
    const QStringList invalid = findInvalidNames();
    // Cleared before the early return, so that paths from an earlier search do not linger once the
    // names are right.
    m_model.namingHintPaths.clear();
    if (invalid.isEmpty())
        return false;
    status(QStringLiteral("Datei bzw. Ordnername ungültig, bitte korrigieren!"));
    const QString root = localRoot();
    for (const QString& item : invalid) {
        QString rel, name;
        // An item that cannot be split is shown as it stands rather than dropped.
        m_model.namingHintPaths.append(splitLocalItem(item, root.size(), rel, name) ? root + rel + name : item);
    }
    m_model.enabled.update = false;
    m_state.invalidNamesFound = 1;
    m_view.showNamingHint();
    return true;
}

// Gives four entries: heading, underline, a blank line and one long paragraph. The adjacent
// literals join into that paragraph, so each piece needs its own closing space, and a comma
// between two would start a new entry.
QStringList MainController::namingHintExplanation()
{
    return {QStringLiteral("Mehr darüber"), QStringLiteral("------------"), QStringLiteral(" "),
            QStringLiteral(
                "Dateinamen so wie Ordnernamen dürfen keine Umlaute, Leerzeichen oder ein „ß“ enthalten. "
                "Dies führt zu Problemen da ein FTP-Server (in der Regel Unix basierend) diese Zeichen "
                "nicht in seinem Zeichen- Code hat und somit verändert darstellen wird. "
                "Das führt dazu, dass Hyperlinks auf Dateinamen verweisen die es im Unix-System nicht gibt. "
                "Z.B. ein Leerzeichen wird nach dem Upload auf einen Unix basierenden FTP-Server als "
                "„%20%“ dargestellt. "
                "Ein Link der unter Windows erstellt wurde wird in diesem Fall die entsprechende Datei "
                "nicht finden können. Zudem sollten Sie darauf achten, dass sie auf Groß- und "
                "Kleinschreibung achten. "
                "Denn ein Unix basierendes System erkennt einen Unterschied zwischen „Test.html“ und "
                "„test.html“, Windows hingegen ist das einerlei. "
                "Systembedingt (Webkiste) ist es auch nicht erlaubt dass Ordnernamen ein „.“ enthalten! "
                "Bitte korrigieren sie die Entsprechenden Dateien und Ordner und starten sie die "
                "Prüfung erneut. ")};
}
