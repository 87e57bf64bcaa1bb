/*
 * Collects the server's folders and files, with sizes and times by path, by handing its own
 * containers to FtpSession to fill. Calling open() before read() lets the walk use several
 * connections; without it, read() passes a null pool. The lists stay usable after close().
 */
#include "ServerWalk.h"

#include "ParallelTransfers.h"

ServerWalk::ServerWalk(const ProjectPlaces& places, Services& services, Reporter& report, Questions& questions,
                       CancelToken& cancel)
    : m_places(places), m_services(services), m_report(report), m_questions(questions), m_cancel(cancel),
      // The walk starts at the server directory itself.
      m_folders{ChangeItem{QString(), places.serverDirectory}}
{
}

ServerWalk::~ServerWalk()
{
    // Covers callers that return early; the wait in close() still uses the reporter and the cancel
    // token, so both must outlive the walk.
    close();
}

void ServerWalk::open(qint64 loginMs)
{
    // A second call keeps the connections already open.
    if (!m_services.newFtpClient || m_connections)
        return;
    // The walk's listings and what the caller does afterwards share the connections: one opened
    // for the walk downloads or sends afterwards.
    m_connections = std::make_unique<ParallelTransfers>(
        ParallelTransfers::Direction::Download, m_services.newFtpClient,
        ParallelTransfers::Login{m_places.serverAddress, m_places.userName, m_places.password, loginMs},
        m_services.transferConnections(), std::vector<ParallelTransfers::Job>{}, &m_services.ftp,
        ParallelTransfers::Queue::Open);
}

FtpSession::Walk ServerWalk::read(const QString& statusText, const IgnoreRules* leftOut, bool withTimes)
{
    return FtpSession(m_places, m_services, m_report, m_questions, m_cancel)
        .ExpandServerFolders(statusText, m_folders, m_files, &m_listedSizes, leftOut, m_connections.get(),
                             withTimes ? &m_listedTimes : nullptr);
}

void ServerWalk::close()
{
    if (!m_connections)
        return;
    // The queue was created open, so it is closed before the wait for its end.
    m_connections->close();
    m_connections->waitForEnd([this] {
        m_report.pump();
        if (m_cancel.isRequested())
            m_connections->cancel();
    });
    // With the pointer null, a further close(), such as the destructor's, returns at once.
    m_connections.reset();
}
