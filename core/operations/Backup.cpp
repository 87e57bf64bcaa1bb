/*
 * Downloads a project's whole server directory into a newly named local folder. After connecting,
 * a run goes through three steps that build on each other: the walk reads the server tree, the
 * folders found are made locally, and the files are fetched into them. The walk's folder and file
 * lists feed both later steps, and its connections also carry the downloads where it offers any.
 * Counters and lists of finished items gather in members along the way, for the window and the
 * closing memo line.
 */
#include "Backup.h"

#include "ChangeItem.h"
#include "FileSystem.h"
#include "FtpClient.h"
#include "FtpSession.h"
#include "ParallelTransfers.h"
#include "TransferWatch.h"

#include <algorithm>

Backup::Backup(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions, CancelToken& cancel)
    : m_places(places), m_services(services), m_report(report), m_questions(questions), m_cancel(cancel),
      m_walk(places, services, report, questions, cancel)
{
}

// Nothing is shown or locked until a folder is chosen, so a cancelled choice leaves the window as
// it was. Once connected, every path goes through the same closing steps before the outcome is
// decided.
Backup::Result Backup::run(const std::optional<QString>& parentFolder)
{
    const std::optional<QString> folder = chooseBackupFolder(parentFolder);
    if (!folder)
        return {Outcome::NotStarted};
    m_backupFolder = *folder;

    // Nothing has been read or saved yet, so this replaces whatever the window listed before with
    // empty lists.
    showLists();
    m_report.status(QStringLiteral("Bereit für FTP Backup."));
    m_report.setLocked(true);
    FtpSession session(m_places, m_services, m_report, m_questions, m_cancel);
    const FtpSession::Connection connection = session.ConnectAndVerify(FtpSession::Wording::Backup);
    if (!connection) {
        clearLists();
        return {Outcome::NotConnected, connection.settingsWanted};
    }
    m_report.allowCancel(true);
    // A cancel heard before the run could be cancelled was for an earlier one.
    m_cancel.reset();

    bool failed = false;
    m_walk.open(connection.loginMs);
    bool listingFailed = false;
    failed = !readServerTree(listingFailed);
    // Only a failed listing skips the saving. Any other incomplete walk marks the run as failed
    // but still saves what was found.
    if (!listingFailed) {
        makeLocalFolders();
        showLists();
        if (!downloadFiles())
            failed = true;
        showLists();
    }
    m_walk.close();
    m_report.allowCancel(false);
    session.closeConnection();
    m_report.setLocked(false);
    m_report.memo(counted(m_saved, "Datei gesichert", "Dateien gesichert") + QStringLiteral(", ")
           + counted(m_foldersMade, "Ordner angelegt", "Ordner angelegt") + QStringLiteral(", ")
           + QString::number(m_failures) + QStringLiteral(" Fehler"));
    // Asked before the failure flag, because a cancelled run can leave that flag either way: a
    // cancelled download sets it, while leaving the download loop early does not.
    if (m_cancel.isRequested()) {
        m_report.reportCancelled();
        clearLists();
        return {Outcome::Cancelled};
    }
    report(failed);
    return {failed ? Outcome::Incomplete : Outcome::Complete};
}

// For a project "Site" and the parent "/home/u" this gives "/home/u/[Site]FTPBackupI". Returns
// nothing when the user picks no folder.
std::optional<QString> Backup::chooseBackupFolder(const std::optional<QString>& parentFolder)
{
    const FileSystem& fs = m_services.fs;
    const QChar sep = fs.separator();
    const QString& projectName = m_places.projectName;
    const QString prompt = QStringLiteral("Die HP wird in den Ordner \"[") + projectName
                           + QStringLiteral("]FTPBackupI\" erstellt.") + QStringLiteral("\n\r")
                           + QStringLiteral("Wo soll dieser Ordner gespeichert werden?");
    const auto chosen = parentFolder ? parentFolder : m_questions.chooseFolder({QString(), prompt});
    if (!chosen)
        return std::nullopt;
    QString backupFolder = *chosen + sep + QLatin1Char('[') + projectName + QStringLiteral("]FTPBackupI");
    const QString doubled = QString(2, sep);
    while (backupFolder.contains(doubled))
        backupFolder.replace(doubled, QString(sep));
    // A file of that name counts as taken too. If "[Site]FTPBackupI" exists, "[Site]FTPBackupII"
    // is tried next, so an earlier backup is not written into.
    while (fs.isDirectory(backupFolder) || fs.isFile(backupFolder))
        backupFolder += QLatin1Char('I');
    return backupFolder;
}

// The return value and the flag answer different questions: false means the tree is incomplete,
// while listingFailed tells the caller that there is nothing to go on with.
bool Backup::readServerTree(bool& listingFailed)
{
    const FtpSession::Walk walk = m_walk.read(QStringLiteral("FTP-Verzeichnisstruktur wird ausgelesen, Bitte Warten..."));
    m_failures += walk.failures();
    showLists();
    listingFailed = walk.result == FtpSession::WalkResult::ListingFailed;
    return walk.result == FtpSession::WalkResult::Complete;
}

// Splits the server path at "/" and joins it again with the local separator, dropping empty parts:
// "/img//a.png" becomes "img" and "a.png" below the backup folder. "/img/../a.png" yields nothing
// because of its ".." part. A path without parts stands for the backup folder itself.
std::optional<QString> Backup::localPathOf(const ChangeItem& item) const
{
    const QChar sep = m_services.fs.separator();
    const QString relative = item.path();
    if (relative.contains(QLatin1Char('\\')) || relative.contains(QChar(0)))
        return std::nullopt;
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains(sep))
            return std::nullopt;
    return m_backupFolder + (parts.isEmpty() ? QString() : sep + parts.join(sep));
}

void Backup::makeLocalFolders()
{
    m_report.statusOnly(QStringLiteral("Lokale Verzeichnisstruktur erstellt, Bitte Warten..."));
    m_report.memo(QStringLiteral("Lokale Verzeichnisstruktur wird erstellt, Bitte Warten..."));
    for (const ChangeItem& item : m_walk.folders()) {
        m_report.pump();
        const std::optional<QString> local = localPathOf(item);
        if (!local)
            continue;
        m_report.statusOnly(QStringLiteral("Erstelle Ordner --> ") + item.name().toString());
        m_report.show();
        if (m_services.fs.makePath(*local)) {
            m_madeFolders.append(*local);
            ++m_foldersMade;
        }
        else
            m_questions.warn(QStringLiteral("Fehler!"), QStringLiteral("Fehler beim erstellen der lokalen Ordnerstruktur!"));
    }
}

// Works in two ways. With parallel connections all jobs are queued first and the loop only
// collects their results in list order; without them the loop downloads each file itself through
// the local session.
bool Backup::downloadFiles()
{
    FtpSession session(m_places, m_services, m_report, m_questions, m_cancel);
    bool failed = false;
    const QList<ChangeItem>& files = m_walk.files();
    m_report.setProgressMax(kBarUnitsPerItem * static_cast<int>(files.size()));
    m_report.setProgress(0);
    m_report.setPhase(QStringLiteral(" Daten werden gesichert "));
    // What is saved where; files that would land outside the backup folder are left out.
    std::vector<std::optional<ChangeItem>> items;
    std::vector<ParallelTransfers::Job> jobs;
    for (const ChangeItem& item : files) {
        const std::optional<QString> target = localPathOf(item);
        // A file left out keeps an empty place here but gets no job. With A, B and C where B is
        // left out, items holds three entries and jobs two, so C is jobs[1]. That is why the loop
        // below counts jobs with an index of its own.
        items.push_back(target ? std::optional<ChangeItem>(item) : std::nullopt);
        if (target) {
            const QString folder = item.directory().isEmpty() ? QStringLiteral("/") : item.directory().toString();
            // A size of -1 marks a file whose size the listing did not give.
            jobs.push_back({folder, item.name().toString(), *target, m_walk.listedSizes().value(item.path(), -1)});
        }
    }
    // On the backup's connections (several at once where allowed), beside the window's thread;
    // reported in order.
    ParallelTransfers* transfers = m_cancel.isRequested() ? nullptr : m_walk.connections();
    std::size_t firstJob = 0; // the walk's listings come before, all done
    if (transfers) {
        for (std::size_t k = 0; k < jobs.size(); ++k) {
            const std::size_t index = transfers->add(jobs[k]);
            // The downloads' indexes go on from those of the listings, so the first one is kept
            // for the watch, which is asked by position in jobs.
            if (k == 0)
                firstJob = index;
        }
        transfers->close();
    }
    // The big bar by bytes where the listings gave the sizes.
    qint64 totalBytes = 0;
    // Unknown sizes count as 0 instead of lowering the sum: 500, -1 and 300 give 800.
    for (const ParallelTransfers::Job& job : jobs)
        totalBytes += std::max<qint64>(job.listedSize, 0);
    std::optional<TransferWatch> watch;
    if (transfers)
        watch.emplace(m_report, m_cancel, *transfers, jobs.size(), totalBytes, 0, kBarUnitsPerItem * static_cast<int>(files.size()),
                      firstJob);
    std::size_t next = 0;
    for (const std::optional<ChangeItem>& item : items) {
        // Leaves the failure flag alone; run asks the token itself before it reports.
        if (m_cancel.isRequested())
            break;
        m_report.pump();
        if (item) {
            const ParallelTransfers::Job& job = jobs[next++];
            m_report.status(QStringLiteral("Download Datei --> ") + item->name().toString());
            m_report.log().add(QStringLiteral("   try to download file ---> ") + item->path() + QStringLiteral("  to  ") + job.localPath);
            Status done;
            if (watch) {
                done = watch->resultOf(next - 1);
            } else {
                done = session.enterDirectory(job.folder);
                if (done)
                    done = m_services.ftp.download(job.name, job.localPath, job.listedSize);
            }
            // A cancelled file is neither counted as a failure nor entered in the error list.
            if (done.is(Failure::Cancelled)) {
                failed = true; // the run's one line says it was cancelled
            } else if (!done) {
                // The tag of this protocol line goes into the error entry, so the entry points to
                // the line.
                const QString tag = m_report.log().add(QStringLiteral("   download file [FAILURE]"));
                m_report.log().addError(tag, QStringLiteral(" file or lokal directory dos not exist or with different name:  ")
                                        + done.error);
                ++m_failures;
                failed = true;
            } else {
                m_savedFiles.append(job.localPath);
                ++m_saved;
                m_report.log().add(QStringLiteral("   download file [OK]"));
            }
        }
        // Without parallel transfers or known sizes the bar moves by whole files, 100 units each,
        // also for files left out. Otherwise it is left to the watch; advancing here as well would
        // count files twice.
        if (!transfers || totalBytes == 0)
            m_report.advance(kBarUnitsPerItem);
    }
    // Also reached after a cancel, since the break only leaves the loop.
    if (watch)
        watch->waitForEnd();
    return !failed;
}

// Called only for runs that were not cancelled. The lists are cleared last, after the user has
// been offered the transfer log on failure.
void Backup::report(bool failed)
{
    if (!failed) {
        m_report.status(QStringLiteral("FTPBackup erfolgreich durchgeführt"));
        m_report.log().addNoErrors();
    } else {
        m_report.status(QStringLiteral("Fehler beim Übertragen der Daten!"));
        FtpSession(m_places, m_services, m_report, m_questions, m_cancel).offerTransferLog();
    }
    clearLists();
}

// The texts are built from the lists as they stand at the call, so run calls this again after each
// step to bring the window up to date.
void Backup::showLists()
{
    m_report.showLists(m_madeFolders, ChangeItem::texts(m_walk.folders()), m_savedFiles, ChangeItem::texts(m_walk.files()));
}

void Backup::clearLists()
{
    m_report.clearLists();
}
