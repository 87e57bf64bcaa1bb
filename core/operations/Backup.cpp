#include "Backup.h"

#include "ChangeItem.h"
#include "FileSystem.h"
#include "FtpClient.h"
#include "FtpSession.h"
#include "OperationContext.h"
#include "ParallelTransfers.h"
#include "TransferWatch.h"

#include <algorithm>

Backup::Backup(OperationContext& context) : m_context(context) {}

Backup::Result Backup::run(const std::optional<QString>& parentFolder)
{
    OperationContext& c = m_context;
    const std::optional<QString> folder = chooseBackupFolder(parentFolder);
    if (!folder)
        return {Outcome::NotStarted};
    m_backupFolder = *folder;

    // The walk starts at the server directory itself.
    m_serverFolders = {ChangeItem{QString(), c.state.serverDirectory}.text()};
    showLists();
    c.status(QStringLiteral("Bereit für FTP Backup."));
    c.setLocked(true);
    FtpSession session(c);
    const FtpSession::Connection connection = session.ConnectAndVerify(FtpSession::Wording::Backup);
    if (!connection) {
        clearLists();
        return {Outcome::NotConnected, connection.settingsWanted};
    }
    c.allowCancel(true);
    const quint64 errorsBefore = c.log.errorsAdded();

    bool failed = false;
    {
        // The listings and the downloads share the connections: a connection opened for the walk
        // downloads afterwards.
        const std::unique_ptr<ParallelTransfers> connections = openConnections(connection.loginMs);
        m_connections = connections.get();
        bool listingFailed = false;
        failed = !readServerTree(listingFailed);
        if (!listingFailed) {
            makeLocalFolders();
            showLists();
            if (!downloadFiles())
                failed = true;
            showLists();
        }
        if (connections) {
            connections->close();
            connections->waitForEnd([&] {
                c.pump();
                if (c.cancelRequested)
                    connections->cancel();
            });
        }
        m_connections = nullptr;
    }
    c.allowCancel(false);
    session.closeConnection();
    c.setLocked(false);
    c.memo(counted(m_saved, "Datei gesichert", "Dateien gesichert") + QStringLiteral(", ")
           + counted(m_foldersMade, "Ordner angelegt", "Ordner angelegt") + QStringLiteral(", ")
           + QString::number(c.log.errorsAdded() - errorsBefore + static_cast<quint64>(m_walkFailures)) + QStringLiteral(" Fehler"));
    if (c.cancelRequested) {
        c.reportCancelled();
        clearLists();
        return {Outcome::Cancelled};
    }
    report(failed);
    return {failed ? Outcome::Incomplete : Outcome::Complete};
}

std::optional<QString> Backup::chooseBackupFolder(const std::optional<QString>& parentFolder)
{
    OperationContext& c = m_context;
    const FileSystem& fs = c.fs();
    const QChar sep = fs.separator();
    const QString projectName = c.model.projectIndex >= 0 && c.model.projectIndex < c.model.projectNames.size()
                                    ? c.model.projectNames[c.model.projectIndex]
                                    : QString();
    const QString prompt = QStringLiteral("Die HP wird in den Ordner \"[") + projectName
                           + QStringLiteral("]FTPBackupI\" erstellt.") + QStringLiteral("\n\r")
                           + QStringLiteral("Wo soll dieser Ordner gespeichert werden?");
    const auto chosen = parentFolder ? parentFolder : c.view.chooseFolder({QString(), prompt});
    if (!chosen)
        return std::nullopt;
    QString backupFolder = *chosen + sep + QLatin1Char('[') + projectName + QStringLiteral("]FTPBackupI");
    const QString doubled = QString(2, sep);
    while (backupFolder.contains(doubled))
        backupFolder.replace(doubled, QString(sep));
    while (fs.isDirectory(backupFolder) || fs.isFile(backupFolder))
        backupFolder += QLatin1Char('I');
    return backupFolder;
}

bool Backup::readServerTree(bool& listingFailed)
{
    const FtpSession::Walk walk = FtpSession(m_context).ExpandServerFolders(
        QStringLiteral("FTP-Verzeichnisstruktur wird ausgelesen, Bitte Warten..."), m_serverFolders, m_serverFiles,
        &m_listedSizes, nullptr, m_connections);
    m_walkFailures = walk.foldersFailed;
    showLists();
    listingFailed = walk.result == FtpSession::WalkResult::ListingFailed;
    return walk.result == FtpSession::WalkResult::Complete;
}

std::optional<QString> Backup::localPathOf(const ChangeItem& item) const
{
    const QChar sep = m_context.fs().separator();
    const QString relative = item.path();
    if (relative.contains(QLatin1Char('\\')) || relative.contains(QChar(0)))
        return std::nullopt;
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains(sep))
            return std::nullopt;
    return m_backupFolder + (parts.isEmpty() ? QString() : sep + parts.join(sep));
}

std::unique_ptr<ParallelTransfers> Backup::openConnections(qint64 loginMs)
{
    OperationContext& c = m_context;
    if (!c.services.newFtpClient)
        return nullptr;
    return std::make_unique<ParallelTransfers>(
        ParallelTransfers::Direction::Download, c.services.newFtpClient,
        ParallelTransfers::Login{c.state.serverAddress, c.state.userName, c.state.password, loginMs},
        c.transferConnections(), std::vector<ParallelTransfers::Job>{}, &c.ftp(), ParallelTransfers::Queue::Open);
}

void Backup::makeLocalFolders()
{
    OperationContext& c = m_context;
    c.statusOnly(QStringLiteral("Lokale Verzeichnisstruktur erstellt, Bitte Warten..."));
    c.memo(QStringLiteral("Lokale Verzeichnisstruktur wird erstellt, Bitte Warten..."));
    for (const QString& text : std::as_const(m_serverFolders)) {
        c.pump();
        const std::optional<ChangeItem> item = ChangeItem::parse(text);
        const std::optional<QString> local = item ? localPathOf(*item) : std::nullopt;
        if (!local)
            continue;
        c.statusOnly(QStringLiteral("Erstelle Ordner --> ") + item->name);
        c.view.processEvents();
        if (c.fs().makePath(*local)) {
            m_madeFolders.append(*local);
            ++m_foldersMade;
        }
        else
            c.warn(QStringLiteral("Fehler!"), QStringLiteral("Fehler beim erstellen der lokalen Ordnerstruktur!"));
    }
}

bool Backup::downloadFiles()
{
    OperationContext& c = m_context;
    FtpSession session(c);
    bool failed = false;
    const QStringList& files = m_serverFiles;
    c.model.progressMax = kBarUnitsPerItem * static_cast<int>(files.size());
    c.model.progressPosition = 0;
    c.model.phaseCaption = QStringLiteral(" Daten werden gesichert ");
    // What is saved where; files that would land outside the backup folder are left out.
    std::vector<std::optional<ChangeItem>> items;
    std::vector<ParallelTransfers::Job> jobs;
    for (const QString& text : files) {
        const std::optional<ChangeItem> item = ChangeItem::parse(text);
        const std::optional<QString> target = item ? localPathOf(*item) : std::nullopt;
        items.push_back(target ? item : std::nullopt);
        if (target) {
            const QString folder = item->directory.isEmpty() ? QStringLiteral("/") : item->directory;
            jobs.push_back({folder, item->name, *target, m_listedSizes.value(text, -1)});
        }
    }
    // On the backup's connections (several at once where allowed), beside the window's thread;
    // reported in order.
    ParallelTransfers* transfers = c.cancelRequested ? nullptr : m_connections;
    std::size_t firstJob = 0; // the walk's listings come before, all done
    if (transfers) {
        for (std::size_t k = 0; k < jobs.size(); ++k) {
            const std::size_t index = transfers->add(jobs[k]);
            if (k == 0)
                firstJob = index;
        }
        transfers->close();
    }
    // The big bar by bytes where the listings gave the sizes.
    qint64 totalBytes = 0;
    for (const ParallelTransfers::Job& job : jobs)
        totalBytes += std::max<qint64>(job.listedSize, 0);
    std::optional<TransferWatch> watch;
    if (transfers)
        watch.emplace(c, *transfers, jobs.size(), totalBytes, 0, kBarUnitsPerItem * static_cast<int>(files.size()),
                      firstJob);
    std::size_t next = 0;
    for (const std::optional<ChangeItem>& item : items) {
        if (c.cancelRequested)
            break;
        c.pump();
        if (item) {
            const ParallelTransfers::Job& job = jobs[next++];
            c.status(QStringLiteral("Download Datei --> ") + item->name);
            c.log.add(QStringLiteral("   try to download file ---> ") + item->path() + QStringLiteral("  to  ") + job.localPath);
            Status done;
            if (watch) {
                done = watch->resultOf(next - 1);
            } else {
                done = session.enterDirectory(job.folder);
                if (done)
                    done = c.ftp().download(job.name, job.localPath, job.listedSize);
            }
            if (done.is(Failure::Cancelled)) {
                failed = true; // the run's one line says it was cancelled
            } else if (!done) {
                const QString tag = c.log.add(QStringLiteral("   download file [FAILURE]"));
                c.log.addError(tag, QStringLiteral(" file or lokal directory dos not exist or with different name:  ")
                                        + done.error);
                failed = true;
            } else {
                m_savedFiles.append(job.localPath);
                ++m_saved;
                c.log.add(QStringLiteral("   download file [OK]"));
            }
        }
        if (!transfers || totalBytes == 0)
            c.model.progressPosition += kBarUnitsPerItem;
    }
    if (watch)
        watch->waitForEnd();
    return !failed;
}

void Backup::report(bool failed)
{
    OperationContext& c = m_context;
    if (!failed) {
        c.status(QStringLiteral("FTPBackup erfolgreich durchgeführt"));
        c.log.addNoErrors();
    } else {
        c.status(QStringLiteral("Fehler beim Übertragen der Daten!"));
        FtpSession(c).offerTransferLog();
    }
    clearLists();
}

void Backup::showLists()
{
    m_context.model.showLists(m_madeFolders, m_serverFolders, m_savedFiles, m_serverFiles);
}

void Backup::clearLists()
{
    m_context.model.clearLists();
}
