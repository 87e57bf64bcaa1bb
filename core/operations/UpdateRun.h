#pragma once

#include "CancelToken.h"
#include "ChangeSet.h"
#include "FtpSession.h"
#include "MainView.h"
#include "ProjectPlaces.h"
#include "Reporter.h"
#include "RunJournal.h"
#include "Services.h"

#include <QString>

#include <QSet>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// What an update run came to, with what it did on the server (of its last try).
struct UpdateOutcome
{
    // Refused: the change set was stale, another project's, or held refused names; nothing
    // was sent.
    enum class Kind { Refused, NotConnected, Failed, Cancelled, Sent } kind = Kind::Refused;
    int uploaded = 0, foldersMade = 0, deleted = 0, foldersRemoved = 0;
    qsizetype failures = 0;
    // The change set's items, and those the server confirmed and the registries now record
    // (also after a failure or a cancel: the next search finds only what is still missing).
    qsizetype items = 0, recorded = 0;
    // The registries changed: a search found before measured other ones.
    bool registriesChanged = false;
    // NotConnected: the user asked to check the project's settings now.
    bool settingsWanted = false;
};

// "Aktuallisieren": applies a change set to the server in four phases (delete files, remove
// folders deepest first, make folders, upload files), then records what its search saw in the
// registries. Each step the server confirmed is journalled as it comes: after errors, a
// cancel or a kill the registries record what arrived, and the next run looks at the folders
// this one sent into before it sends. After errors the user may start it again; it then sends
// only what was not confirmed.
class UpdateRun
{
public:
    UpdateRun(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions, CancelToken& cancel);

    // `isCurrent`: the set was found for the present project since the last event that changes
    // what a search would find; a stale one is refused. After Sent the registries record it.
    UpdateOutcome run(const ChangeSet& changes, bool isCurrent);

    // Why a change set must not be sent now, or nothing.
    static std::optional<QString> refusal(const ChangeSet& changes, bool isCurrent);

private:
    // One run from connecting to closing the connection.
    UpdateOutcome::Kind sendOnce();
    struct Uploads;
    void applyChanges(Uploads* uploads);
    struct Removals
    {
        QList<ChangeItem> files, folders;
    };
    std::pair<Removals, Removals> removalsAroundTheUploads() const;
    // The item that names the server directory itself.
    ChangeItem serverDirectoryItem() const;
    // Takes that item out of the folders to remove; true, logged as a failure, when there was one.
    bool refuseStrayServerDirectoryItems();
    // Takes the folders that hold what the user leaves out (the walk's finding) out of those to
    // remove.
    void keepFoldersHoldingLeftOut(const QStringList& holders);
    // The window's lists show what the run works on, the folders and files the walk found
    // included.
    void showWork();

    enum class Action { DeleteFile, RemoveFolder, MakeFolder, Upload, CaseRename };
    // The texts of one phase: status line, protocol lines and the reason of a failure.
    struct Phase
    {
        Action action;
        QString statusText, triedText, failedText, reason, doneText;
        // Logged when the step failed but its result is there already (a run before was
        // interrupted after the server acted); empty when that cannot be told.
        QString alreadyDoneText;
        // Whether the window is updated right after the status text.
        bool showsStatus;
    };
    // One server step: the folder to enter, the name to act on, the path the protocol shows.
    struct Step
    {
        QString folder, name, shownPath, localPath;
        QString newName = {}; // of a rename
    };
    static const Phase& phase(Action action);
    void applyPhase(Action action, const QList<ChangeItem>& items, bool deepestFirst);
    // The uploads go on connections of their own (several at once where allowed). Those into
    // folders that the deletions and new folders leave alone are handed out before the walk,
    // so that more connections log in meanwhile where they pay; they begin once the walk has
    // read the server (release), and the run's own connection joins once its deletions and new
    // folders are done (finishUploads, which reports every upload in item order). Nothing
    // when there is nothing to upload or no connection of their own to be had.
    std::unique_ptr<Uploads> startUploads();
    void finishUploads(Uploads& uploads);
    void reportUploadsBeforeTheCancel(Uploads& uploads);
    // Whether the upload of `item` (a local one) may go while the deletions and new folders
    // are still under way; what holds uploads back is gathered once for all of them.
    struct HeldBack;
    HeldBack heldBack() const;
    bool mayGoEarly(const ChangeItem& item, const Step& step, const HeldBack& held) const;
    // Names changed in letter case only, before everything else: the other items name the
    // folders in their new spelling.
    void renameCaseChanges();
    Step stepFor(Action action, const ChangeItem& item) const;
    static Step caseRenameStep(const CaseRename& change);
    // Whether the step's result is on the server.
    bool apply(const Phase& phase, const Step& step);
    // The steps of every item: the status line, the protocol line of the try, and whether the
    // item may be sent at all (logged as a failure when not).
    bool begin(const Phase& phase, const Step& step);
    void end(const Phase& phase, const Status& done);
    Status send(Action action, const Step& step);
    static bool mayBeDoneAlready(const Status& failure);
    bool isAlreadyDone(Action action, const Step& step);

    // The server as the journal knows it: address, user and directory.
    QString serverKey() const;
    // Before anything is sent: the folders an interrupted run to this server sent into are
    // listed, and the leftovers of its uploads cut off there removed. Gives the folders that
    // could not be looked at (the next run looks again).
    QStringList lookAfterInterruption();
    // The server folders the run's uploads go into.
    QStringList uploadFolders() const;
    // What a change set that doubts the record has its registries forget until confirmed.
    QList<std::pair<QString, QString>> doubted() const;
    // The server confirmed the step: the journal keeps it.
    void confirm(Action action, const Step& step);
    // The local directory whose registry records an entry of the server folder.
    QString localDirectoryOf(QString serverFolder) const;
    static QString confirmationKey(Action action, const Step& step);
    bool isConfirmed(Action action, const Step& step) const;
    // After a try that did not send everything: what arrived goes into the registries, and a
    // repeat sends only the rest.
    void recordConfirmed();
    void dropConfirmed();
    qsizetype itemCount() const;
    qsizetype confirmedItemCount() const;
    // "12 Dateien hochgeladen, 1 Ordner angelegt, ..., 0 Fehler" for the memo.
    QString summary() const;
    UpdateOutcome outcome(UpdateOutcome::Kind kind) const;
    void recordSent();
    bool askToRepeat();

    ProjectPlaces m_places;
    Services& m_services;
    Reporter& m_report;
    Questions& m_questions;
    CancelToken& m_cancel;
    FtpSession m_session;
    ChangeSet m_changes;
    // What one try works on: the change set's server items and what the walk finds below them.
    QList<ChangeItem> m_foldersToRemove, m_filesToDelete;
    bool m_failed = false;
    // What the run's own connection measured as it logged in.
    FtpSession::Connection m_connection;
    qsizetype m_failures = 0; // of the try: the steps that failed and what the walk could not read
    int m_done[5] = {}; // items whose result is on the server, by action
    std::unique_ptr<RunJournal> m_journal;
    // What the server confirmed in every try, by confirmationKey; written by the upload
    // connections as well.
    mutable std::mutex m_confirmedMutex;
    QSet<QString> m_confirmed;
    bool m_registriesChanged = false;
};
