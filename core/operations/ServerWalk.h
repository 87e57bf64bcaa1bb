#pragma once

#include "CancelToken.h"
#include "ChangeItem.h"
#include "FtpSession.h"
#include "MainView.h"
#include "ProjectPlaces.h"
#include "Reporter.h"
#include "Services.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class IgnoreRules;
class ParallelTransfers;

// The whole server directory as the backup and "Server prüfen" read it: the walk from the
// server directory down, its folders read on all the connections a transfer may use (several
// at once where allowed). The connections stay open after the walk for what the caller fetches
// or sends on them, until close().
class ServerWalk
{
public:
    ServerWalk(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions, CancelToken& cancel);
    ~ServerWalk();
    ServerWalk(const ServerWalk&) = delete;
    ServerWalk& operator=(const ServerWalk&) = delete;

    // Opens the connections, the operation's own (logged in, in the server directory) lent as
    // the first; none where the services make no further clients (then the walk reads on the
    // operation's own connection).
    void open(qint64 loginMs);
    // Reads the server directory. With `leftOut`, what the user leaves out is passed over;
    // `withTimes`: also when the files were last written, where the server tells it in UTC.
    FtpSession::Walk read(const QString& statusText, const IgnoreRules* leftOut = nullptr, bool withTimes = false);
    // Closes the queue and waits until every connection has ended, serving the window; a cancel
    // stops them.
    void close();

    // The server's folders (the server directory first) and files, as far as read.
    const QList<ChangeItem>& folders() const { return m_folders; }
    const QList<ChangeItem>& files() const { return m_files; }
    // The sizes of the files by path, where the listings gave them.
    const QHash<QString, qint64>& listedSizes() const { return m_listedSizes; }
    // When the files were last written, in seconds since 1970 UTC, by path, where read with times.
    const QHash<QString, qint64>& listedTimes() const { return m_listedTimes; }
    // The open connections, or none.
    ParallelTransfers* connections() const { return m_connections.get(); }

private:
    ProjectPlaces m_places;
    Services& m_services;
    Reporter& m_report;
    Questions& m_questions;
    CancelToken& m_cancel;
    QList<ChangeItem> m_folders, m_files;
    QHash<QString, qint64> m_listedSizes, m_listedTimes;
    std::unique_ptr<ParallelTransfers> m_connections;
};
