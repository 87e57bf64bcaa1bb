#include "ChangeSearch.h"

#include "ChangeItem.h"
#include "FolderComparison.h"
#include "NameCheck.h"
#include "RecordedEntry.h"
#include "RecordingMarks.h"
#include "Registry.h"
#include "RunJournal.h"
#include "TextFile.h"

#include <functional>
#include <span>

namespace {

bool isFileName(QStringView name)
{
    return name.contains(QLatin1Char('.'));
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

// Removes repeats, letter case ignored; the first occurrence keeps its place.
void removeRepeatsFrom(QList<ChangeItem>& list, const std::function<void()>& step)
{
    QSet<QString> seen;
    seen.reserve(list.size());
    QList<ChangeItem> kept;
    kept.reserve(list.size());
    for (const ChangeItem& item : std::as_const(list)) {
        step();
        const qsizetype before = seen.size();
        // A text that folds to itself is not copied.
        seen.insert(item.text().toCaseFolded());
        if (seen.size() != before)
            kept.append(item);
    }
    list = std::move(kept);
}

} // namespace

ChangeSearch::ChangeSearch(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions)
    : m_places(places), m_services(services), m_report(report), m_questions(questions)
{
}

SearchOutcome ChangeSearch::run(StructureListing::RegistryCheck check)
{
    // What the server confirmed to a run that did not end as planned goes into the registries
    // first: they are compared as they are after it.
    const RunJournal::Settled settled =
        RunJournal::settle(m_services.fs, m_places.localRoot, m_services.formats, m_services.utcOffset());
    if (!settled.status)
        m_report.memo(QStringLiteral("Die Bestätigungen des letzten Laufs konnten nicht in die Reg-Dateien "
                                     "übernommen werden (%1).")
                          .arg(settled.status.error));
    // Confirmations that may have come from another project's run (its journal names no
    // unfinished run to this project's server) are no longer this project's registries.
    if (settled.registries > 0 && !settled.servers.contains(RunJournal::serverOf(m_places)))
        RecordingMarks(m_services).disown(m_places);
    StructureListing::Result listing = StructureListing(m_places, m_services, m_report, m_questions).run(check, StructureListing::Entries::Keep);
    m_structure = std::move(listing.structure);
    const QStringList folders = m_structure.folders;
    const bool searched = checkLocalDirectory(listing) && search();
    m_structure = {};
    if (!searched)
        return {std::nullopt, listing.hintChoice, {}, {}};
    return {m_changes, RegistryHintChoice::Cancel, m_recordedForOther, folders};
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
    m_changes.foldersToLookAt =
        RunJournal::foldersToLookAt(m_services.fs, m_places.localRoot, RunJournal::serverOf(m_places));
    m_everythingNew.clear();
    m_unprotectedRegistries.clear();
    m_mayRepeat = false;
    m_canonicalRoot = m_services.fs.canonicalPath(m_places.localRoot);
    m_recordedForOther = RecordingMarks(m_services).recordedForOther(m_places);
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
    std::optional<RecordedRegistry> recorded;
    if (registry)
        recorded = RecordedRegistry::read(std::move(*registry), m_services.formats);
    // A dummy (left by an earlier version's re-sync) records nothing: everything of its folder
    // is new and nothing removed. It never empties the server directory: what the server holds
    // besides the site stays until "Server prüfen" or a re-sync shows it.
    const bool isDummy = recorded && recorded->isDummy;
    const IgnoreRules::Folder leftOut =
        recorded ? m_changes.leftOut.inside(m_structure.relativeFolder(d)) : IgnoreRules::Folder();
    // The comparison reads no "." and "..".
    const std::span<const DirEntry> entries = std::span<const DirEntry>(contents->entries).subspan(2);
    const FolderComparison found = FolderComparison::compare(
        recorded ? &*recorded : nullptr, entries, contents->folderLinks, leftOut, m_services.formats,
        {m_utcOffset, recorded ? offsetWhenRecorded(contents->entries) : m_utcOffset},
        takesShortcuts ? FolderComparison::Matching::ByName : FolderComparison::Matching::EveryPair);
    // With nothing recorded, every entry is new: the new folder needs no second look, unless its
    // lines name other things than its entries.
    if (found.namesHoldMarkers)
        m_mayRepeat = true;
    if (found.recordsNothing && !found.namesHoldMarkers)
        m_everythingNew.insert(d);
    addChanges(d, recorded.has_value(), found);
    // A directory whose registry still says what it holds keeps that registry; but where other
    // projects share the local directory, every recording rewrites the root's, whose time then
    // tells which project's recording was last.
    if (!found.findsNothing() || !recorded || isDummy || (isRoot && !m_places.sharingProjects.isEmpty()))
        remember(d, Registry::linesOf(contents->entries, m_services.formats, m_utcOffset));
    m_report.advance();
}

// The registry's times were written with the offset from UTC in force when the registry was
// written: its file's last write tells when. Without that time, the offset now.
int ChangeSearch::offsetWhenRecorded(const std::vector<DirEntry>& entries) const
{
    for (const DirEntry& entry : entries)
        if (entry.name == Registry::fileName() && entry.isRegularFile && entry.lastWriteUtc != 0)
            return m_services.utcOffsetAt(entry.lastWriteUtc);
    return m_utcOffset;
}

void ChangeSearch::addChanges(const QString& d, bool hasRegistry, const FolderComparison& found)
{
    ChangeSet& m = m_changes;
    const QString localDirectory = d + m_services.fs.separator();
    for (const FolderComparison::NewEntry& file : found.newFiles) {
        m.filesToUpload.append(ChangeItem{localDirectory, file.name, file.isSeen});
    }
    for (const FolderComparison::NewEntry& folder : found.newFolders) {
        m.foldersToCreate.append(ChangeItem{localDirectory, folder.name, folder.isSeen});
    }
    if (!hasRegistry)
        return;
    const QString serverDirectory = m_places.serverPathOf(d) + QLatin1Char('/');
    for (const QString& name : found.removedFiles)
        m.filesToDelete.append(ChangeItem{serverDirectory, name});
    for (const QString& name : found.removedFolders)
        m.foldersToRemove.append(ChangeItem{serverDirectory, name});
    for (const FolderComparison::CaseRename& rename : found.caseRenames)
        m.caseRenames.append({serverDirectory, rename.from, rename.to, rename.isFolder});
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

// A changed file is both new and removed; it stays only among the uploads, so that the upload
// replaces the server copy. Done once for all directories: the uploads only grow while the
// directories are compared, so the result is the same as after each directory.
void ChangeSearch::keepChangedFilesOutOfDeletions()
{
    QList<ChangeItem>& filesToDelete = m_changes.filesToDelete;
    if (filesToDelete.isEmpty())
        return;
    FoldedSet uploads;
    uploads.reserve(m_changes.filesToUpload.size());
    for (const ChangeItem& item : std::as_const(m_changes.filesToUpload))
        uploads.insert(item.path());
    QList<ChangeItem> kept;
    for (const ChangeItem& item : std::as_const(filesToDelete)) {
        if (!uploads.contains(m_places.localPathOf(item.path())))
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
    QList<ChangeItem>& foldersToCreate = m_changes.foldersToCreate;
    QList<ChangeItem>& filesToUpload = m_changes.filesToUpload;
    const QChar sep = m_services.fs.separator();
    for (qsizetype position = 0; position < foldersToCreate.size(); ++position) {
        const QString path = foldersToCreate[position].path();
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
                foldersToCreate.append(ChangeItem(QString(path + sep), e.name, e.isDirectory));
            }
        }
        for (size_t i = 2; i < entries->size(); ++i) {
            const DirEntry& e = (*entries)[i];
            if (e.isLink && e.isDirectory)
                continue;
            if (isFileName(e.name) && !e.name.contains(QLatin1String("zzz.rgs"))) {
                filesToUpload.append(ChangeItem(QString(path + sep), e.name, e.isRegularFile));
            }
        }
    }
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
    m_report.showLists(ChangeItem::texts(m_changes.foldersToCreate), ChangeItem::texts(m_changes.foldersToRemove),
                       ChangeItem::texts(m_changes.filesToUpload), ChangeItem::texts(m_changes.filesToDelete));
}

void ChangeSearch::report()
{
    m_report.setLocked(false);
    if (m_recordedForOther)
        m_report.memo(QStringLiteral("Die Reg-Dateien wurden zuletzt für das Projekt %1 geschrieben: bitte den Server prüfen.")
                          .arg(*m_recordedForOther));
    m_changes.refusedNames =
        NameCheck(m_places, m_services, m_report, m_questions, m_changes.foldersToCreate, m_changes.filesToUpload, m_problems).run();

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
    if (!m_changes.foldersToLookAt.isEmpty())
        m_report.memo(QStringLiteral("Der letzte Lauf endete nicht wie geplant: %1 vor dem Senden auf dem Server "
                                     "geprüft.")
                          .arg(counted(static_cast<int>(m_changes.foldersToLookAt.size()), "Ordner wird", "Ordner werden")));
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
