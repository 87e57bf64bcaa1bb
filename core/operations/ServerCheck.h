#pragma once

#include "CancelToken.h"
#include "ChangeSet.h"
#include "MainView.h"
#include "ProjectPlaces.h"
#include "Reporter.h"
#include "ServerComparison.h"
#include "Services.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class ServerWalk;

// "Server prüfen": the change search (what changed on the site since the last upload) and,
// beside it, what the listing of the whole server directory shows differs from the site: files
// and folders missing there, files of another size, and what the site does not hold (what the
// user leaves out aside; the program's own temporary names always). The outcome is a change
// set like a search's, so that "Aktuallisieren" repairs exactly that, and records afterwards
// the registries of every folder a difference was found in.
//
// The re-sync uses it too: it sends every file of the site again, makes the folders the
// server lacks and removes what the site does not hold after the uploads. What no registry
// ever recorded (the site never held it) goes only where the user agreed on seeing it listed.
class ServerCheck
{
public:
    ServerCheck(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions, CancelToken& cancel);

    // BeforePublish: a publish that found the registries written for another project checks
    // first; nobody sees its lists before they are sent, so what the server holds besides the
    // site stays.
    enum class Purpose { Check, Resync, BeforePublish };
    struct Outcome
    {
        // NotSearched: the search did not run (the local directory is unusable, or the hint
        // window of a missing registry stood in for it). ListingFailed: the server could not be
        // read whole, nothing was compared. Stopped: the user ended the re-sync at its question.
        enum class Kind { Checked, NotSearched, NotConnected, ListingFailed, Cancelled, Stopped } kind = Kind::NotSearched;
        std::optional<ChangeSet> changes;
        RegistryHintChoice registryHint = RegistryHintChoice::Cancel;
        bool settingsWanted = false;
        // "Server geprüft: ...": what the memo and the status line said at the end.
        QString closingLine;
    };
    Outcome run(Purpose purpose = Purpose::Check);

private:
    // Lists the server; the outcome where the check ends there (no connection, cancelled, not
    // read whole: said to the user).
    std::optional<Outcome> listServer(ServerWalk& walk);
    // Ends the check with nothing to send.
    Outcome ended(Outcome::Kind kind, const QString& status);
    std::optional<QStringList> extrasToKeep(const ServerComparison& found);
    // With times: when each file was last recorded.
    QList<ComparedEntry> siteEntries(const QStringList& folders, bool withTimes) const;
    QList<ComparedEntry> serverEntries(const ServerWalk& walk) const;
    // The server's extras the site never held: no registry records them, and they are not the
    // program's own.
    QStringList neverHeld(const QStringList& extras) const;
    // Whether the user lets the re-sync delete them (`folders` of them are folders): nothing
    // when the re-sync is to stop.
    std::optional<bool> askToDelete(const QStringList& extras, qsizetype folders);
    void addDifferences(const ServerComparison& found, const QStringList& kept);
    void addSiteFilesForResync(const QList<ComparedEntry>& site);
    void dropRemovalsOfWhatIsGone(const QSet<QString>& onServer);
    void checkNewNames(qsizetype foldersBefore, qsizetype filesBefore);
    void recordFolders(const QStringList& structure, bool everyFolder);
    void report(const ServerComparison& found, const QSet<QString>& onServer, Purpose purpose);

    // Paths below the server directory and the items of the lists.
    ChangeItem localItem(const QString& path) const;
    ChangeItem serverItem(const QString& path) const;
    QString localFolderOf(const QString& path) const;
    QString relativeOf(const ChangeItem& item, bool isLocal) const;

    ProjectPlaces m_places;
    Services& m_services;
    Reporter& m_report;
    Questions& m_questions;
    CancelToken& m_cancel;
    ChangeSet m_changes;
    // The local folders where the listing showed a difference.
    QSet<QString> m_differing;
    QString m_closingLine;
};
