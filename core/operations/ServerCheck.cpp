#include "ServerCheck.h"

#include "ChangeSearch.h"
#include "FileSystem.h"
#include "FtpSession.h"
#include "NameCheck.h"
#include "RecordedEntry.h"
#include "Registry.h"
#include "ServerWalk.h"
#include "Structure.h"
#include "TextFile.h"
#include "WholeUpload.h"

#include <QHash>

#include <algorithm>

namespace {

// The memo names the first few of a kind; the lists show them all.
constexpr qsizetype kNamesShown = 3;
// The question of the re-sync names a few more.
constexpr qsizetype kNamesAsked = 5;

QString kindLine(const QString& kind, const QStringList& paths)
{
    QString line = kind + QStringLiteral(": ") + QString::number(paths.size());
    if (paths.isEmpty())
        return line;
    line += QStringLiteral(" (") + paths.mid(0, kNamesShown).join(QStringLiteral(", "));
    return line + (paths.size() > kNamesShown ? QStringLiteral(", …)") : QStringLiteral(")"));
}

QString parentOf(const QString& path)
{
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? QString() : path.left(cut);
}

QString nameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

qsizetype depthOf(const ChangeItem& item, QChar separator)
{
    return item.directory().count(separator);
}

} // namespace

ServerCheck::ServerCheck(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions,
                         CancelToken& cancel)
    : m_places(places), m_services(services), m_report(report), m_questions(questions), m_cancel(cancel)
{
}

ServerCheck::Outcome ServerCheck::run(Purpose purpose)
{
    const bool resync = purpose == Purpose::Resync;
    // The re-sync may come from the hint window of a missing registry: it does not ask again.
    SearchOutcome searched = ChangeSearch(m_places, m_services, m_report, m_questions)
                                 .run(resync ? StructureListing::RegistryCheck::Off : StructureListing::RegistryCheck::On);
    if (!searched.changes) {
        Outcome outcome;
        outcome.registryHint = searched.registryHint;
        return outcome;
    }
    m_changes = std::move(*searched.changes);
    // The naming hint window said what stands in the way: such a set is never sent.
    if (!m_changes.refusedNames.isEmpty())
        return {Outcome::Kind::Checked, m_changes, RegistryHintChoice::Cancel, false, QString()};

    ServerWalk walk(m_places, m_services, m_report, m_questions, m_cancel);
    if (std::optional<Outcome> ended = listServer(walk))
        return *ended;
    const QList<ComparedEntry> server = serverEntries(walk);
    const QList<ComparedEntry> site = siteEntries(searched.folders, !walk.listedTimes().isEmpty());
    QSet<QString> onServer;
    onServer.reserve(server.size());
    for (const ComparedEntry& entry : server)
        onServer.insert(entry.path);
    const ServerComparison found = ServerComparison::compare(site, server);
    const std::optional<QStringList> kept = resync                             ? extrasToKeep(found)
                                            : purpose == Purpose::BeforePublish ? found.extraFolders + found.extraFiles
                                                                                : QStringList();
    if (!kept)
        return ended(Outcome::Kind::Stopped, QStringLiteral("Abgleich beendet, auf dem Server wurde nichts verändert."));

    const qsizetype foldersBefore = m_changes.foldersToCreate.size(), filesBefore = m_changes.filesToUpload.size();
    if (resync)
        addSiteFilesForResync(site);
    addDifferences(found, *kept);
    dropRemovalsOfWhatIsGone(onServer);
    checkNewNames(foldersBefore, filesBefore);
    recordFolders(searched.folders, resync);
    m_changes.removesLast = resync;
    // The server was found to lack what the registries may record: until the run confirms
    // what it sends, nothing of it counts as there.
    m_changes.doubtsTheRecord = true;
    report(found, onServer, purpose);
    if (!kept->isEmpty())
        m_report.memo(kindLine(QStringLiteral("Bleibt auf dem Server"), *kept));
    return {Outcome::Kind::Checked, m_changes, RegistryHintChoice::Cancel, false, m_closingLine};
}

std::optional<ServerCheck::Outcome> ServerCheck::listServer(ServerWalk& walk)
{
    m_report.setLocked(true);
    FtpSession session(m_places, m_services, m_report, m_questions, m_cancel);
    const FtpSession::Connection connection = session.ConnectAndVerify(FtpSession::Wording::UpdateRun);
    if (!connection) {
        Outcome outcome;
        outcome.kind = Outcome::Kind::NotConnected;
        outcome.settingsWanted = connection.settingsWanted;
        return outcome;
    }
    m_report.allowCancel(true);
    // A cancel heard before the check could be cancelled was for an earlier one.
    m_cancel.reset();
    walk.open(connection.loginMs);
    const FtpSession::Walk read =
        walk.read(QStringLiteral("Serververzeichnis wird ausgelesen, bitte warten..."), &m_changes.leftOut, true);
    walk.close();
    m_report.allowCancel(false);
    session.closeConnection();
    m_report.setLocked(false);
    if (m_cancel.isRequested()) {
        m_report.reportCancelled();
        return ended(Outcome::Kind::Cancelled, QString());
    }
    // A folder that could not be read would look empty: its pages missing, its files too much.
    if (read.result != FtpSession::WalkResult::Complete)
        return ended(Outcome::Kind::ListingFailed, QStringLiteral("Das Serververzeichnis konnte nicht vollständig "
                                                                  "gelesen werden, es wurde nichts verglichen."));
    return std::nullopt;
}

ServerCheck::Outcome ServerCheck::ended(Outcome::Kind kind, const QString& status)
{
    if (!status.isEmpty())
        m_report.status(status);
    m_report.clearLists();
    m_report.withdrawUpdate();
    Outcome outcome;
    outcome.kind = kind;
    return outcome;
}

// The re-sync's: what of the server's extras the user keeps; nothing when the re-sync is to stop.
std::optional<QStringList> ServerCheck::extrasToKeep(const ServerComparison& found)
{
    const QStringList foreign = neverHeld(found.extraFolders + found.extraFiles);
    if (foreign.isEmpty())
        return QStringList();
    const auto isFolder = [&](const QString& path) { return found.extraFolders.contains(path); };
    const std::optional<bool> deleting = askToDelete(foreign, std::count_if(foreign.cbegin(), foreign.cend(), isFolder));
    if (!deleting)
        return std::nullopt;
    return *deleting ? QStringList() : foreign;
}

// Every file and folder of the site as the search sees it: links to folders, the registries
// and what the user leaves out aside.
QList<ComparedEntry> ServerCheck::siteEntries(const QStringList& folders, bool withTimes) const
{
    const FileSystem& fs = m_services.fs;
    const QChar sep = fs.separator();
    Structure structure{m_places.localRoot, sep, {}, m_changes.leftOut, {}};
    QList<ComparedEntry> site;
    for (const QString& folder : folders) {
        m_report.pump();
        std::optional<std::vector<DirEntry>> found =
            fs.enumerate(folder, withTimes ? EntryTimes::AllButSelfAndParent : EntryTimes::None);
        if (!found || found->size() < 2)
            continue;
        // What the folder's registry records was recorded when it was written; a folder without
        // one recorded nothing (its files are new to the search).
        qint64 recorded = -1;
        for (const DirEntry& entry : *found) {
            if (withTimes && entry.name == Registry::fileName() && entry.isRegularFile)
                recorded = entry.lastWriteUtc;
        }
        structure.dropLeftOut(*found, folder);
        const std::vector<DirEntry> entries = Registry::withoutFolderLinks(std::move(*found));
        const QString relative = structure.relativeFolder(folder);
        for (std::size_t i = 2; i < entries.size(); ++i) {
            const DirEntry& entry = entries[i];
            // As the search, a file whose name holds the registry's is the program's (the
            // journal, a staged registry): no page, never sent.
            if ((entry.isRegularFile && entry.name.contains(Registry::fileName()))
                || (!entry.isDirectory && !entry.isRegularFile))
                continue;
            site.append({relative + entry.name, entry.isDirectory,
                         entry.isDirectory ? qint64(-1) : fs.fileSize(folder + sep + entry.name), recorded});
        }
    }
    return site;
}

// The server's entries below the server directory, named as they will be once the case-only
// renames the search found are made.
QList<ComparedEntry> ServerCheck::serverEntries(const ServerWalk& walk) const
{
    const QString& directory = m_places.serverDirectory;
    QList<QPair<QString, QString>> renamed; // old path, new path, below the server directory
    for (const CaseRename& rename : std::as_const(m_changes.caseRenames)) {
        const QString folder = rename.serverFolder.mid(directory.size());
        renamed.append({folder + rename.from, folder + rename.to});
    }
    const auto named = [&](const ChangeItem& item) {
        QString path = item.path().mid(directory.size());
        for (const auto& [from, to] : std::as_const(renamed)) {
            if (path == from || path.startsWith(from + QLatin1Char('/')))
                path = to + path.mid(from.size());
        }
        return path;
    };
    QList<ComparedEntry> server;
    // The first folder is the server directory itself.
    for (qsizetype i = 1; i < walk.folders().size(); ++i)
        server.append({named(walk.folders()[i]), true, -1, -1});
    for (const ChangeItem& file : walk.files())
        server.append({named(file), false, walk.listedSizes().value(file.path(), -1), walk.listedTimes().value(file.path(), -1)});
    return server;
}

QStringList ServerCheck::neverHeld(const QStringList& extras) const
{
    QHash<QString, QSet<QString>> recordedIn; // by local folder: the names its registry records
    QStringList foreign;
    for (const QString& path : extras) {
        const QString name = nameOf(path);
        if (WholeUpload::isLeftover(name))
            continue;
        const QString folder = localFolderOf(path);
        auto names = recordedIn.find(folder);
        if (names == recordedIn.end()) {
            names = recordedIn.insert(folder, {});
            // A damaged registry, a dummy and none at all record nothing.
            const std::optional<Registry::Contents> registry = Registry::readChecked(m_services.fs, folder);
            if (registry && !registry->isDamaged) {
                for (const RecordedEntry& entry : RecordedRegistry::read(registry->lines, m_services.formats).entries)
                    names->insert(entry.name.toCaseFolded());
            }
        }
        if (!names->contains(name.toCaseFolded()))
            foreign.append(path);
    }
    return foreign;
}

std::optional<bool> ServerCheck::askToDelete(const QStringList& extras, qsizetype folders)
{
    QStringList shown = extras.mid(0, kNamesAsked);
    if (extras.size() > kNamesAsked)
        shown.append(QStringLiteral("…"));
    const Message::Button answer = m_questions.ask(
        QStringLiteral("Fremde Daten auf dem Server"),
        QStringLiteral("Im Serververzeichnis %1 liegen %2 und %3, die nie zur Homepage gehörten:\n%4\n\n"
                       "Sollen sie nach dem Hochladen gelöscht werden? \"Nein\" lässt sie auf dem Server, "
                       "\"Abbrechen\" beendet den Abgleich, ohne etwas zu verändern.")
            .arg(m_places.serverDirectory, counted(extras.size() - folders, "Datei", "Dateien"),
                 counted(folders, "Ordner", "Ordner"), shown.join(QLatin1Char('\n'))),
        Message::Icon::Question, Message::Yes | Message::No | Message::Cancel, Message::No);
    if (answer == Message::Yes)
        return true;
    if (answer == Message::No)
        return false;
    return std::nullopt;
}

void ServerCheck::addDifferences(const ServerComparison& found, const QStringList& kept)
{
    const QChar sep = m_services.fs.separator();
    const auto add = [](QList<ChangeItem>& list, QSet<QString>& have, const ChangeItem& item) {
        if (!have.contains(item.path())) {
            have.insert(item.path());
            list.append(item);
        }
    };
    const auto pathsOf = [](const QList<ChangeItem>& items) {
        QSet<QString> paths;
        for (const ChangeItem& item : items)
            paths.insert(item.path());
        return paths;
    };
    QSet<QString> folders = pathsOf(m_changes.foldersToCreate), files = pathsOf(m_changes.filesToUpload);
    for (const QString& path : found.missingFolders) {
        add(m_changes.foldersToCreate, folders, localItem(path));
        m_differing.insert(localFolderOf(path));
        m_differing.insert(localFolderOf(path + QLatin1Char('/')));
    }
    for (const QStringList* paths : {&found.missingFiles, &found.sizeDiffers, &found.changedOnServer}) {
        for (const QString& path : *paths) {
            add(m_changes.filesToUpload, files, localItem(path));
            m_differing.insert(localFolderOf(path));
        }
    }
    QSet<QString> removed = pathsOf(m_changes.foldersToRemove), deleted = pathsOf(m_changes.filesToDelete);
    for (const QString& path : found.extraFolders) {
        if (kept.contains(path))
            continue;
        add(m_changes.foldersToRemove, removed, serverItem(path));
        m_differing.insert(localFolderOf(path));
    }
    for (const QString& path : found.extraFiles) {
        if (kept.contains(path))
            continue;
        add(m_changes.filesToDelete, deleted, serverItem(path));
        m_differing.insert(localFolderOf(path));
    }
    // A folder is made after the one that holds it.
    std::stable_sort(m_changes.foldersToCreate.begin(), m_changes.foldersToCreate.end(),
                     [sep](const ChangeItem& a, const ChangeItem& b) { return depthOf(a, sep) < depthOf(b, sep); });
}

// The re-sync sends the whole site again, each file whole under its name.
void ServerCheck::addSiteFilesForResync(const QList<ComparedEntry>& site)
{
    QSet<QString> have;
    for (const ChangeItem& item : std::as_const(m_changes.filesToUpload))
        have.insert(item.path());
    for (const ComparedEntry& entry : site) {
        if (entry.isFolder)
            continue;
        const ChangeItem item = localItem(entry.path);
        if (!have.contains(item.path()))
            m_changes.filesToUpload.append(item);
    }
}

// What the search would delete or remove and the server holds no more needs no command: the
// listing of the whole server is proof enough.
void ServerCheck::dropRemovalsOfWhatIsGone(const QSet<QString>& onServer)
{
    for (QList<ChangeItem>* items : {&m_changes.filesToDelete, &m_changes.foldersToRemove}) {
        QList<ChangeItem> there;
        for (const ChangeItem& item : std::as_const(*items)) {
            if (onServer.contains(relativeOf(item, false)))
                there.append(item);
        }
        *items = std::move(there);
    }
}

// The names the search did not see as new go through the name check as new ones do.
void ServerCheck::checkNewNames(qsizetype foldersBefore, qsizetype filesBefore)
{
    const QList<ChangeItem> folders = m_changes.foldersToCreate.mid(foldersBefore);
    const QList<ChangeItem> files = m_changes.filesToUpload.mid(filesBefore);
    if (folders.isEmpty() && files.isEmpty())
        return;
    const QList<NameProblem> none;
    m_changes.refusedNames += NameCheck(m_places, m_services, m_report, m_questions, folders, files, none).run();
}

// The registries of the folders where a difference showed (the re-sync's: of every folder)
// record after the repair what the folder holds now, as the search records them.
void ServerCheck::recordFolders(const QStringList& structure, bool everyFolder)
{
    SearchRecord& record = m_changes.record;
    const QSet<QString> searched(record.directories.cbegin(), record.directories.cend());
    const int utcOffset = m_services.utcOffset();
    Structure leftOut{m_places.localRoot, m_services.fs.separator(), {}, m_changes.leftOut, {}};
    QStringList directories;
    for (const QString& folder : structure) {
        if (searched.contains(folder)) {
            directories.append(folder);
            continue;
        }
        if (!everyFolder && !m_differing.contains(folder))
            continue;
        std::optional<std::vector<DirEntry>> found = m_services.fs.enumerate(folder, EntryTimes::All);
        if (!found || found->size() < 2)
            continue;
        leftOut.dropLeftOut(*found, folder);
        const QStringList lines =
            Registry::linesOf(Registry::withoutFolderLinks(std::move(*found)), m_services.formats, utcOffset);
        directories.append(folder);
        record.registries.insert(folder, TextFile::encode(lines));
    }
    record.directories = std::move(directories);
}

void ServerCheck::report(const ServerComparison& found, const QSet<QString>& onServer, Purpose purpose)
{
    if (!found.missingFolders.isEmpty() || !found.missingFiles.isEmpty())
        m_report.memo(kindLine(QStringLiteral("Fehlt auf dem Server"), found.missingFolders + found.missingFiles));
    if (!found.sizeDiffers.isEmpty())
        m_report.memo(kindLine(QStringLiteral("Größe anders"), found.sizeDiffers));
    if (!found.changedOnServer.isEmpty())
        m_report.memo(kindLine(QStringLiteral("Auf dem Server geändert"), found.changedOnServer));
    if (!found.extraFolders.isEmpty() || !found.extraFiles.isEmpty())
        m_report.memo(kindLine(QStringLiteral("Zu viel auf dem Server"), found.extraFolders + found.extraFiles));
    const ChangeSet& c = m_changes;
    m_report.showLists(ChangeItem::texts(c.foldersToCreate), ChangeItem::texts(c.foldersToRemove),
                       ChangeItem::texts(c.filesToUpload), ChangeItem::texts(c.filesToDelete));
    m_report.showCaptions(QStringLiteral(" Lokal   [%1 Ordner und %2 Datei/en wurde/n erfasst] ")
                              .arg(c.foldersToCreate.size())
                              .arg(c.filesToUpload.size()),
                          QStringLiteral(" FTP   [%1 Ordner und %2 Datei/en wurde/n erfasst] ")
                              .arg(c.foldersToRemove.size())
                              .arg(c.filesToDelete.size()));
    if (purpose == Purpose::Resync)
        return;
    qsizetype missing = 0, changed = c.caseRenames.size();
    for (const QList<ChangeItem>* items : {&c.foldersToCreate, &c.filesToUpload}) {
        for (const ChangeItem& item : *items)
            ++(onServer.contains(relativeOf(item, true)) ? changed : missing);
    }
    const qsizetype extra = c.foldersToRemove.size() + c.filesToDelete.size();
    m_closingLine = missing + changed + extra == 0
                        ? QStringLiteral("Server geprüft: alles auf dem Stand")
                        : QStringLiteral("Server geprüft: %1 %2, %3 geändert, %4 zu viel")
                              .arg(missing)
                              .arg(missing == 1 ? QStringLiteral("fehlt") : QStringLiteral("fehlen"))
                              .arg(changed)
                              .arg(extra);
    m_report.status(m_closingLine);
    if (c.isEmpty())
        m_report.withdrawUpdate();
}

ChangeItem ServerCheck::localItem(const QString& path) const
{
    return ChangeItem{localFolderOf(path) + m_services.fs.separator(), nameOf(path)};
}

ChangeItem ServerCheck::serverItem(const QString& path) const
{
    const QString parent = parentOf(path);
    return ChangeItem{m_places.serverDirectory + (parent.isEmpty() ? QString() : parent + QLatin1Char('/')), nameOf(path)};
}

// The local folder that holds the entry at `path`.
QString ServerCheck::localFolderOf(const QString& path) const
{
    const QString parent = parentOf(path);
    if (parent.isEmpty())
        return m_places.localRoot;
    QString folder = parent;
    return m_places.localRoot + m_services.fs.separator() + folder.replace(QLatin1Char('/'), m_services.fs.separator());
}

QString ServerCheck::relativeOf(const ChangeItem& item, bool isLocal) const
{
    if (!isLocal)
        return item.path().mid(m_places.serverDirectory.size());
    QString relative = item.path().mid(m_places.localRoot.size() + 1);
    return relative.replace(m_services.fs.separator(), QLatin1Char('/'));
}
