#include "FolderComparison.h"

#include "Registry.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <vector>

namespace {

// Names are compared as the registries' readers compare them: letter case ignored, umlauts
// included. A text that folds to itself is not copied.
QString folded(const QString& text)
{
    return text.toCaseFolded();
}

bool holdsMarker(const QString& name)
{
    return name.contains(QLatin1Char('<'));
}

// Whether a file line of the folder and one of its registry, of the same name, record the same
// file: the file's moment is the one recorded, so its time now is the recorded one moved by
// exactly the change of the offset from UTC since the registry was written (nothing, mostly).
// An edit that lands an hour off is a change; so is the same local time after a change of
// offset. Lines without a time match only where their texts agree.
bool recordSameFile(const RecordedEntry& present, const RecordedEntry& recorded, qint64 offsetChange)
{
    if (present.time && recorded.time)
        return present.time->toSeconds() - recorded.time->toSeconds() == offsetChange;
    return !present.time && !recorded.time && present.unreadTime.compare(recorded.unreadTime, Qt::CaseInsensitive) == 0;
}

// Whether the registry records exactly the entries, in their order, apart from the lines the
// comparison passes over (registries' own), and folders by name: then every entry has its
// twin on the other side, and nothing is new, removed or renamed. A name holding a "<" leaves
// it to the comparison. The entries' times are made as the registry made them: with the offset
// from UTC in force when it was written.
bool recordsExactly(std::span<const RecordedEntry> recorded, std::span<const DirEntry> entries, int recordedOffset)
{
    const auto same = [recordedOffset](const RecordedEntry& r, const DirEntry& e) {
        if (r.name != e.name || holdsMarker(e.name))
            return false;
        return !r.isFile() || r.time == Registry::recordedTime(e.lastWriteUtc, recordedOffset);
    };
    const auto passedOver = [](const RecordedEntry& r) { return r.namesRegistry && r.isFile(); };
    // A name holding "zzz.rgs" is a file's and is passed over, unless it holds a marker.
    const auto isRegistryEntry = [](const DirEntry& e) {
        return e.name.contains(Registry::fileName()) && !holdsMarker(e.name);
    };
    // Pairs first: what is passed over on both sides pairs up, or is skipped, alike.
    size_t line = 0, entry = 0;
    for (;;) {
        const bool linesLeft = line < recorded.size();
        const bool entriesLeft = entry < entries.size();
        if (!linesLeft && !entriesLeft)
            return true;
        if (linesLeft && entriesLeft && same(recorded[line], entries[entry])) {
            ++line;
            ++entry;
        } else if (linesLeft && passedOver(recorded[line])) {
            ++line;
        } else if (entriesLeft && isRegistryEntry(entries[entry])) {
            ++entry;
        } else {
            return false;
        }
    }
}

// The folder's entries as a registry would record them now, one for each entry.
class Present
{
public:
    Present(std::span<const DirEntry> entries, const TimeFormats& formats, int utcOffset) : m_entries(entries)
    {
        m_recorded.reserve(entries.size());
        for (const DirEntry& entry : entries) {
            if (!holdsMarker(entry.name)) {
                m_recorded.push_back(recordedAs(entry, utcOffset));
                continue;
            }
            // Read back from its line as its registry would hold it.
            m_namesHoldMarkers = true;
            const LocalDateTime time = Registry::recordedTime(entry.lastWriteUtc, utcOffset);
            m_recorded.push_back(RecordedEntry::ofLine(Registry::makeLine(entry.name, formats, time), formats));
        }
        if (m_namesHoldMarkers)
            for (const DirEntry& entry : entries)
                m_byName.insert(entry.name, &entry);
    }

    const std::vector<RecordedEntry>& recorded() const { return m_recorded; }
    bool namesHoldMarkers() const { return m_namesHoldMarkers; }

    // Whether an entry of the very name that `recorded` (one of this folder's) records is a
    // regular file, or a directory: the line of a name holding the marker records another name.
    bool isSeen(const RecordedEntry& recorded, bool asFile) const
    {
        const DirEntry* entry = m_namesHoldMarkers ? m_byName.value(recorded.name)
                                                   : &m_entries[static_cast<size_t>(&recorded - m_recorded.data())];
        return entry && (asFile ? entry->isRegularFile : entry->isDirectory);
    }

private:
    static RecordedEntry recordedAs(const DirEntry& entry, int utcOffset)
    {
        RecordedEntry recorded;
        recorded.name = entry.name;
        if (recorded.isFile()) {
            recorded.time = Registry::recordedTime(entry.lastWriteUtc, utcOffset);
            recorded.namesRegistry = entry.name.contains(Registry::fileName());
        }
        return recorded;
    }

    std::span<const DirEntry> m_entries;
    std::vector<RecordedEntry> m_recorded;
    bool m_namesHoldMarkers = false;
    QHash<QString, const DirEntry*> m_byName;
};

// The entries of one side, the folder's or the registry's, as files and folders; looked up by
// name once the other side needs them. It points into the side's entries, which stay as they
// are while it is used.
class Side
{
public:
    enum class Of { Folder, Registry };

    Side(std::span<const RecordedEntry> entries, Of of, qint64 offsetChange, FolderComparison::Matching matching)
        : m_byName(matching == FolderComparison::Matching::ByName), m_isRegistry(of == Of::Registry),
          m_offsetChange(offsetChange)
    {
        for (const RecordedEntry& entry : entries)
            (entry.isFile() ? m_files : m_folders).push_back(&entry);
    }

    const std::vector<const RecordedEntry*>& files() const { return m_files; }
    const std::vector<const RecordedEntry*>& folders() const { return m_folders; }
    bool isEmpty() const { return m_files.empty() && m_folders.empty(); }

    void index()
    {
        if (!m_byName)
            return;
        m_filesByName.reserve(static_cast<qsizetype>(m_files.size()));
        for (const RecordedEntry* file : m_files)
            m_filesByName[folded(file->name)].append(file);
        m_folderNames.reserve(static_cast<qsizetype>(m_folders.size()));
        for (const RecordedEntry* folder : m_folders)
            m_folderNames.insert(folded(folder->name));
    }

    bool holdsFile(const RecordedEntry& file) const
    {
        if (m_files.empty())
            return false;
        const auto sameFile = [&file, this](const RecordedEntry* other) {
            return m_isRegistry ? recordSameFile(file, *other, m_offsetChange)
                                : recordSameFile(*other, file, m_offsetChange);
        };
        if (!m_byName) {
            const QString name = folded(file.name);
            return std::any_of(m_files.cbegin(), m_files.cend(), [&](const RecordedEntry* other) {
                return folded(other->name) == name && sameFile(other);
            });
        }
        const auto found = m_filesByName.constFind(folded(file.name));
        return found != m_filesByName.cend() && std::any_of(found->cbegin(), found->cend(), sameFile);
    }

    bool holdsFolder(const QString& name) const
    {
        if (m_folders.empty())
            return false;
        const QString key = folded(name);
        if (m_byName)
            return m_folderNames.contains(key);
        return std::any_of(m_folders.cbegin(), m_folders.cend(),
                           [&key](const RecordedEntry* other) { return folded(other->name) == key; });
    }

private:
    bool m_byName;
    bool m_isRegistry;
    qint64 m_offsetChange;
    std::vector<const RecordedEntry*> m_files, m_folders;
    QHash<QString, QVarLengthArray<const RecordedEntry*, 1>> m_filesByName;
    QSet<QString> m_folderNames;
};

void findNewEntries(FolderComparison& found, const Present& present, const Side& recorded)
{
    for (const RecordedEntry& entry : present.recorded()) {
        if (!entry.isFile()) {
            if (!recorded.holdsFolder(entry.name))
                found.newFolders.append({entry.name, present.isSeen(entry, false)});
        } else if (!entry.namesRegistry && !recorded.holdsFile(entry)) {
            found.newFiles.append({entry.name, present.isSeen(entry, true)});
        }
    }
}

// A recorded name the user leaves out now is no longer the program's: it stays on the server.
void findRemovedEntries(FolderComparison& found, const Side& recorded, const Side& present,
                        const QStringList& folderLinks, const IgnoreRules::Folder& leftOut)
{
    for (const RecordedEntry* file : recorded.files())
        if (!file->namesRegistry && !present.holdsFile(*file) && !leftOut.leavesOut(file->name, false))
            found.removedFiles.append(file->name);
    QSet<QString> links;
    for (const QString& name : folderLinks)
        links.insert(folded(name));
    for (const RecordedEntry* folder : recorded.folders())
        if (!present.holdsFolder(folder->name) && (links.isEmpty() || !links.contains(folded(folder->name)))
            && !leftOut.leavesOut(folder->name, true))
            found.removedFolders.append(folder->name);
}

// A name the registry recorded in other letter case is on the server in that spelling; the
// comparison, which ignores letter case, takes both for the same entry. Where the recorded
// spelling is still there too (names that differ in letter case only, which the name check
// reports), nothing was renamed.
void findCaseRenames(FolderComparison& found, const Present& present, const Side& recorded)
{
    if (recorded.isEmpty())
        return;
    QSet<QString> presentNames;
    for (const RecordedEntry& entry : present.recorded())
        presentNames.insert(entry.name);
    // Where a name was recorded twice, the folder's line, else the last, stands for it.
    QHash<QString, QString> recordedNames; // folded: as recorded
    for (const auto* side : {&recorded.files(), &recorded.folders()})
        for (const RecordedEntry* entry : *side)
            recordedNames.insert(folded(entry->name), entry->name);
    for (const bool files : {true, false}) {
        for (const RecordedEntry& entry : present.recorded()) {
            if (entry.isFile() != files || !present.isSeen(entry, files))
                continue;
            const auto name = recordedNames.constFind(folded(entry.name));
            if (name != recordedNames.cend() && *name != entry.name && !presentNames.contains(*name))
                found.caseRenames.append({*name, entry.name, !files});
        }
    }
}

} // namespace

FolderComparison FolderComparison::compare(const RecordedRegistry* registry, std::span<const DirEntry> entries,
                                           const QStringList& folderLinks, const IgnoreRules::Folder& leftOut,
                                           const TimeFormats& formats, UtcOffsets offsets, Matching matching)
{
    const int utcOffset = offsets.now;
    FolderComparison found;
    const std::span<const RecordedEntry> recordedEntries =
        registry ? std::span<const RecordedEntry>(registry->entries) : std::span<const RecordedEntry>();
    found.recordsNothing = recordedEntries.empty();
    // Mostly nothing changed in a folder: its registry records what it holds, line for line.
    if (matching == Matching::ByName && registry && recordsExactly(recordedEntries, entries, offsets.whenRecorded))
        return found;

    const Present present(entries, formats, utcOffset);
    found.namesHoldMarkers = present.namesHoldMarkers();
    const qint64 offsetChange = offsets.now - offsets.whenRecorded;
    Side recorded(recordedEntries, Side::Of::Registry, offsetChange, matching);
    Side now(present.recorded(), Side::Of::Folder, offsetChange, matching);
    // With nothing recorded, every entry is new and neither side needs looking up.
    if (!recorded.isEmpty()) {
        recorded.index();
        now.index();
    }
    findNewEntries(found, present, recorded);
    // Without a registry nothing of the folder is known to be on the server.
    if (registry) {
        findRemovedEntries(found, recorded, now, folderLinks, leftOut);
        if (!registry->isDummy)
            findCaseRenames(found, present, recorded);
    }
    return found;
}
