#include "UpdateRun.h"

#include "ChangeItem.h"
#include "FileSystem.h"
#include "FtpClient.h"
#include "ParallelTransfers.h"
#include "RecordingMarks.h"
#include "RegistryCreation.h"
#include "TransferWatch.h"
#include "WholeUpload.h"

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <iterator>

struct UpdateRun::Uploads
{
    std::vector<Step> steps;
    std::vector<std::size_t> jobOf; // the job of each step; past the end for a step not sent
    std::vector<std::size_t> stepOf; // the step of each job
    std::vector<ParallelTransfers::Job> later; // the jobs that wait for the run's own connection
    std::size_t early = 0;                     // the jobs handed out first, before the later ones
    std::size_t files = 0;
    qint64 totalBytes = 0;
    std::unique_ptr<ParallelTransfers> transfers;
    QElapsedTimer released; // since the first uploads may go
};

namespace {

// A server folder as a key: without its closing "/", in one letter case.
QString folderKey(QString folder)
{
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder.toCaseFolded();
}

} // namespace

struct UpdateRun::HeldBack
{
    bool everything = false;
    QSet<QString> touchedFolders; // server folders (as keys) the run deletes or removes in
    QSet<QString> madeFolders;    // local folders the run makes
};

UpdateRun::UpdateRun(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions, CancelToken& cancel)
    : m_places(places), m_services(services), m_report(report), m_questions(questions), m_cancel(cancel),
      m_session(places, services, report, questions, cancel)
{
}

UpdateOutcome UpdateRun::run(const ChangeSet& changes, bool isCurrent)
{
    if (const std::optional<QString> why = refusal(changes, isCurrent)) {
        m_report.status(*why);
        return {};
    }
    m_changes = changes;
    m_journal = std::make_unique<RunJournal>(m_services.fs, m_places.localRoot, serverKey(), m_changes.record);
    // A first run that ends early leaves the button as it is; once repeated, it is switched off.
    bool repeated = false;
    UpdateOutcome::Kind kind = UpdateOutcome::Kind::NotConnected;
    for (;;) {
        kind = sendOnce();
        if (kind == UpdateOutcome::Kind::Sent) {
            recordSent();
            break;
        }
        if (kind == UpdateOutcome::Kind::NotConnected) {
            if (!repeated)
                return outcome(kind);
            break;
        }
        // What the server confirmed is recorded; the next search, or the repeat, finds what is
        // still to do.
        recordConfirmed();
        if (kind == UpdateOutcome::Kind::Cancelled) {
            m_report.reportCancelled();
            break;
        }
        if (!askToRepeat()) {
            if (!repeated)
                return outcome(kind);
            break;
        }
        repeated = true;
        dropConfirmed();
    }
    m_report.withdrawUpdate();
    return outcome(kind);
}

// Short enough for the status line; the memo keeps them.
std::optional<QString> UpdateRun::refusal(const ChangeSet& changes, bool isCurrent)
{
    if (changes.isEmpty())
        return QStringLiteral("Nichts übertragen: bitte zuerst suchen.");
    if (!isCurrent)
        return QStringLiteral("Nichts übertragen: Suche veraltet, bitte neu suchen.");
    if (!changes.refusedNames.isEmpty())
        return QStringLiteral("Nichts übertragen: ungültige Namen, bitte korrigieren.");
    return std::nullopt;
}

UpdateOutcome UpdateRun::outcome(UpdateOutcome::Kind kind) const
{
    UpdateOutcome result{kind,
                         m_done[static_cast<int>(Action::Upload)],
                         m_done[static_cast<int>(Action::MakeFolder)],
                         m_done[static_cast<int>(Action::DeleteFile)],
                         m_done[static_cast<int>(Action::RemoveFolder)],
                         m_failures};
    result.items = itemCount();
    result.recorded = kind == UpdateOutcome::Kind::Sent ? result.items : confirmedItemCount();
    result.registriesChanged = m_registriesChanged;
    result.settingsWanted = kind == UpdateOutcome::Kind::NotConnected && m_connection.settingsWanted;
    return result;
}

UpdateOutcome::Kind UpdateRun::sendOnce()
{
    m_report.setLocked(true);
    m_connection = m_session.ConnectAndVerify(FtpSession::Wording::UpdateRun);
    if (!m_connection)
        return UpdateOutcome::Kind::NotConnected;
    m_report.allowCancel(true);
    // A cancel heard before the run could be cancelled was for an earlier one.
    m_cancel.reset();
    std::fill(std::begin(m_done), std::end(m_done), 0);
    m_failures = 0;
    m_foldersToRemove = m_changes.foldersToRemove;
    m_filesToDelete = m_changes.filesToDelete;

    m_failed = false;
    // What an interrupted run left in the folders it sent into is settled first; this run's
    // folders are on the disk before anything is sent.
    m_changes.foldersToLookAt = lookAfterInterruption();
    if (const Status begun = m_journal->begin(uploadFolders() + m_changes.foldersToLookAt, doubted()); !begun)
        m_report.memo(m_changes.doubtsTheRecord
                          ? QStringLiteral("Die Bestätigungen des Servers können nicht mitgeschrieben werden (%1): "
                                           "bricht der Lauf ab, findet erst eine neue Prüfung des Servers, was fehlt.")
                                .arg(begun.error)
                          : QStringLiteral("Die Bestätigungen des Servers können nicht mitgeschrieben werden (%1): "
                                           "bricht der Lauf ab, überträgt der nächste alles noch einmal.")
                                .arg(begun.error));
    renameCaseChanges();
    const bool stray = refuseStrayServerDirectoryItems();
    std::unique_ptr<Uploads> uploads = startUploads();
    const FtpSession::Walk walk = m_session.ExpandServerFolders(
        QStringLiteral("Zu löschende Verzeichnisstruktur wird ausgelesen, Bitte Warten..."), m_foldersToRemove,
        m_filesToDelete, nullptr, &m_changes.leftOut);
    m_failed = m_failed || stray || walk.result != FtpSession::WalkResult::Complete;
    keepFoldersHoldingLeftOut(walk.holdingLeftOut);
    showWork();
    // Each item a share of the bar, which uploads fill by bytes.
    m_report.setProgressMax(kBarUnitsPerItem
                            * static_cast<int>(m_changes.foldersToCreate.size() + m_foldersToRemove.size()
                                               + m_changes.filesToUpload.size() + m_filesToDelete.size()));
    m_report.setProgress(0);
    m_report.setPhase(QStringLiteral(" Daten werden aktuallisiert "));
    // A listing that failed leaves the server's content unknown: nothing is changed then.
    if (walk.result != FtpSession::WalkResult::ListingFailed)
        applyChanges(uploads.get());
    // Uploads not reported (a listing failed, a cancel) end here: their connections stop, and
    // the run's own one is back in its hands before it says goodbye.
    uploads.reset();

    m_report.allowCancel(false);
    m_session.closeConnection();
    m_failures += walk.failures();
    m_report.memo(summary());
    showWork();
    m_report.setLocked(false);
    if (m_cancel.isRequested())
        return UpdateOutcome::Kind::Cancelled;
    return m_failed ? UpdateOutcome::Kind::Failed : UpdateOutcome::Kind::Sent;
}

void UpdateRun::showWork()
{
    m_report.showLists(ChangeItem::texts(m_changes.foldersToCreate), ChangeItem::texts(m_foldersToRemove),
                       ChangeItem::texts(m_changes.filesToUpload), ChangeItem::texts(m_filesToDelete));
}

void UpdateRun::applyChanges(Uploads* uploads)
{
    // A cancel that came in the walk's last moments (its last listing, or before it, where
    // there was nothing to list) lets no upload begin.
    if (uploads && !m_cancel.isRequested()) {
        uploads->transfers->release();
        uploads->released.start();
    }
    const auto [first, later] = removalsAroundTheUploads();
    applyPhase(Action::DeleteFile, first.files, false);
    applyPhase(Action::RemoveFolder, first.folders, true);
    applyPhase(Action::MakeFolder, m_changes.foldersToCreate, false);
    // Every folder an upload needs exists by now. The uploads run on connections of their own,
    // beside the window's thread: a window opened meanwhile does not hold them up.
    if (m_cancel.isRequested()) {
        if (uploads)
            reportUploadsBeforeTheCancel(*uploads);
        return;
    }
    if (uploads)
        finishUploads(*uploads);
    else
        applyPhase(Action::Upload, m_changes.filesToUpload, false);
    applyPhase(Action::DeleteFile, later.files, false);
    applyPhase(Action::RemoveFolder, later.folders, true);
}

// What is deleted and removed before the uploads, and what after them. A set that removes
// last (the re-sync's) has only the entries go first whose name an upload or a new folder takes
// (letter case aside: a server may not tell them apart), with what they hold; any other set
// has all go first.
std::pair<UpdateRun::Removals, UpdateRun::Removals> UpdateRun::removalsAroundTheUploads() const
{
    if (!m_changes.removesLast)
        return {{m_filesToDelete, m_foldersToRemove}, {}};
    QSet<QString> taken;
    for (const QList<ChangeItem>* items : {&m_changes.foldersToCreate, &m_changes.filesToUpload}) {
        for (const ChangeItem& item : *items)
            taken.insert(folderKey(m_places.serverPathOf(item.path())));
    }
    QStringList inTheWay; // folders, as keys with a closing "/"
    for (const ChangeItem& item : m_foldersToRemove) {
        if (taken.contains(folderKey(item.path())))
            inTheWay.append(folderKey(item.path()) + QLatin1Char('/'));
    }
    const auto goesFirst = [&](const ChangeItem& item) {
        const QString key = folderKey(item.path());
        return taken.contains(key) || std::any_of(inTheWay.cbegin(), inTheWay.cend(), [&](const QString& folder) {
                   return key.startsWith(folder);
               });
    };
    Removals first, later;
    for (const ChangeItem& item : m_filesToDelete)
        (goesFirst(item) ? first : later).files.append(item);
    for (const ChangeItem& item : m_foldersToRemove)
        (goesFirst(item) ? first : later).folders.append(item);
    return {first, later};
}

// The server directory itself is never removed: that item would have the walk queue the whole
// site for deletion.
bool UpdateRun::refuseStrayServerDirectoryItems()
{
    QList<ChangeItem>& folders = m_foldersToRemove;
    bool refused = false;
    for (qsizetype i = folders.size() - 1; i >= 0; --i) {
        if (folders[i] != serverDirectoryItem())
            continue;
        m_report.log().add(phase(Action::RemoveFolder).triedText + m_places.serverDirectory);
        const QString tag = m_report.log().add(phase(Action::RemoveFolder).failedText);
        m_report.log().addError(tag, QStringLiteral(" not sent: path outside the server directory"));
        ++m_failures;
        folders.removeAt(i);
        refused = true;
    }
    return refused;
}

// A folder that holds something the user leaves out stays, with what it holds; the rest of
// it goes.
void UpdateRun::keepFoldersHoldingLeftOut(const QStringList& holders)
{
    if (holders.isEmpty())
        return;
    const ChangeItem serverDirectory = serverDirectoryItem();
    QList<ChangeItem> toRemove;
    for (const ChangeItem& item : std::as_const(m_foldersToRemove)) {
        const QString folder = item.path();
        const bool holds = item != serverDirectory && std::any_of(holders.cbegin(), holders.cend(), [&](const QString& h) {
            return h == folder || h.startsWith(folder + QLatin1Char('/'));
        });
        if (holds)
            m_report.log().add(QStringLiteral("   directory stays, it holds what is left out ---> ") + folder);
        else
            toRemove.append(item);
    }
    m_foldersToRemove = std::move(toRemove);
}

ChangeItem UpdateRun::serverDirectoryItem() const
{
    return {QString(), m_places.serverDirectory};
}

const UpdateRun::Phase& UpdateRun::phase(Action action)
{
    static const Phase phases[] = {
        {Action::DeleteFile, QStringLiteral("Lösche Datei --> "), QStringLiteral("   try to delete file ---> "),
         QStringLiteral("   delete file [FAILURE]"), QStringLiteral(" file dos not exist or with different name"),
         QStringLiteral("   delete file [OK]"), QStringLiteral("   file already gone [OK]"), false},
        {Action::RemoveFolder, QStringLiteral("Lösche Ordner --> "), QStringLiteral("   try to delete directory ---> "),
         QStringLiteral("   read directory [FAILURE]"), QStringLiteral(" dir dos not exist or with different name"),
         QStringLiteral("   delete directory [OK]"), QStringLiteral("   directory already gone [OK]"), true},
        {Action::MakeFolder, QStringLiteral("Erstelle Ordner --> "), QStringLiteral("   make directory ---> "),
         QStringLiteral("   make directory [FAILURE]"), QStringLiteral(" dir may already exists"),
         QStringLiteral("   directory [OK]"), QStringLiteral("   directory already exists [OK]"), true},
        {Action::Upload, QStringLiteral("Übertrage Datei --> "), QStringLiteral("   try to upload file ---> "),
         QStringLiteral("   read directory [FAILURE]"),
         QStringLiteral(" failure during connection, that`s a bad thing man"), QStringLiteral("   upload file [OK]"),
         QString(), true},
        {Action::CaseRename, QStringLiteral("Benenne um --> "), QStringLiteral("   try to rename ---> "),
         QStringLiteral("   rename [FAILURE]"), QStringLiteral(" Umbenennen vom Server abgelehnt"),
         QStringLiteral("   rename [OK]"), QStringLiteral("   already renamed [OK]"), true},
    };
    return phases[static_cast<int>(action)];
}

void UpdateRun::applyPhase(Action action, const QList<ChangeItem>& items, bool deepestFirst)
{
    const QList<ChangeItem> work = items;
    for (qsizetype i = 0; i < work.size() && !m_cancel.isRequested(); ++i)
        apply(phase(action), stepFor(action, work[deepestFirst ? work.size() - 1 - i : i]));
}

UpdateRun::Step UpdateRun::caseRenameStep(const CaseRename& change)
{
    return {change.serverFolder, change.from, change.serverFolder + change.from + QStringLiteral(" ---> ") + change.to,
            QString(), change.to};
}

UpdateRun::Step UpdateRun::stepFor(Action action, const ChangeItem& item) const
{
    switch (action) {
    case Action::DeleteFile:
        return {item.folder(), item.name().toString(), item.folder() + QLatin1Char('/') + item.name().toString(), {}};
    case Action::RemoveFolder:
        return {item.directory().toString(), item.name().toString(), item.path(), {}};
    case Action::MakeFolder:
    case Action::Upload:
    case Action::CaseRename: // made by renameCaseChanges()
        break;
    }
    // Local items: the same folder below the server directory.
    const QString serverFolder = m_places.serverPathOf(item.directory().toString());
    return {serverFolder, item.name().toString(), serverFolder + item.name().toString(), item.path()};
}

void UpdateRun::renameCaseChanges()
{
    const Phase& rename = phase(Action::CaseRename);
    for (const CaseRename& change : std::as_const(m_changes.caseRenames)) {
        if (m_cancel.isRequested())
            return;
        if (apply(rename, caseRenameStep(change)))
            m_report.memo(QStringLiteral("Umbenannt: %1%2 → %3").arg(change.serverFolder, change.from, change.to));
    }
}

std::unique_ptr<UpdateRun::Uploads> UpdateRun::startUploads()
{
    const QList<ChangeItem>& items = m_changes.filesToUpload;
    if (!m_services.newFtpClient || items.isEmpty())
        return nullptr;
    auto uploads = std::make_unique<Uploads>();
    std::vector<ParallelTransfers::Job> early;
    std::vector<bool> isEarly;
    const HeldBack held = heldBack();
    for (const ChangeItem& item : items) {
        uploads->steps.push_back(stepFor(Action::Upload, item));
        const Step& step = uploads->steps.back();
        if (!m_session.isInsideServerDirectory(step.folder, step.name)) {
            isEarly.push_back(false);
            uploads->jobOf.push_back(SIZE_MAX);
            continue;
        }
        ParallelTransfers::Job job{step.folder, step.name, step.localPath, -1, m_services.fs.fileSize(step.localPath)};
        uploads->totalBytes += std::max<qint64>(job.localSize, 0);
        isEarly.push_back(mayGoEarly(item, step, held));
        uploads->jobOf.push_back(isEarly.back() ? early.size() : uploads->later.size());
        (isEarly.back() ? early : uploads->later).push_back(std::move(job));
    }
    // The later ones follow the early ones in the queue.
    for (std::size_t i = 0; i < isEarly.size(); ++i) {
        if (!isEarly[i] && uploads->jobOf[i] != SIZE_MAX)
            uploads->jobOf[i] += early.size();
    }
    uploads->early = early.size();
    uploads->files = early.size() + uploads->later.size();
    uploads->stepOf.resize(uploads->files);
    for (std::size_t i = 0; i < uploads->jobOf.size(); ++i)
        if (uploads->jobOf[i] != SIZE_MAX)
            uploads->stepOf[uploads->jobOf[i]] = i;
    ParallelTransfers::Login login{m_places.serverAddress, m_places.userName, m_places.password, m_connection.loginMs};
    if (m_connection.roundTripNs >= 0)
        login.jobGuessNs = m_connection.roundTripNs * WholeUpload::kRoundTrips;
    uploads->transfers = std::make_unique<ParallelTransfers>(
        ParallelTransfers::Direction::Upload, m_services.newFtpClient, login, m_services.transferConnections(),
        std::move(early), &m_services.ftp, ParallelTransfers::Queue::Open, ParallelTransfers::Start::Later);
    // Journalled the moment the server confirmed it, not when the protocol gets to it.
    uploads->transfers->onFinished([this, steps = uploads.get()](std::size_t job, const Status& result) {
        if (result)
            confirm(Action::Upload, steps->steps[steps->stepOf[job]]);
    });
    return uploads;
}

// Nothing goes early where the whole server directory is emptied first.
UpdateRun::HeldBack UpdateRun::heldBack() const
{
    HeldBack held;
    held.everything = m_foldersToRemove.contains(serverDirectoryItem());
    for (const QList<ChangeItem>* items : {&m_filesToDelete, &m_foldersToRemove}) {
        for (const ChangeItem& item : *items)
            held.touchedFolders.insert(folderKey(item.directory().toString()));
    }
    for (const ChangeItem& made : m_changes.foldersToCreate)
        held.madeFolders.insert(made.path());
    return held;
}

// Its folder is there already, and nothing in it is deleted or removed: a name deleted there
// may come back in another letter case, or as a file where a folder was.
bool UpdateRun::mayGoEarly(const ChangeItem& item, const Step& step, const HeldBack& held) const
{
    if (held.everything || held.touchedFolders.contains(folderKey(step.folder)))
        return false;
    // Inside a folder the run makes: one of the folders on the way up is made.
    const QStringView directory = item.directory();
    const QChar separator = m_services.fs.separator();
    for (qsizetype end = directory.size() - 1; end > 0; end = directory.lastIndexOf(separator, end - 1)) {
        if (held.madeFolders.contains(directory.left(end).toString()))
            return false;
    }
    return true;
}

void UpdateRun::finishUploads(Uploads& uploads)
{
    ParallelTransfers& transfers = *uploads.transfers;
    for (ParallelTransfers::Job& job : uploads.later)
        transfers.add(std::move(job));
    transfers.close();
    transfers.lend();
    const Phase& upload = phase(Action::Upload);
    // The big bar moves by bytes through the uploads' share of it.
    TransferWatch watch(m_report, m_cancel, transfers, uploads.files, uploads.totalBytes, m_report.progress(),
                        kBarUnitsPerItem * static_cast<int>(uploads.steps.size()), 0, uploads.released);
    for (std::size_t i = 0; i < uploads.steps.size() && !m_cancel.isRequested(); ++i) {
        if (begin(upload, uploads.steps[i]))
            end(upload, watch.resultOf(uploads.jobOf[i]));
    }
    watch.waitForEnd();
}

// A cancel while the run's own connection deleted: the uploads that went beside stop, and the
// protocol names those whose end was heard before (one cut off between its last command and
// the reply may have arrived unheard: like any cancelled step, it is not named).
void UpdateRun::reportUploadsBeforeTheCancel(Uploads& uploads)
{
    ParallelTransfers& transfers = *uploads.transfers;
    transfers.cancel();
    transfers.waitForEnd([this] { m_report.pump(); });
    const Phase& upload = phase(Action::Upload);
    for (std::size_t i = 0; i < uploads.steps.size(); ++i) {
        // Only the early ones were handed out.
        if (uploads.jobOf[i] >= uploads.early)
            continue;
        // Every connection has ended: the result is there, or the job never began (cancelled).
        const Status done = transfers.resultOf(uploads.jobOf[i], [] {});
        if (done.is(Failure::Cancelled))
            continue;
        m_report.log().add(upload.triedText + uploads.steps[i].shownPath);
        end(upload, done);
    }
}

bool UpdateRun::begin(const Phase& phase, const Step& step)
{
    m_report.pump();
    m_report.status(phase.statusText + step.name);
    if (phase.showsStatus)
        m_report.show();
    m_report.log().add(phase.triedText + step.shownPath);
    // Whatever an item says, no command leaves the project's server directory.
    if (m_session.isInsideServerDirectory(step.folder, step.name))
        return true;
    const QString tag = m_report.log().add(phase.failedText);
    m_report.log().addError(tag, QStringLiteral(" not sent: path outside the server directory"));
    ++m_failures;
    m_failed = true;
    m_report.advance(kBarUnitsPerItem);
    return false;
}

void UpdateRun::end(const Phase& phase, const Status& done)
{
    // A step the user cancelled failed at nothing: the run's one line says it was cancelled.
    if (done.is(Failure::Cancelled)) {
        m_report.advance(kBarUnitsPerItem);
        return;
    }
    if (done) {
        m_report.log().add(phase.doneText);
        ++m_done[static_cast<int>(phase.action)];
    } else {
        const QString tag = m_report.log().add(phase.failedText);
        // An upload the server did not confirm says why.
        const bool unconfirmed = done.error.startsWith(WholeUpload::unconfirmed());
        m_report.log().addError(tag, unconfirmed ? QLatin1Char(' ') + done.error : phase.reason);
        ++m_failures;
        m_failed = true;
    }
    m_report.advance(kBarUnitsPerItem);
}

bool UpdateRun::apply(const Phase& phase, const Step& step)
{
    if (!begin(phase, step))
        return false;
    // The commands name their entry by its full path where the protocol can: no folder is
    // entered for them.
    Status done = m_session.useDirectory(step.folder);
    if (done)
        done = send(phase.action, step);
    if (!done && mayBeDoneAlready(done) && isAlreadyDone(phase.action, step)) {
        m_report.log().add(phase.alreadyDoneText);
        ++m_done[static_cast<int>(phase.action)];
        m_report.advance(kBarUnitsPerItem);
        confirm(phase.action, step);
        return true;
    }
    end(phase, done);
    if (done)
        confirm(phase.action, step);
    return bool(done);
}

// The server refused (a missing entry is refused too), or the connection broke between the
// command's effect and its reply. A "not now", a cancel or a local fault left things as they were.
bool UpdateRun::mayBeDoneAlready(const Status& failure)
{
    return failure.is(Failure::Refused) || failure.is(Failure::ConnectionLost);
}

bool UpdateRun::isAlreadyDone(Action action, const Step& step)
{
    switch (action) {
    case Action::DeleteFile:
    case Action::RemoveFolder: return m_session.isGone(step.folder, step.name);
    // The server lets us enter it: it is there.
    case Action::MakeFolder: return bool(m_session.enterDirectory(step.folder + step.name));
    case Action::Upload: return false;
    // Done when the new spelling is listed; a server that ignores letter case lists only that.
    case Action::CaseRename: return m_session.isListed(step.folder, step.newName);
    }
    return false;
}

Status UpdateRun::send(Action action, const Step& step)
{
    FtpClient& ftp = m_services.ftp;
    switch (action) {
    case Action::DeleteFile: return ftp.deleteFile(step.name);
    case Action::RemoveFolder: return ftp.removeDirectory(step.name);
    case Action::MakeFolder: return ftp.makeDirectory(step.name);
    case Action::Upload: return WholeUpload::send(ftp, step.localPath, m_services.fs.fileSize(step.localPath), step.name);
    case Action::CaseRename: return ftp.rename(step.name, step.newName);
    }
    return Status::failure(Failure::Local, QString());
}

QString UpdateRun::summary() const
{
    return counted(m_done[static_cast<int>(Action::Upload)], "Datei hochgeladen", "Dateien hochgeladen") + QStringLiteral(", ")
           + counted(m_done[static_cast<int>(Action::MakeFolder)], "Ordner angelegt", "Ordner angelegt") + QStringLiteral(", ")
           + counted(m_done[static_cast<int>(Action::DeleteFile)], "Datei gelöscht", "Dateien gelöscht") + QStringLiteral(", ")
           + counted(m_done[static_cast<int>(Action::RemoveFolder)], "Ordner gelöscht", "Ordner gelöscht") + QStringLiteral(", ")
           + QString::number(m_failures) + QStringLiteral(" Fehler");
}

void UpdateRun::recordSent()
{
    m_report.status(QStringLiteral("Aktuallisierung erfolgreich durchgeführt"));
    m_report.log().addNoErrors();
    m_registriesChanged = true;
    // The registries hold all the journal holds; where they could not be written, the journal
    // puts what was confirmed into them.
    if (RegistryCreation(m_places, m_services, m_report, m_questions).record(m_changes.record))
        static_cast<void>(RunJournal::forget(m_services.fs, m_places.localRoot, serverKey()));
    else
        static_cast<void>(RunJournal::settle(m_services.fs, m_places.localRoot, m_services.formats, m_services.utcOffset()));
}

QString UpdateRun::serverKey() const
{
    return RunJournal::serverOf(m_places);
}

QList<std::pair<QString, QString>> UpdateRun::doubted() const
{
    QList<std::pair<QString, QString>> entries;
    if (!m_changes.doubtsTheRecord)
        return entries;
    for (const QList<ChangeItem>* items : {&m_changes.foldersToCreate, &m_changes.filesToUpload})
        for (const ChangeItem& item : *items)
            entries.append({item.folder(), item.name().toString()});
    return entries;
}

QStringList UpdateRun::uploadFolders() const
{
    QStringList folders;
    QSet<QString> seen;
    for (const ChangeItem& item : m_changes.filesToUpload) {
        const QStringView directory = item.directory();
        if (!seen.contains(directory.toString())) {
            seen.insert(directory.toString());
            folders.append(m_places.serverPathOf(directory.toString()));
        }
    }
    return folders;
}

QStringList UpdateRun::lookAfterInterruption()
{
    const QStringList& folders = m_changes.foldersToLookAt;
    if (folders.isEmpty())
        return {};
    m_report.status(QStringLiteral("Ordner des unterbrochenen Laufs werden geprüft..."));
    FtpClient& ftp = m_services.ftp;
    const QString prefix = WholeUpload::temporaryName(QString());
    QStringList unseen;
    int removed = 0;
    for (const QString& folder : folders) {
        m_report.pump();
        // A folder outside the server directory is never entered, whatever the journal says.
        if (!m_session.isInsideServerDirectory(folder, QStringLiteral("x")))
            continue;
        if (m_cancel.isRequested()) {
            unseen.append(folder);
            continue;
        }
        // A folder the server refuses to enter is gone (or not ours to look at): nothing to
        // settle there.
        if (const Status entered = m_session.useDirectory(folder); !entered) {
            if (!entered.is(Failure::Refused))
                unseen.append(folder);
            continue;
        }
        const Result<QStringList> names = ftp.namesListing();
        if (!names) {
            unseen.append(folder);
            continue;
        }
        for (const QString& name : *names) {
            const QString plain = name.section(QLatin1Char('/'), -1);
            if (!plain.startsWith(prefix) || plain.size() == prefix.size())
                continue;
            m_report.log().add(QStringLiteral("   delete leftover of an interrupted upload ---> ") + folder + QLatin1Char('/') + plain);
            const Status deleted = ftp.deleteFile(plain);
            if (deleted) {
                m_report.log().add(QStringLiteral("   delete file [OK]"));
                ++removed;
            } else {
                const QString tag = m_report.log().add(QStringLiteral("   delete file [FAILURE]"));
                m_report.log().addError(tag, QLatin1Char(' ') + deleted.error);
                unseen.append(folder);
            }
        }
    }
    if (removed > 0)
        m_report.memo(QStringLiteral("Reste unterbrochener Übertragungen auf dem Server entfernt: %1").arg(removed));
    return unseen;
}

QString UpdateRun::confirmationKey(Action action, const Step& step)
{
    return QString::number(static_cast<int>(action)) + step.shownPath;
}

bool UpdateRun::isConfirmed(Action action, const Step& step) const
{
    const std::lock_guard lock(m_confirmedMutex);
    return m_confirmed.contains(confirmationKey(action, step));
}

QString UpdateRun::localDirectoryOf(QString serverFolder) const
{
    while (serverFolder.endsWith(QLatin1Char('/')))
        serverFolder.chop(1);
    return m_places.localPathOf(serverFolder);
}

// From the run's thread and the upload connections' alike.
void UpdateRun::confirm(Action action, const Step& step)
{
    {
        const std::lock_guard lock(m_confirmedMutex);
        m_confirmed.insert(confirmationKey(action, step));
    }
    const auto localDirectory = [&step, this] {
        return step.localPath.left(std::max<qsizetype>(step.localPath.lastIndexOf(m_places.separator), 0));
    };
    switch (action) {
    case Action::Upload:
    case Action::MakeFolder: m_journal->confirmArrived(localDirectory(), step.name); break;
    case Action::DeleteFile:
    case Action::RemoveFolder: m_journal->confirmGone(localDirectoryOf(step.folder), step.name); break;
    case Action::CaseRename: m_journal->confirmArrived(localDirectoryOf(step.folder), step.newName); break;
    }
}

void UpdateRun::recordConfirmed()
{
    const RunJournal::Settled settled =
        RunJournal::settle(m_services.fs, m_places.localRoot, m_services.formats, m_services.utcOffset());
    if (settled.registries > 0) {
        m_registriesChanged = true;
        // What this project's run confirmed: the registries are its own.
        RecordingMarks(m_services).remember(m_places);
    }
    if (!settled.status)
        m_report.memo(QStringLiteral("Die Reg-Dateien konnten nicht nachgetragen werden (%1): die nächste Suche holt es nach.")
                          .arg(settled.status.error));
    m_report.memo(QStringLiteral("%1 von %2 übertragen und erfasst").arg(confirmedItemCount()).arg(itemCount()));
}

// The items of the change set whose step the server confirmed leave it.
void UpdateRun::dropConfirmed()
{
    const auto drop = [this](QList<ChangeItem>& items, Action action) {
        items.removeIf([&](const ChangeItem& item) { return isConfirmed(action, stepFor(action, item)); });
    };
    drop(m_changes.filesToUpload, Action::Upload);
    drop(m_changes.foldersToCreate, Action::MakeFolder);
    drop(m_changes.filesToDelete, Action::DeleteFile);
    drop(m_changes.foldersToRemove, Action::RemoveFolder);
    m_changes.caseRenames.removeIf([this](const CaseRename& change) {
        return isConfirmed(Action::CaseRename, caseRenameStep(change));
    });
}

qsizetype UpdateRun::itemCount() const
{
    return m_changes.filesToUpload.size() + m_changes.foldersToCreate.size() + m_changes.filesToDelete.size()
           + m_changes.foldersToRemove.size() + m_changes.caseRenames.size();
}

qsizetype UpdateRun::confirmedItemCount() const
{
    qsizetype count = 0;
    const auto add = [&](const QList<ChangeItem>& items, Action action) {
        for (const ChangeItem& item : items)
            count += isConfirmed(action, stepFor(action, item)) ? 1 : 0;
    };
    add(m_changes.filesToUpload, Action::Upload);
    add(m_changes.foldersToCreate, Action::MakeFolder);
    add(m_changes.filesToDelete, Action::DeleteFile);
    add(m_changes.foldersToRemove, Action::RemoveFolder);
    for (const CaseRename& change : m_changes.caseRenames)
        count += isConfirmed(Action::CaseRename, caseRenameStep(change)) ? 1 : 0;
    return count;
}

bool UpdateRun::askToRepeat()
{
    m_report.status(QStringLiteral("Fehler beim Übertragen der Daten!"));
    m_session.offerTransferLog();
    return m_questions.ask(QString(), QStringLiteral("Aktualisierung erneut starten?"), Message::Icon::Question,
                 Message::Yes | Message::No, Message::Yes)
           == Message::Yes;
}
