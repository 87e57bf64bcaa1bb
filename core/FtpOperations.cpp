// Everything that talks to the FTP server: connecting and checking the server directory, the
// walk through server folders, the update run, the full download backup and the re-sync.
#include "FileSystem.h"
#include "MainController.h"
#include "Registry.h"

namespace {

// A name from a server listing that must never be used: it would address another folder than
// the one listed, or inject commands.
bool isUnsafeServerName(const QString& name)
{
    // Listings can carry "." and "..". Both contain a dot, so without this test the walk would
    // take them for files and put them on the list to delete or download.
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
           || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
           || name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n'))
           || name.contains(QChar(0));
}

} // namespace

// Opens the session both the update and the backup work in. Callers lock the controls first and
// simply return on false, so each failing path here tells the user, writes the log, releases the
// lock and offers the project settings. On true the client stays connected.
bool MainController::ConnectAndVerify(Wording wording)
{
    FtpClient& ftp = m_services.ftp;
    statusOnly(QStringLiteral("Verbinde mit FTP-Server ") + m_state.serverAddress);
    memo(QStringLiteral("Verbinde mit FTP-Server "));
    m_log.addSeparator();
    m_log.add(QStringLiteral("   try to connect Server ---> ") + m_state.serverAddress);
    m_view.processEvents();

    const Status connected = ftp.connectAndLogin(m_state.serverAddress, m_state.userName, m_state.password);
    if (!connected) {
        const Message::Button answer = ask(
            QStringLiteral("Verbindung zum Server konnte nicht hergestellt werden!"),
            wording == Wording::UpdateRun
                ? QStringLiteral("Entweder besteht keine Internetverbindung oder die Zugangsdaten sind "
                                 "fehlerhaft, jetzt prüfen?")
                : QStringLiteral("Entweder besteht keine Internetverbindung oder die Zugangsdaten sind "
                                 "Fehlerhaft, jetzt Prüfen?"),
            Message::Icon::Warning, Message::Ok | Message::Cancel, Message::Ok);
        status(QStringLiteral("Fehler beim Verbinden mit dem FTP-Server") + m_state.serverAddress);
        // One fresh tag goes to both the error entry and the protocol line, which ties the two
        // together.
        const QString tag = m_log.freshTag();
        m_log.addError(tag, QStringLiteral(" please check FTP login data"));
        m_log.addWithTag(tag, QStringLiteral("   Webkiste not connected [FAILURE]"));
        m_log.addSeparator();
        // The lock comes off before the settings open, because the caller does no cleanup after a
        // false result.
        setLocked(false);
        if (answer == Message::Ok)
            openProjectSettings();
        return false;
    }

    status(QStringLiteral("Verbunden mit FTP-Server ") + m_state.serverAddress);
    m_log.add(QStringLiteral("   Webkiste connected"));
    m_log.add(QStringLiteral("   search for specified directory ---> ") + m_state.serverDirectory);
    // Drops the closing slash, so "/html/" is checked as "/html". The entry has to end in a slash,
    // as the last character is cut without looking at it. For "/" nothing remains and the check is
    // left out; an empty entry is accepted the same way.
    const QString d = m_state.serverDirectory.chopped(m_state.serverDirectory.isEmpty() ? 0 : 1);
    if (!d.isEmpty() && !ftp.changeDirectory(d)) {
        const QString tag = m_log.add(QStringLiteral("   directory dos not exist [FAILURE]   make sure you "
                                                     "have a / in front and at the end !"));
        statusOnly(QStringLiteral("Angegebenes Serververzeichnis ist nicht vorhanden, bitte prüfen!"));
        const Message::Button answer =
            ask(QStringLiteral("Verzeichnisprüfung fehlgeschlagen!"),
                QStringLiteral("Angegebenes Serververzeichnis  ") + d + QStringLiteral("/  ist nicht vorhanden, jetzt prüfen?"),
                Message::Icon::Warning, Message::Ok | Message::Cancel, Message::Ok);
        memo(QStringLiteral("Angegebenes Serververzeichnis ist nicht vorhanden, bitte prüfen!"));
        m_model.progressPosition = 0;
        // The session is already open at this point, so unlike a failed login this path has to
        // close it itself.
        ftp.quit();
        m_log.addError(tag, QStringLiteral(" please check FTP server path"));
        m_log.addWithTag(tag, QStringLiteral("   Webkiste disconnected"));
        m_log.addSeparator();
        m_state.busy = 0;
        if (answer == Message::Ok)
            openProjectSettings();
        applyLock();
        return false;
    }
    m_log.add(QStringLiteral("   directory found [OK]"));
    return true;
}

// Walks breadth first from the folders already listed, using the list itself as the queue:
// subfolders are appended while it is read, files go to filesToDelete. A parent therefore stands
// before its own subfolders, which the removal in runUpdate relies on. FolderFailed means some
// folder was passed over and the rest was read; ListingFailed means the walk stopped early.
MainController::WalkResult MainController::ExpandServerFolders(const QString& statusText)
{
    FtpClient& ftp = m_services.ftp;
    QStringList& folders = m_model.foldersToRemove.items;
    QStringList& files = m_model.filesToDelete.items;
    if (folders.isEmpty())
        return WalkResult::Complete;
    m_view.processEvents();
    status(statusText);
    WalkResult result = WalkResult::Complete;
    qsizetype position = 0;
    // Counts the folders not yet visited. It grows with each subfolder found and drops with each
    // one handled, so the loop ends when the queue is used up.
    qsizetype remaining = folders.size();
    while (remaining > 0) {
        const QString item = folders[position];
        const qsizetype gt = item.indexOf(QLatin1Char('>'));
        // Entries have the form holder, "<>", name. "/html/<>img" has its ">" at 7, so six
        // characters are kept and "img" is joined on, giving "/html/img". The start entry
        // "<>/html/" gives "/html/". Without a marker the whole entry is used as the path.
        const QString folder = item.left(std::max<qsizetype>(gt - 1, 0)) + item.mid(gt + 1);
        m_log.add(QStringLiteral("   try to read directory ---> ") + folder);
        // A folder that cannot be entered is not listed: the listing would be that of the
        // folder entered last.
        if (!ftp.changeDirectory(folder)) {
            m_log.add(QStringLiteral("   read directory [FAILURE]"));
            // Only this folder is passed over; the walk goes on with the next one and the result
            // records that the lists are incomplete.
            result = WalkResult::FolderFailed;
        } else {
            m_log.add(QStringLiteral("   read directory [OK]"));
            QStringList detailed;
            QStringList names;
            Status listed = ftp.detailedListing(detailed);
            // Servers that leave out "." and ".." give short listings of folders that are not
            // empty, so the names listing decides what the folder holds.
            if (listed && !detailed.isEmpty()) {
                m_view.processEvents();
                listed = ftp.namesListing(names);
            }
            if (!listed) {
                const QString tag = m_log.add(QStringLiteral("   read directory [FAILURE]"));
                m_log.addError(tag, QStringLiteral(" cannot read directory listing:  ") + listed.error);
                // The walk ends here because an unreadable folder would otherwise look like an
                // empty one. What was gathered so far stays in the lists and is published on this
                // path too.
                m_model.foldersToRemove.publish();
                m_model.filesToDelete.publish();
                return WalkResult::ListingFailed;
            }
            for (const QString& name : std::as_const(names)) {
                pump();
                if (isUnsafeServerName(name))
                    continue;
                QString entry = folder + QStringLiteral("/<>") + name;
                // The start folder ends in a slash, so the join gives "/html//<>img"; this turns
                // it into "/html/<>img". Entries from deeper folders have no doubled slash.
                entry.replace(QLatin1String("//"), QLatin1String("/"));
                // The dot alone decides, not the type shown in the detailed listing: "img" is
                // queued as a folder, "index.html" is listed as a file.
                if (!name.contains(QLatin1Char('.'))) {
                    folders.append(entry);
                    ++remaining;
                } else {
                    files.append(entry);
                }
            }
        }
        --remaining;
        ++position;
    }
    m_model.foldersToRemove.publish();
    m_model.filesToDelete.publish();
    return result;
}

// Common ending of the update and the backup: leaves the server, closes the log section and resets
// both progress bars and the phase caption.
void MainController::closeConnection()
{
    m_services.ftp.quit();
    m_log.add(QStringLiteral("   Webkiste disconnected"));
    m_log.addSeparator();
    m_model.phaseCaption.clear();
    m_model.progressPosition = 0;
    m_model.progress2Position = 0;
}

void MainController::offerTransferLog()
{
    if (ask(QStringLiteral("FTP-Fehler!"),
            QStringLiteral("Bei der Übertragung sind Fehler aufgetreten, FTP-Log wird geöffnet."),
            Message::Icon::Warning, Message::Ok | Message::Cancel, Message::Ok)
        == Message::Ok)
        showTransferLog();
}

// An empty path stands for the server root. It arises for a file such as "/<>a.html", where
// cutting off the slash leaves nothing in front of the marker.
Status MainController::enterServerDirectory(const QString& path)
{
    return m_services.ftp.changeDirectory(path.isEmpty() ? QStringLiteral("/") : path);
}

// Carries out the four change lists on the server in a fixed order: delete files, remove folders,
// make folders, upload files. A step that fails is logged and the run goes on with the next entry;
// only a failed connection or listing keeps it from touching the server. Any failure leads to the
// offer of a new run at the end.
void MainController::runUpdate()
{
    FtpClient& ftp = m_services.ftp;
    // Invalid names block one run: the flag is used up here, before anything is locked or
    // connected.
    if (m_state.invalidNamesFound == 1) {
        m_state.invalidNamesFound = 0;
        return;
    }
    setLocked(true);
    m_state.changesFound = 0;
    if (!ConnectAndVerify(Wording::UpdateRun))
        return;

    bool failed = false;
    // An FTP server normally refuses to remove a folder that still has content, so the folders to
    // remove are first expanded to everything below them.
    const WalkResult walk = ExpandServerFolders(
        QStringLiteral("Zu löschende Verzeichnisstruktur wird ausgelesen, Bitte Warten..."));
    if (walk != WalkResult::Complete)
        failed = true;

    QStringList& toCreate = m_model.foldersToCreate.items;
    QStringList& foldersToRemove = m_model.foldersToRemove.items;
    QStringList& toUpload = m_model.filesToUpload.items;
    QStringList& filesToDelete = m_model.filesToDelete.items;
    // Taken after the walk, so the files and subfolders it added are part of the total.
    m_model.progressMax = static_cast<int>(toCreate.size() + foldersToRemove.size() + toUpload.size()
                                           + filesToDelete.size());
    m_model.progressPosition = 0;
    m_model.phaseCaption = QStringLiteral(" Daten werden aktuallisiert ");

    auto fail = [this, &failed](const QString& message, const QString& reason) {
        const QString tag = m_log.add(message);
        m_log.addError(tag, reason);
        failed = true;
    };

    // A listing that failed leaves the server's content unknown: nothing is changed then.
    if (walk != WalkResult::ListingFailed) {
        const qsizetype deletions = filesToDelete.size();
        for (qsizetype i = 0; i < deletions; ++i) {
            pump();
            const QString item = filesToDelete[i];
            const qsizetype gt = item.indexOf(QLatin1Char('>'));
            // Cuts two characters before the ">" and so drops the slash as well:
            // "/html/img/<>a.png" has it at 11, which gives the holder "/html/img" and the name
            // "a.png".
            const QString holder = item.left(std::max<qsizetype>(gt - 2, 0));
            const QString name = item.mid(gt + 1);
            status(QStringLiteral("Lösche Datei --> ") + name);
            m_log.add(QStringLiteral("   try to delete file ---> ") + holder + QLatin1Char('/') + name);
            // The delete is sent only after the folder was entered. Otherwise the bare name would
            // apply to the folder entered last and could hit a file of the same name there. The
            // steps below keep to the same order.
            if (!enterServerDirectory(holder) || !ftp.deleteFile(name))
                fail(QStringLiteral("   delete file [FAILURE]"),
                     QStringLiteral(" file dos not exist or with different name"));
            else
                m_log.add(QStringLiteral("   delete file [OK]"));
            ++m_model.progressPosition;
        }

        if (!foldersToRemove.isEmpty()) {
            // The first entry is the folder the walk started from. Taking it out empties that
            // folder but keeps it on the server; the flag is reset below so that it counts for one
            // run.
            if (m_state.clearServerDir == 1)
                foldersToRemove.removeFirst();
            m_state.clearServerDir = 0;
            // Runs backwards because the walk put parents before their subfolders: the deepest
            // folders go first and each parent is empty by its turn.
            for (qsizetype i = foldersToRemove.size() - 1; i >= 0; --i) {
                pump();
                const QString item = foldersToRemove[i];
                const qsizetype gt = item.indexOf(QLatin1Char('>'));
                const QString parent = item.left(std::max<qsizetype>(gt - 1, 0));
                const QString name = item.mid(gt + 1);
                status(QStringLiteral("Lösche Ordner --> ") + name);
                m_view.processEvents();
                m_log.add(QStringLiteral("   try to delete directory ---> ") + parent + name);
                if (!enterServerDirectory(parent) || !ftp.removeDirectory(name))
                    fail(QStringLiteral("   read directory [FAILURE]"),
                         QStringLiteral(" dir dos not exist or with different name"));
                else
                    m_log.add(QStringLiteral("   delete directory [OK]"));
                ++m_model.progressPosition;
            }
        }

        // The closing slash is cut because rel brings its own separator: "/html" and "/img/" give
        // "/html/img/". rel has to start and end with a separator, as the local path is also built
        // as root + rel + name with nothing in between.
        const QString serverBase = m_state.serverDirectory.chopped(m_state.serverDirectory.isEmpty() ? 0 : 1);
        const QChar sep = m_services.fs.separator();
        auto serverFolder = [&](const QString& rel) {
            QString s = rel;
            s.replace(sep, QLatin1Char('/'));
            return serverBase + s;
        };
        const QString root = localRoot();
        const qsizetype folderCount = toCreate.size();
        // Runs forwards, so the list has to hold a parent before its subfolders; making a folder
        // first enters the one that holds it.
        for (qsizetype i = 0; i < folderCount; ++i) {
            pump();
            QString rel, name;
            splitLocalItem(toCreate[i], root.size(), rel, name);
            const QString s = serverFolder(rel);
            status(QStringLiteral("Erstelle Ordner --> ") + name);
            m_view.processEvents();
            m_log.add(QStringLiteral("   make directory ---> ") + s + name);
            if (!enterServerDirectory(s) || !ftp.makeDirectory(name))
                fail(QStringLiteral("   make directory [FAILURE]"), QStringLiteral(" dir may already exists"));
            else
                m_log.add(QStringLiteral("   directory [OK]"));
            ++m_model.progressPosition;
        }

        const qsizetype uploadCount = toUpload.size();
        // Uploads come after the folders were made, since a file may belong in one of the new
        // ones.
        for (qsizetype i = 0; i < uploadCount; ++i) {
            pump();
            QString rel, name;
            splitLocalItem(toUpload[i], root.size(), rel, name);
            const QString s = serverFolder(rel);
            status(QStringLiteral("Übertrage Datei --> ") + name);
            m_view.processEvents();
            m_log.add(QStringLiteral("   try to upload file ---> ") + s + name);
            if (!enterServerDirectory(s) || !ftp.upload(root + rel + name, name))
                fail(QStringLiteral("   read directory [FAILURE]"),
                     QStringLiteral(" failure during connection, that`s a bad thing man"));
            else
                m_log.add(QStringLiteral("   upload file [OK]"));
            ++m_model.progressPosition;
        }
    }

    closeConnection();
    m_model.foldersToRemove.publish();
    m_model.filesToDelete.publish();
    // Has to come before the trigger below, which does nothing while its menu entry is locked.
    setLocked(false);

    if (!failed) {
        status(QStringLiteral("Aktuallisierung erfolgreich durchgeführt"));
        m_log.addNoErrors();
        m_state.registryCreateMode = 1;
        trigger(Command::CreateRegistries);
    } else {
        status(QStringLiteral("Fehler beim Übertragen der Daten!"));
        offerTransferLog();
        if (ask(QString(), QStringLiteral("Aktualisierung erneut starten?"), Message::Icon::Question,
                Message::Yes | Message::No, Message::Yes)
            == Message::Yes) {
            // The new run starts from the beginning with its own connection. When it returns, the
            // two lines at the end still run for this call as well.
            runUpdate();
        } else {
            // Declining returns before the update entry is switched off below, so it stays as the
            // unlock left it.
            m_state.changesFound = 0;
            return;
        }
    }
    m_model.enabled.update = false;
    m_state.changesFound = 0;
}

// Borrows the update lists for another purpose: foldersToRemove and filesToDelete hold the server
// folders and files to fetch, foldersToCreate and filesToUpload collect the local paths made.
// Nothing is changed on the server. The walk fills the first pair, then the local folders are made
// and the files downloaded into them.
void MainController::downloadBackup()
{
    FileSystem& fs = m_services.fs;
    FtpClient& ftp = m_services.ftp;
    const QChar sep = fs.separator();
    const QString projectName = m_model.projectIndex >= 0 && m_model.projectIndex < m_model.projectNames.size()
                                    ? m_model.projectNames[m_model.projectIndex]
                                    : QString();
    const QString prompt = QStringLiteral("Die HP wird in den Ordner \"[") + projectName
                           + QStringLiteral("]FTPBackupI\" erstellt.") + QStringLiteral("\n\r")
                           + QStringLiteral("Wo soll dieser Ordner gespeichert werden?");
    const auto chosen = m_view.chooseFolder(prompt);
    if (!chosen)
        return;
    QString backupFolder = *chosen + sep + QLatin1Char('[') + projectName + QStringLiteral("]FTPBackupI");
    // A chosen drive root such as "C:\" already ends in a separator, so the join gives two in a
    // row. The loop is needed because one replace turns three separators into two.
    const QString doubled = QString(2, sep);
    while (backupFolder.contains(doubled))
        backupFolder.replace(doubled, QString(sep));
    // Adds one more "I" until neither a folder nor a file has the name, so "[Site]FTPBackupI" is
    // followed by "[Site]FTPBackupII" and an earlier backup is not written into.
    while (fs.isDirectory(backupFolder) || fs.isFile(backupFolder))
        backupFolder += QLatin1Char('I');

    // The marker stands in front because the start folder has no holder. The walk reads the entry
    // as the plain path, and the local path made from it keeps the server directory below
    // backupFolder.
    m_model.foldersToRemove.items.append(QStringLiteral("<>") + m_state.serverDirectory);
    m_model.foldersToRemove.publish();
    status(QStringLiteral("Bereit für FTP Backup."));
    setLocked(true);
    if (!ConnectAndVerify(Wording::Backup))
        return;

    bool failed = false;
    const WalkResult walk =
        ExpandServerFolders(QStringLiteral("FTP-Verzeichnisstruktur wird ausgelesen, Bitte Warten..."));
    if (walk != WalkResult::Complete)
        failed = true;

    // The local path of a server entry, or nothing when it would not lie inside backupFolder.
    auto localPathOf = [&](const QString& item, QString& parent, QString& name) -> std::optional<QString> {
        const qsizetype gt = item.indexOf(QLatin1Char('>'));
        // Below 1 there is no "<" in front of the ">" to cut at, and left() with a negative length
        // would return the whole entry.
        if (gt < 1)
            return std::nullopt;
        parent = item.left(gt - 1);
        name = item.mid(gt + 1);
        const QString relative = parent + name;
        if (relative.contains(QLatin1Char('\\')) || relative.contains(QChar(0)))
            return std::nullopt;
        // "/html/img/<>a.png" gives html, img and a.png, joined below backupFolder with the local
        // separator. Empty parts are skipped, so the server root "/" leads to backupFolder itself.
        // A single ".." part drops the entry, as it would climb out of that folder.
        const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (const QString& part : parts)
            if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains(sep))
                return std::nullopt;
        return backupFolder + (parts.isEmpty() ? QString() : sep + parts.join(sep));
    };

    if (walk != WalkResult::ListingFailed) {
        statusOnly(QStringLiteral("Lokale Verzeichnisstruktur erstellt, Bitte Warten..."));
        memo(QStringLiteral("Lokale Verzeichnisstruktur wird erstellt, Bitte Warten..."));
        // Loops over a copy, because pump lets window events run while the loop is under way.
        const QStringList folders = m_model.foldersToRemove.items;
        for (const QString& item : folders) {
            pump();
            QString parent, name;
            const auto local = localPathOf(item, parent, name);
            if (!local)
                continue;
            statusOnly(QStringLiteral("Erstelle Ordner --> ") + name);
            m_view.processEvents();
            // Folders are made from their own list, before any download, so a server folder
            // without files gets its local counterpart too.
            if (fs.makePath(*local)) {
                m_model.foldersToCreate.items.append(*local);
            } else {
                ask(QStringLiteral("Fehler!"), QStringLiteral("Fehler beim erstellen der lokalen Ordnerstruktur!"),
                    Message::Icon::Warning, Message::Ok, Message::Ok);
            }
        }

        const QStringList files = m_model.filesToDelete.items;
        m_model.progressMax = static_cast<int>(files.size());
        m_model.progressPosition = 0;
        m_model.phaseCaption = QStringLiteral(" Daten werden gesichert ");
        for (const QString& item : files) {
            pump();
            QString parent, name;
            const auto target = localPathOf(item, parent, name);
            if (target) {
                status(QStringLiteral("Download Datei --> ") + name);
                m_log.add(QStringLiteral("   try to download file ---> ") + parent + name + QStringLiteral("  to  ")
                          + *target);
                // The download uses the bare name, so the folder has to be entered first. An empty
                // parent stands for the server root.
                if (!ftp.changeDirectory(parent.isEmpty() ? QStringLiteral("/") : parent)
                    || !ftp.download(name, *target)) {
                    const QString tag = m_log.add(QStringLiteral("   download file [FAILURE]"));
                    m_log.addError(tag, QStringLiteral(" file or lokal directory dos not exist or with different name"));
                    failed = true;
                } else {
                    m_model.filesToUpload.items.append(*target);
                    m_log.add(QStringLiteral("   download file [OK]"));
                }
            }
            ++m_model.progressPosition;
        }
    }

    closeConnection();
    setLocked(false);
    if (!failed) {
        status(QStringLiteral("FTPBackup erfolgreich durchgeführt"));
        m_log.addNoErrors();
    } else {
        status(QStringLiteral("Fehler beim Übertragen der Daten!"));
        offerTransferLog();
    }
    // The lists must not outlive the backup: the next update would take the fetched server entries
    // as folders and files to delete.
    m_model.foldersToCreate.clear();
    m_model.foldersToRemove.clear();
    m_model.filesToUpload.clear();
    m_model.filesToDelete.clear();
}

// Replaces the registry in each listed directory with the dummy one and then starts a change
// search, with an optional backup beforehand. resyncRunning stays set during that search; the
// paths that end earlier reset it unless the hint window started the re-sync.
void MainController::resyncHomepage()
{
    FileSystem& fs = m_services.fs;
    m_state.resyncRunning = 1;
    const Message::Button answer =
        ask(QStringLiteral("FTPBackup anlegen?"),
            QStringLiteral("Soll ein lokales Backup der aktuellen FTP-Daten angelegt werden?"),
            Message::Icon::Question, Message::Yes | Message::No | Message::Cancel, Message::No);
    // Ending here must not leave the flag behind: a later search would start an upload the
    // user did not ask for. From the hint window the outer search still needs it.
    if (answer == Message::Cancel || (answer != Message::Yes && answer != Message::No)) {
        if (m_state.resyncFromHint != 1)
            m_state.resyncRunning = 0;
        return;
    }
    if (answer == Message::Yes)
        downloadBackup();
    if (!listForRegistryPass()) {
        if (m_state.resyncFromHint != 1)
            m_state.resyncRunning = 0;
        return;
    }

    setLocked(true);
    m_model.phaseCaption = QStringLiteral(" Daten werden erfasst ");
    status(QStringLiteral("Daten für Abgleich werden erfasst, bitte warten..."));
    const QStringList directories = m_model.structure.items;
    m_model.progressMax = 2 * static_cast<int>(directories.size());
    m_model.progressPosition = 0;
    // The protection has to come off before the registries can be overwritten; the loop puts it
    // back directory by directory.
    unprotectRegistries(directories, true);
    const QStringList dummy = Registry::dummyRegistry();
    for (const QString& d : directories) {
        pump();
        const Status written = Registry::write(fs, d, dummy);
        // Protects the file again before the result is looked at, so a failed write does not leave
        // this one open.
        Registry::setProtected(fs, d, true);
        if (!written) {
            m_model.progressPosition = 0;
            m_model.phaseCaption.clear();
            status(QStringLiteral("Reg-Datei konnte nicht geschrieben werden!"));
            setLocked(false);
            if (m_state.resyncFromHint != 1)
                m_state.resyncRunning = 0;
            ask(QStringLiteral("Fehler!"),
                QStringLiteral("Die Reg-Datei im Verzeichnis\n%1\nkonnte nicht geschrieben werden (%2).\n"
                               "Der Abgleich wurde abgebrochen.")
                    .arg(d, written.error),
                Message::Icon::Warning, Message::Ok, Message::Ok);
            return;
        }
        ++m_model.progressPosition;
    }
    m_model.progressPosition = 0;
    m_model.phaseCaption.clear();
    // Unlocks and empties the four change lists first, so that the search starts with free
    // controls and without leftovers, such as those of an earlier search.
    setLocked(false);
    m_model.foldersToCreate.clear();
    m_model.foldersToRemove.clear();
    m_model.filesToUpload.clear();
    m_model.filesToDelete.clear();
    searchChanges();
    if (m_state.invalidNamesFound == 1)
        m_model.enabled.update = false;
    // Left set, the flag would make the next runUpdate return without doing anything.
    m_state.invalidNamesFound = 0;
}
