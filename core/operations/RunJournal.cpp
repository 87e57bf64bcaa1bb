/*
 * Keeps a journal file of what a run has confirmed and replays it into the registries. begin()
 * writes the run's folders, the two confirm methods append entries under one mutex, and settle()
 * later applies these entries in file order and leaves only the folder entries. forget() and
 * dropConfirmations() thin the file out by rewriting it. The static functions take no lock, so
 * they must not overlap with a run that is appending to the same file.
 */
#include "RunJournal.h"

#include "DurableFile.h"
#include "Registry.h"
#include "TextFile.h"

#include <QSet>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace {

// For 'T' the fields are server and server folder, for 'S' directory and registry line, for 'D'
// directory and name.
struct Entry
{
    char kind = 0; // 'T', 'S' or 'D'
    QString first, second;
};

QByteArray encoded(const Entry& entry)
{
    // Percent-encoding leaves no blank or line break inside a field, so readEntries() can split on
    // both: "a b" is stored as "a%20b".
    return QByteArray(1, entry.kind) + ' ' + QUrl::toPercentEncoding(entry.first) + ' '
           + QUrl::toPercentEncoding(entry.second) + '\n';
}

QByteArray encoded(const std::vector<Entry>& entries)
{
    QByteArray bytes;
    for (const Entry& entry : entries)
        bytes += encoded(entry);
    return bytes;
}

// The entries of the journal; a line that a crash cut short, or that is not the program's, is
// passed over.
std::vector<Entry> readEntries(const FileSystem& fs, const QString& path)
{
    const std::optional<QByteArray> bytes = fs.readFile(path);
    std::vector<Entry> entries;
    if (!bytes)
        return entries;
    const QList<QByteArray> lines = bytes->split('\n');
    // The last piece follows the last line break: empty, or a line cut short.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(' ');
        if (fields.size() != 3 || fields[0].size() != 1 || !QByteArrayView("TSD").contains(fields[0][0]))
            continue;
        entries.push_back({fields[0][0], QUrl::fromPercentEncoding(fields[1]), QUrl::fromPercentEncoding(fields[2])});
    }
    return entries;
}

// Writes what is left of the journal, or removes it when nothing is.
Status keep(FileSystem& fs, const QString& path, const std::vector<Entry>& entries)
{
    if (entries.empty())
        return fs.isFile(path) ? fs.removeFile(path) : Status::success();
    return DurableFile::write(fs, path, encoded(entries));
}

QString folded(QStringView name)
{
    // Names that differ only in case count as one entry: "Index.HTM" and "index.htm" give the same
    // key.
    return name.toString().toCaseFolded();
}

// Takes the lines of `name` out of a registry's lines, "." and ".." aside.
bool forgetName(QStringList& lines, const QString& name)
{
    const QString key = folded(name);
    const qsizetype before = lines.size();
    for (qsizetype i = lines.size() - 1; i >= 2; --i)
        if (folded(Registry::namePart(lines[i])) == key)
            lines.removeAt(i);
    return lines.size() != before;
}

// What the registry of `directory` holds now to build on: a registry that is missing, damaged
// or a dummy records nothing, and gets the lines of "." and ".." as the folder has them.
std::optional<QStringList> registryToChange(const FileSystem& fs, const QString& directory, const TimeFormats& formats,
                                            int utcOffset)
{
    std::optional<Registry::Contents> contents = Registry::readChecked(fs, directory);
    if (contents && !contents->isDamaged && !(contents->lines.value(0) == Registry::dummyLine()))
        return std::move(contents->lines);
    const QStringList listing = Registry::DirectoryListing(fs, directory, formats, utcOffset);
    if (listing.size() < 2)
        return std::nullopt;
    // The files in the listing are dropped: taking them over would record entries that nobody
    // confirmed.
    return listing.mid(0, 2);
}

} // namespace

RunJournal::RunJournal(FileSystem& fs, const QString& localRoot, QString server, const SearchRecord& record)
    : m_fs(fs), m_localRoot(localRoot), m_server(std::move(server)), m_path(pathIn(localRoot, fs.separator())),
      m_record(record)
{
}

QString RunJournal::pathIn(const QString& localRoot, QChar separator)
{
    return localRoot + separator + fileName();
}

Status RunJournal::begin(const QStringList& serverFolders, const QList<std::pair<QString, QString>>& doubted)
{
    const std::lock_guard lock(m_mutex);
    std::vector<Entry> entries = readEntries(m_fs, m_path);
    // Only this server's folder entries go. Confirmations from earlier runs that no settle() has
    // taken up yet, and other servers' folders, are written back.
    std::erase_if(entries, [this](const Entry& e) { return e.kind == 'T' && e.first == m_server; });
    QSet<QString> seen;
    for (const QString& folder : serverFolders) {
        if (!seen.contains(folder)) {
            seen.insert(folder);
            entries.push_back({'T', m_server, folder});
        }
    }
    // Written ahead of the run's own confirmations, so a later 'S' for the same name wins in the
    // replay; without one, the registry forgets the name.
    for (const auto& [directory, name] : doubted)
        entries.push_back({'D', directory, name});
    m_flushed = std::chrono::steady_clock::now();
    return keep(m_fs, m_path, entries);
}

void RunJournal::confirmArrived(const QString& directory, const QString& name)
{
    // Covers the lookup as well as the append, because the lookup may refill the cached lines. The
    // helpers rely on this lock and must not take it again: std::mutex is not recursive.
    const std::lock_guard lock(m_mutex);
    const QString line = recordedLine(directory, name);
    // A name the search made no line for leaves no entry and is not counted.
    if (!line.isEmpty())
        append('S', directory, line);
}

void RunJournal::confirmGone(const QString& directory, const QString& name)
{
    const std::lock_guard lock(m_mutex);
    append('D', directory, name);
}

qsizetype RunJournal::confirmations() const
{
    const std::lock_guard lock(m_mutex);
    return m_confirmations;
}

// m_mutex held. A kill of the program keeps what was appended; a power loss what was flushed,
// which happens every half second while confirmations come and when the journal is settled.
void RunJournal::append(char kind, const QString& first, const QString& second)
{
    if (!m_fs.appendToFile(m_path, encoded(Entry{kind, first, second})))
        return;
    ++m_confirmations;
    const auto now = std::chrono::steady_clock::now();
    // The time is checked only when an entry comes in. After a flush at 0 ms, appends at 200 and
    // 400 ms stay unflushed, and one at 620 ms flushes all three.
    if (now - m_flushed >= std::chrono::milliseconds(500)) {
        static_cast<void>(m_fs.flushFile(m_path));
        m_flushed = now;
    }
}

// m_mutex held.
QString RunJournal::recordedLine(const QString& directory, const QString& name)
{
    // Reloads only when the directory changes or nothing is cached. The lookup below is by exact
    // name, unlike forgetName(), which ignores case.
    if (m_linesOf != directory || m_lines.isEmpty()) {
        m_linesOf = directory;
        m_lines.clear();
        const QStringList lines = TextFile::decode(m_record.registries.value(directory)).lines;
        for (qsizetype i = 2; i < lines.size(); ++i)
            m_lines.insert(Registry::namePart(lines[i]).toString(), lines[i]);
    }
    return m_lines.value(name);
}

RunJournal::Settled RunJournal::settle(FileSystem& fs, const QString& localRoot, const TimeFormats& formats,
                                       int utcOffset)
{
    const QString path = pathIn(localRoot, fs.separator());
    std::vector<Entry> entries = readEntries(fs, path);
    if (entries.empty()) {
        if (fs.isFile(path))
            static_cast<void>(fs.removeFile(path));
        return {};
    }
    // The changes of each directory in the order they came.
    QStringList directories;
    // The pointers lead into `entries`, which must not change until the replay is over.
    // `directories` keeps the order of first mention, which a QHash does not.
    QHash<QString, std::vector<const Entry*>> changes;
    Settled settled;
    for (const Entry& entry : entries) {
        if (entry.kind == 'T') {
            if (!settled.servers.contains(entry.first))
                settled.servers.append(entry.first);
            continue;
        }
        auto found = changes.find(entry.first);
        if (found == changes.end()) {
            directories.append(entry.first);
            found = changes.insert(entry.first, {});
        }
        found->push_back(&entry);
    }
    // Only registries inside the site are written, whatever the journal names.
    const QChar sep = fs.separator();
    const QString root = fs.canonicalPath(localRoot);
    for (const QString& directory : std::as_const(directories)) {
        const QString real = fs.canonicalPath(directory);
        // The separator matters: with root "/site", the path "/site-old" would otherwise pass as
        // being inside. Canonical paths keep links and ".." from leading out.
        if (root.isEmpty() || real.isEmpty() || (real != root && !real.startsWith(root + sep)) || !fs.isDirectory(directory))
            continue;
        std::optional<QStringList> lines = registryToChange(fs, directory, formats, utcOffset);
        if (!lines)
            continue;
        const QStringList before = *lines;
        // The last entry for a name decides: 'D' then 'S' leaves the line in, 'S' then 'D' leaves
        // it out.
        for (const Entry* change : changes.value(directory)) {
            if (change->kind == 'D') {
                forgetName(*lines, change->second);
            } else {
                // The old line goes first, so a name never gets a second one; the new line lands
                // at the end.
                forgetName(*lines, Registry::namePart(change->second).toString());
                lines->append(change->second);
            }
        }
        // Lines that come out the same, order included, cost no write and are not counted.
        if (*lines == before)
            continue;
        Registry::setProtected(fs, directory, false);
        const Status written = Registry::write(fs, directory, *lines);
        // Comes before the status is checked, so the protection is also put back after a failed
        // write.
        Registry::setProtected(fs, directory, true);
        if (!written) {
            settled.status = written;
            // Returns before the journal is touched, so the next settle() can replay everything.
            return settled;
        }
        ++settled.registries;
    }
    // Confirmations are dropped only after the loop has written the registries; dropped earlier, a
    // crash in between would lose them.
    std::erase_if(entries, [](const Entry& e) { return e.kind != 'T'; });
    settled.status = keep(fs, path, entries);
    return settled;
}

QStringList RunJournal::foldersToLookAt(const FileSystem& fs, const QString& localRoot, const QString& server)
{
    QStringList folders;
    for (const Entry& entry : readEntries(fs, pathIn(localRoot, fs.separator())))
        if (entry.kind == 'T' && entry.first == server && !folders.contains(entry.second))
            folders.append(entry.second);
    return folders;
}

Status RunJournal::dropConfirmations(FileSystem& fs, const QString& localRoot)
{
    const QString path = pathIn(localRoot, fs.separator());
    std::vector<Entry> entries = readEntries(fs, path);
    // Spares a rewrite of the file when it holds nothing but folder entries.
    if (std::none_of(entries.cbegin(), entries.cend(), [](const Entry& e) { return e.kind != 'T'; }))
        return Status::success();
    std::erase_if(entries, [](const Entry& e) { return e.kind != 'T'; });
    return keep(fs, path, entries);
}

Status RunJournal::forget(FileSystem& fs, const QString& localRoot, const QString& server)
{
    const QString path = pathIn(localRoot, fs.separator());
    std::vector<Entry> entries = readEntries(fs, path);
    // 'S' and 'D' entries name no server, so all of them go, which is why the registries must be
    // written before this call. From "T A x", "T B y" and an 'S' entry, forgetting A leaves "T B
    // y".
    std::erase_if(entries, [&server](const Entry& e) { return e.kind != 'T' || e.first == server; });
    return keep(fs, path, entries);
}
