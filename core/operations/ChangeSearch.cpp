#include "ChangeSearch.h"

#include "ChangeItem.h"
#include "NameCheck.h"
#include "Registry.h"
#include "TextFile.h"

#include <QHash>
#include <QVarLengthArray>

#include <functional>

namespace {

bool isFileName(QStringView name)
{
    return name.contains(QLatin1Char('.'));
}

bool isRegistryLine(const QString& line)
{
    return line.contains(QLatin1String("zzz.rgs"));
}

// Membership ignores letter case, umlauts included; a text that folds to itself is not copied.
QString folded(const QString& text)
{
    return text.toCaseFolded();
}

class FoldedSet
{
public:
    void insert(const QString& text) { m_set.insert(folded(text)); }
    bool contains(const QString& text) const { return m_set.contains(folded(text)); }
    bool isEmpty() const { return m_set.isEmpty(); }
    void reserve(qsizetype n) { m_set.reserve(n); }

private:
    QSet<QString> m_set;
};

// A file's registry line and its name (Registry::namePart).
struct FileLine
{
    QString line, name;
};

// The file lines of one side by name, letter case ignored: a line is looked for only among
// those of its own name, and only those have their times compared. It points into the side's
// list of lines, which stays as it is while it is used.
class LinesByName
{
public:
    // Whole lines letter case ignored, the plain way (each line folded and hashed as a whole):
    // the reference the tests compare with.
    explicit LinesByName(bool wholeLines = false) : m_wholeLines(wholeLines) {}

    void insert(const FileLine& file)
    {
        if (m_wholeLines) {
            m_folded.insert(file.line);
            return;
        }
        m_lines[folded(file.name)].append(&file);
    }
    void reserve(qsizetype n) { m_wholeLines ? m_folded.reserve(n) : m_lines.reserve(n); }

    // Whether the other side has the line (name and time, letter case ignored), also with its
    // time one hour off (a change of daylight saving time between the two).
    bool matchesWithinAnHour(const FileLine& file, const TimeFormats& formats) const
    {
        const QString& line = file.line;
        if (m_wholeLines) {
            if (m_folded.isEmpty())
                return false;
            const auto later = Registry::lineOneHourLater(line, formats);
            const auto earlier = Registry::lineOneHourEarlier(line, formats);
            return m_folded.contains(line) || (later && m_folded.contains(*later)) || (earlier && m_folded.contains(*earlier));
        }
        if (m_lines.isEmpty())
            return false;
        const auto found = m_lines.constFind(folded(file.name));
        if (found == m_lines.cend())
            return false;
        // What follows the name (the marker and the time), letter case ignored.
        const qsizetype nameLength = file.name.size();
        const auto holds = [&found](QStringView rest) {
            for (const FileLine* other : *found) {
                // Times mostly agree to the letter; comparing without regard to case is slower.
                const QStringView otherRest = QStringView(other->line).mid(other->name.size());
                if (otherRest == rest || otherRest.compare(rest, Qt::CaseInsensitive) == 0)
                    return true;
            }
            return false;
        };
        if (holds(QStringView(line).mid(nameLength)))
            return true;
        if (const auto later = Registry::lineOneHourLater(line, formats); later && holds(QStringView(*later).mid(nameLength)))
            return true;
        const auto earlier = Registry::lineOneHourEarlier(line, formats);
        return earlier && holds(QStringView(*earlier).mid(nameLength));
    }

private:
    QHash<QString, QVarLengthArray<const FileLine*, 1>> m_lines;
    bool m_wholeLines = false;
    FoldedSet m_folded;
};

// Removes repeats, letter case ignored; the first occurrence keeps its place.
void removeRepeatsFrom(QStringList& list, const std::function<void()>& step)
{
    QSet<QString> seen;
    seen.reserve(list.size());
    QStringList kept;
    kept.reserve(list.size());
    for (const QString& item : std::as_const(list)) {
        step();
        const qsizetype before = seen.size();
        seen.insert(item.toCaseFolded());
        if (seen.size() != before)
            kept.append(item);
    }
    list = std::move(kept);
}

} // namespace

// The entries of one side of a directory, the disk's or the registry's: file lines (name and
// time) and folder names, in their order and, once the other side needs them, as sets.
struct ChangeSearch::Side
{
    std::vector<FileLine> files;
    QStringList folders;
    LinesByName fileSet{!ChangeSearch::takesShortcuts};
    FoldedSet folderSet;

    // Adds a line with its name (Registry::namePart); returns whether it names a file.
    bool add(const QString& line, const QString& name)
    {
        if (isFileName(name)) {
            files.push_back({line, name});
            return true;
        }
        folders.append(name);
        return false;
    }
    bool isEmpty() const { return files.empty() && folders.isEmpty(); }
    void makeSets()
    {
        fileSet.reserve(static_cast<qsizetype>(files.size()));
        for (const FileLine& file : files)
            fileSet.insert(file);
        folderSet.reserve(folders.size());
        for (const QString& name : std::as_const(folders))
            folderSet.insert(name);
    }
};

// The disk's side, with the names that are what their kind says (not links to something else).
struct ChangeSearch::LocalSide : Side
{
    QStringList listing; // the registry lines of what the directory holds
    QSet<QString> regularFiles, subdirectories;
    FoldedSet folderLinks; // never followed, never counted as removed
    // A name holding the registry's time marker: its line names something else than the
    // entry (a second look into the folder sees the entry itself).
    bool namesHoldMarkers = false;
};

ChangeSearch::ChangeSearch(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions)
    : m_places(places), m_services(services), m_report(report), m_questions(questions) {}

SearchOutcome ChangeSearch::run(StructureListing::RegistryCheck check)
{
    StructureListing::Result listing = StructureListing(m_places, m_services, m_report, m_questions).run(check, StructureListing::Entries::Keep);
    m_structure = std::move(listing.structure);
    const bool searched = checkLocalDirectory(listing) && search();
    m_structure = {};
    if (!searched)
        return {std::nullopt, listing.hintChoice};
    return {m_changes};
}

bool ChangeSearch::search()
{
    const QStringList directories = m_structure.folders;
    if (directories.isEmpty())
        return false;

    begin(directories);
    for (qsizetype i = 0; i < directories.size(); ++i)
        compareDirectory(directories[i], i == 0);
    keepChangedFilesOutOfDeletions();
    end(directories);
    expandNewFolders();
    if (m_rootRegistryIsDummy)
        clearWholeServerDirectory();
    removeRepeats();
    show();
    report();
    return true;
}

bool ChangeSearch::checkLocalDirectory(const StructureListing::Result& listing)
{
    // The user answered the hint window: this search is over, and what was chosen comes next.
    if (listing.outcome == StructureListing::Outcome::HintShown) {
        m_report.localDirectoryFound(LocalDirStatus::Valid);
        return false;
    }
    const int found = m_report.localDirectoryStatus();
    if (found == LocalDirStatus::HasBlank || found == LocalDirStatus::Missing) {
        m_report.status(QStringLiteral("Ungültiges \"lokales Verzeichnis\""));
        m_questions.warn(QStringLiteral("Fehler!"), found == LocalDirStatus::HasBlank
                                              ? QStringLiteral("Ordnername enthält Leerzeichen!")
                                              : QStringLiteral("Angegebenes \"lokales Verzeichnis\" ist nicht vorhanden!"));
        return false;
    }
    return listing.outcome == StructureListing::Outcome::Listed;
}

void ChangeSearch::begin(const QStringList& directories)
{
    m_report.setLocked(true);
    m_report.emptyLists();
    m_report.setPhase(QStringLiteral(" Suche geänderte Dateien und Ordner "));
    m_report.status(QStringLiteral("Prüfung läuft, bitte warten..."));
    m_report.setProgressMax(2 * static_cast<int>(directories.size()));
    m_report.setProgress(0);
    m_report.show();
    // The search only reads the registries: they stay protected (the pass at its end protects
    // any that are not).
    m_utcOffset = m_services.utcOffset();
    m_changes = ChangeSet{};
    m_changes.leftOut = m_structure.leftOut;
    m_seenFiles.clear();
    m_seenFolders.clear();
    m_everythingNew.clear();
    m_unprotectedRegistries.clear();
    m_mayRepeat = false;
    m_canonicalRoot = m_services.fs.canonicalPath(m_places.localRoot);
}

void ChangeSearch::compareDirectory(const QString& d, bool isRoot)
{
    m_report.pump();
    std::optional<QStringList> registry = readRegistry(d);
    // A directory that vanished or cannot be read since the structure listing is passed
    // over: nothing of it may count as removed. (What the listing kept of it is no proof that
    // it is still there; a registry that can be read is.)
    std::optional<Contents> contents;
    if (registry || m_services.fs.isDirectory(d))
        contents = lookInto(d);
    if (!contents) {
        m_structure.entries.remove(d);
        m_report.advance();
        return;
    }
    const bool isDummy = registry && !registry->isEmpty() && registry->first() == Registry::dummyLine();
    if (isRoot)
        m_rootRegistryIsDummy = isDummy;
    // Mostly nothing changed in a directory: its registry holds the very lines it would get now.
    if (registry && !isDummy && takesShortcuts && recordsExactly(*registry, contents->entries)) {
        m_report.advance();
        return;
    }
    LocalSide local = localSide(*contents);
    // A registry line whose name is not a plain name (garbage, a dummy, or a path that would
    // reach outside the folder) records nothing.
    Side recorded;
    if (registry)
        for (qsizetype i = 2; i < registry->size(); ++i)
            if (const QStringView name = Registry::namePart(registry->at(i)); isPlainName(name))
                recorded.add(registry->at(i), name.toString());
    // With nothing recorded, every entry is new and neither side needs its sets; the new folder
    // needs no second look either, unless its lines name other things than its entries.
    if (local.namesHoldMarkers)
        m_mayRepeat = true;
    if (recorded.isEmpty() && !local.namesHoldMarkers)
        m_everythingNew.insert(d);
    if (!recorded.isEmpty()) {
        recorded.makeSets();
        local.makeSets();
    }

    const ChangeSet& m = m_changes;
    const qsizetype changesBefore = m.foldersToCreate.size() + m.filesToUpload.size()
                                    + m.foldersToRemove.size() + m.filesToDelete.size() + m.caseRenames.size();
    const QString localDirectory = d + m_services.fs.separator();
    findNewEntries(localDirectory, local, recorded);
    // Without a registry nothing of the directory is known to be on the server.
    if (registry) {
        const IgnoreRules::Folder leftOut = m_changes.leftOut.inside(m_structure.relativeFolder(d));
        findRemovedEntries(m_places.serverPathOf(d) + QLatin1Char('/'), leftOut, local, recorded);
        if (!isDummy)
            findCaseRenames(m_places.serverPathOf(d) + QLatin1Char('/'), local, recorded);
    }
    const qsizetype changesAfter = m.foldersToCreate.size() + m.filesToUpload.size()
                                   + m.foldersToRemove.size() + m.filesToDelete.size() + m.caseRenames.size();
    // A directory whose registry still says what it holds keeps that registry.
    if (changesAfter != changesBefore || !registry || isDummy)
        remember(d, local.listing);
    m_report.advance();
}

// A name the registry recorded in other letter case is on the server in that spelling; the
// comparison, which ignores letter case, takes both for the same entry. Where the recorded
// spelling is still there too (names that differ in letter case only, which the name check
// reports), nothing was renamed.
void ChangeSearch::findCaseRenames(const QString& serverFolder, const LocalSide& local, const Side& recorded)
{
    if (recorded.isEmpty())
        return;
    QSet<QString> localNames(local.folders.cbegin(), local.folders.cend());
    for (const FileLine& file : local.files)
        localNames.insert(file.name);
    QHash<QString, QString> recordedNames; // folded: as recorded
    for (const FileLine& file : recorded.files)
        recordedNames.insert(folded(file.name), file.name);
    for (const QString& name : recorded.folders)
        recordedNames.insert(folded(name), name);
    const auto check = [&](const QString& name, bool isFolder) {
        const auto found = recordedNames.constFind(folded(name));
        if (found != recordedNames.cend() && *found != name && !localNames.contains(*found))
            m_changes.caseRenames.append({serverFolder, *found, name, isFolder});
    };
    for (const FileLine& file : local.files)
        if (local.regularFiles.contains(file.name))
            check(file.name, false);
    for (const QString& name : local.folders)
        if (local.subdirectories.contains(name))
            check(name, true);
}

// A damaged registry (cut short by a power loss, say) is as good as none: everything in its
// folder counts as new and is sent again, and nothing counts as removed or unchanged.
std::optional<QStringList> ChangeSearch::readRegistry(const QString& d)
{
    std::optional<Registry::Contents> registry = Registry::readChecked(m_services.fs, d);
    if (!registry)
        return std::nullopt;
    if (registry->isDamaged) {
        m_report.memo(QStringLiteral("Die Reg-Datei in %1 ist beschädigt: alles in diesem Ordner gilt als neu.").arg(d));
        return std::nullopt;
    }
    return std::move(registry->lines);
}

void ChangeSearch::remember(const QString& directory, const QStringList& lines)
{
    m_changes.record.directories.append(directory);
    m_changes.record.registries.insert(directory, TextFile::encode(lines));
}

// What the directory holds, links to folders left out; notes what the search finds unusable
// there and whether its registry is protected.
std::optional<ChangeSearch::Contents> ChangeSearch::lookInto(const QString& d)
{
    std::optional<std::vector<DirEntry>> found = m_structure.takeEntries(m_services.fs, d);
    if (!found || found->size() < 2)
        return std::nullopt;
    Contents contents;
    contents.entries = Registry::withoutFolderLinks(std::move(*found), &contents.folderLinks);
    checkFolderLinks(d, contents.folderLinks);
    findCaseTwins(d, contents.entries);
    // A registry protected already needs nothing at the end.
    for (const DirEntry& entry : contents.entries)
        if (entry.name == Registry::fileName() && entry.isRegularFile && !entry.isProtected)
            m_unprotectedRegistries.append(d);
    return contents;
}

// Whether the registry holds exactly the lines of the entries, in their order, apart from what
// the comparison passes over (registries' file lines, lines that record nothing), and for
// folders, which are compared by name alone, their names: then every line of either side has
// its twin on the other, and nothing is new or removed. A name that a registry cannot record,
// or that holds a marker, leaves it to the comparison.
bool ChangeSearch::recordsExactly(const QStringList& registry, const std::vector<DirEntry>& entries)
{
    const auto same = [this](const QString& l, const DirEntry& e) {
        if (!isPlainName(e.name) || e.name.contains(QLatin1Char('<')))
            return false;
        return isFileName(e.name) ? Registry::isLineOf(l, e, m_services.formats, m_utcOffset, m_scratch)
                                  : Registry::namePart(l) == e.name;
    };
    const auto passedOver = [](const QString& l) {
        const QStringView name = Registry::namePart(l);
        return !isPlainName(name) || (isFileName(name) && isRegistryLine(l));
    };
    // A name holding "zzz.rgs" is a file's and is passed over, unless it holds a marker.
    const auto isRegistryEntry = [](const DirEntry& e) {
        return e.name.contains(Registry::fileName()) && !e.name.contains(QLatin1Char('<'));
    };
    // Pairs first: what is passed over on both sides pairs up, or is skipped, alike.
    qsizetype line = 2;
    size_t entry = 2;
    for (;;) {
        const bool linesLeft = line < registry.size();
        const bool entriesLeft = entry < entries.size();
        if (!linesLeft && !entriesLeft)
            return true;
        if (linesLeft && entriesLeft && same(registry[line], entries[entry])) {
            ++line;
            ++entry;
        } else if (linesLeft && passedOver(registry[line])) {
            ++line;
        } else if (entriesLeft && isRegistryEntry(entries[entry])) {
            ++entry;
        } else {
            return false;
        }
    }
}

ChangeSearch::LocalSide ChangeSearch::localSide(const Contents& contents) const
{
    const std::vector<DirEntry>& entries = contents.entries;
    LocalSide local;
    local.listing = Registry::linesOf(entries, m_services.formats, m_utcOffset);
    const QStringList& listing = local.listing;
    for (const QString& name : contents.folderLinks)
        local.folderLinks.insert(name);
    for (qsizetype i = 2; i < listing.size(); ++i) {
        const DirEntry& entry = entries[static_cast<size_t>(i)];
        // The line's name part is the entry's name unless the name holds a marker of its own.
        const bool ownName = !entry.name.contains(QLatin1Char('<'));
        local.namesHoldMarkers = local.namesHoldMarkers || !ownName;
        const bool isFile = local.add(listing[i], ownName ? entry.name : Registry::namePart(listing[i]).toString());
        if (isFile && entry.isRegularFile)
            local.regularFiles.insert(entry.name);
        else if (!isFile && entry.isDirectory)
            local.subdirectories.insert(entry.name);
    }
    return local;
}

// A link to a folder inside the local directory is passed over (the folder is handled at its
// own path); one that points outside it is reported.
void ChangeSearch::checkFolderLinks(const QString& d, const QStringList& links)
{
    const FileSystem& fs = m_services.fs;
    const QChar sep = fs.separator();
    for (const QString& name : links) {
        const QString path = d + sep + name;
        const QString target = fs.canonicalPath(path);
        const bool inside = !m_canonicalRoot.isEmpty()
                            && (target == m_canonicalRoot || target.startsWith(m_canonicalRoot + sep));
        if (!inside)
            m_problems.append({path, NameCheck::outsideLinkReason()});
    }
}

// Names that differ only in letter case are one name on the server's side of the registries.
// The enumeration sorts without regard to letter case, so such names stand side by side.
void ChangeSearch::findCaseTwins(const QString& d, const std::vector<DirEntry>& entries)
{
    const QChar sep = m_services.fs.separator();
    for (size_t i = 3; i < entries.size(); ++i) {
        const QString& previous = entries[i - 1].name;
        const QString& name = entries[i].name;
        if (previous.size() != name.size() || previous.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // In a run of three or more, the earlier ones are reported already.
        if (entries[i - 2].name.compare(previous, Qt::CaseInsensitive) != 0)
            m_problems.append({d + sep + previous, NameCheck::caseTwinReason()});
        m_problems.append({d + sep + name, NameCheck::caseTwinReason()});
        m_mayRepeat = true;
    }
}

void ChangeSearch::findNewEntries(const QString& localDirectory, const LocalSide& local, const Side& recorded)
{
    ChangeSet& m = m_changes;
    for (const FileLine& file : local.files) {
        if (!isRegistryLine(file.line) && !recorded.fileSet.matchesWithinAnHour(file, m_services.formats)) {
            m.filesToUpload.append(ChangeItem{localDirectory, file.name}.text());
            if (local.regularFiles.contains(file.name))
                m_seenFiles.insert(m.filesToUpload.last());
        }
    }
    for (const QString& name : std::as_const(local.folders)) {
        if (!recorded.folderSet.contains(name)) {
            m.foldersToCreate.append(ChangeItem{localDirectory, name}.text());
            if (local.subdirectories.contains(name))
                m_seenFolders.insert(m.foldersToCreate.last());
        }
    }
}

// A recorded name the user leaves out now is no longer the program's: it stays on the server.
void ChangeSearch::findRemovedEntries(const QString& serverDirectory, const IgnoreRules::Folder& leftOut,
                                      const LocalSide& local, const Side& recorded)
{
    ChangeSet& m = m_changes;
    for (const FileLine& file : recorded.files)
        if (!isRegistryLine(file.line) && !local.fileSet.matchesWithinAnHour(file, m_services.formats)
            && !leftOut.leavesOut(file.name, false))
            m.filesToDelete.append(ChangeItem{serverDirectory, file.name}.text());
    for (const QString& name : std::as_const(recorded.folders))
        if (!local.folderSet.contains(name) && !local.folderLinks.contains(name) && !leftOut.leavesOut(name, true))
            m.foldersToRemove.append(ChangeItem{serverDirectory, name}.text());
}

// A changed file is both new and removed; it stays only among the uploads, so that the upload
// replaces the server copy. Done once for all directories: the uploads only grow while the
// directories are compared, so the result is the same as after each directory.
void ChangeSearch::keepChangedFilesOutOfDeletions()
{
    QStringList& filesToDelete = m_changes.filesToDelete;
    if (filesToDelete.isEmpty())
        return;
    FoldedSet uploads;
    uploads.reserve(m_changes.filesToUpload.size());
    for (const QString& item : std::as_const(m_changes.filesToUpload))
        uploads.insert(item);
    const QString root = m_places.localRoot;
    const qsizetype strip = std::max<qsizetype>(m_places.serverDirectory.size() - 1, 0);
    const QChar sep = m_services.fs.separator();
    QStringList kept;
    for (const QString& item : std::as_const(filesToDelete)) {
        QString local = item.mid(strip);
        local.replace(QLatin1Char('/'), sep);
        if (!uploads.contains(root + local))
            kept.append(item);
    }
    filesToDelete = std::move(kept);
}

// Registries found unprotected are protected; any other stays as it is.
void ChangeSearch::end(const QStringList& directories)
{
    for (const QString& d : std::as_const(m_unprotectedRegistries)) {
        m_report.pump();
        Registry::setProtected(m_services.fs, d, true);
    }
    m_report.advance(static_cast<int>(directories.size()));
    m_report.endPhase();
}

// Everything inside a new folder is new as well; the folder list is worked as a queue.
void ChangeSearch::expandNewFolders()
{
    QStringList& foldersToCreate = m_changes.foldersToCreate;
    QStringList& filesToUpload = m_changes.filesToUpload;
    const QChar sep = m_services.fs.separator();
    for (qsizetype position = 0; position < foldersToCreate.size(); ++position) {
        const std::optional<ChangeItem> item = ChangeItem::parse(foldersToCreate[position]);
        if (!item)
            continue;
        const QString path = item->path();
        if (takesShortcuts && m_everythingNew.contains(path))
            continue;
        auto entries = m_services.fs.enumerate(path, EntryTimes::None);
        if (!entries)
            continue;
        m_structure.dropLeftOut(*entries, path);
        m_mayRepeat = true;
        for (size_t i = 2; i < entries->size(); ++i) {
            const DirEntry& e = (*entries)[i];
            if (e.isLink && e.isDirectory)
                continue;
            if (!isFileName(e.name)) {
                foldersToCreate.append(ChangeItem{path + sep, e.name}.text());
                if (e.isDirectory)
                    m_seenFolders.insert(foldersToCreate.last());
            }
        }
        for (size_t i = 2; i < entries->size(); ++i) {
            const DirEntry& e = (*entries)[i];
            if (e.isLink && e.isDirectory)
                continue;
            if (isFileName(e.name) && !e.name.contains(QLatin1String("zzz.rgs"))) {
                filesToUpload.append(ChangeItem{path + sep, e.name}.text());
                if (e.isRegularFile)
                    m_seenFiles.insert(filesToUpload.last());
            }
        }
    }
}

// The root's registry is a dummy (a re-sync): the whole server directory is emptied instead.
void ChangeSearch::clearWholeServerDirectory()
{
    m_changes.foldersToRemove = QStringList{ChangeItem{QString(), m_places.serverDirectory}.text()};
    m_changes.filesToDelete.clear();
    m_changes.caseRenames.clear();
    m_changes.clearsServerDirectory = true;
}

void ChangeSearch::removeRepeats()
{
    m_report.setProgressMax(static_cast<int>(m_changes.foldersToCreate.size() + m_changes.filesToUpload.size()));
    m_report.setPhase(QStringLiteral(" Suche doppelte Einträge "));
    auto step = [this] {
        m_report.advance();
        m_report.pump();
    };
    // Repeats come only from looking into a new folder a second time, or from names that differ
    // in letter case alone.
    if (m_mayRepeat || !takesShortcuts) {
        removeRepeatsFrom(m_changes.foldersToCreate, step);
        removeRepeatsFrom(m_changes.filesToUpload, step);
    }
    m_report.setPhase(QString());
    m_report.setProgress(0);
}

// The window's four lists show what was found.
void ChangeSearch::show()
{
    m_report.showLists(m_changes.foldersToCreate, m_changes.foldersToRemove, m_changes.filesToUpload,
                              m_changes.filesToDelete);
}

void ChangeSearch::report()
{
    m_report.setLocked(false);
    m_changes.refusedNames =
        NameCheck(m_places, m_services, m_report, m_questions, m_changes.foldersToCreate, m_changes.filesToUpload, m_seenFiles, m_seenFolders, m_problems).run();

    const auto& create = m_changes.foldersToCreate;
    const auto& upload = m_changes.filesToUpload;
    const auto& remove = m_changes.foldersToRemove;
    const auto& erase = m_changes.filesToDelete;
    if (m_changes.isEmpty()) {
        m_report.status(QStringLiteral("Keine Änderung festgestellt, Aktuallisierung ist nicht nötig."));
        m_report.setProgress(0);
        m_report.withdrawUpdate();
        return;
    }
    if (!m_changes.refusedNames.isEmpty())
        return;
    for (const CaseRename& rename : std::as_const(m_changes.caseRenames))
        m_report.memo(QStringLiteral("Nur in Groß-/Kleinschreibung geändert, wird umbenannt: %1%2 → %3")
                   .arg(rename.serverFolder, rename.from, rename.to));
    m_report.status(QStringLiteral("Die geänderten Daten wurden erfasst, bitte Aktuallisierung starten."));
    m_report.showCaptions(QStringLiteral(" Lokal   [%1 Ordner und %2 Datei/en wurde/n erfasst] ")
                              .arg(create.size())
                              .arg(upload.size()),
                          QStringLiteral(" FTP   [%1 Ordner und %2 Datei/en wurde/n erfasst] ")
                              .arg(remove.size())
                              .arg(erase.size()));
}
