#include "ParallelTransfers.h"

#include "FtpClient.h"
#include "WholeUpload.h"

#include <chrono>
#include <cstdint>
#include <utility>

ParallelTransfers::ParallelTransfers(Direction direction, const ClientMaker& newClient, Login login,
                                     int connections, std::vector<Job> jobs, FtpClient* lent)
    : m_direction(direction), m_login(std::move(login)), m_jobs(std::move(jobs)), m_results(m_jobs.size())
{
    const auto wanted = static_cast<std::size_t>(std::max(connections, 1));
    const std::size_t count = std::min(wanted, m_jobs.size());
    m_moving = std::make_unique<Moving[]>(count);
    for (std::size_t k = 0; k < count; ++k) {
        if (k == 0 && lent) {
            m_lent = lent;
            m_lentProgress = std::exchange(lent->onProgress, nullptr);
            m_lentWait = std::exchange(lent->onWait, nullptr);
            m_clients.push_back(lent);
        } else {
            m_owned.push_back(newClient());
            m_clients.push_back(m_owned.back().get());
        }
        // Called on the connection's own thread: only the counter is touched, and a cancel is
        // applied there, where no login can have reset it meanwhile.
        FtpClient* client = m_clients.back();
        client->onProgress = [this, k](qint64 done, qint64 size) {
            m_moving[k].bytes = done;
            m_moving[k].size = size;
        };
        client->onWait = [this, client] {
            if (m_cancelled)
                client->cancel();
        };
    }
    m_running = static_cast<int>(count);
    for (std::size_t k = 0; k < count; ++k)
        m_threads.emplace_back([this, k] { work(k); });
}

ParallelTransfers::~ParallelTransfers()
{
    bool running = false;
    {
        const std::lock_guard lock(m_mutex);
        running = m_running > 0;
    }
    // Only what still runs is cancelled: a lent client that finished stays usable.
    if (running)
        cancel();
    for (std::thread& thread : m_threads)
        thread.join();
    if (m_lent) {
        m_lent->onProgress = std::move(m_lentProgress);
        m_lent->onWait = std::move(m_lentWait);
    }
}

void ParallelTransfers::waitForEnd(const std::function<void()>& whileWaiting)
{
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            if (m_finished.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_running == 0; }))
                return;
        }
        whileWaiting();
    }
}

void ParallelTransfers::cancel()
{
    m_cancelled = true;
    for (auto& client : m_clients)
        client->cancel();
}

qint64 ParallelTransfers::bytesDone() const
{
    qint64 bytes = m_bytesFinished;
    for (std::size_t k = 0; k < m_clients.size(); ++k)
        bytes += m_moving[k].bytes;
    return bytes;
}

std::pair<qint64, qint64> ParallelTransfers::progressOf(std::size_t index) const
{
    for (std::size_t k = 0; k < m_clients.size(); ++k) {
        if (m_moving[k].job == index)
            return {m_moving[k].bytes, m_moving[k].size};
    }
    return {0, 0};
}

void ParallelTransfers::work(std::size_t worker)
{
    FtpClient& ftp = *m_clients[worker];
    const bool lent = &ftp == m_lent;
    bool connected = !m_cancelled && (lent || ftp.connectAndLogin(m_login.address, m_login.user, m_login.password));
    bool replaced = false;
    QString folder; // the connection's working folder, once entered
    while (connected && !m_cancelled) {
        const std::size_t index = m_next.fetch_add(1);
        if (index >= m_jobs.size())
            break;
        const Job& job = m_jobs[index];
        m_moving[worker].job = index;
        const Status status = transfer(ftp, job, folder);
        m_moving[worker].job = SIZE_MAX;
        m_moving[worker].size = 0;
        m_bytesFinished += m_moving[worker].bytes.exchange(0);
        ++m_jobsDone;
        finish(index, status);
        // A failure the server reported leaves the connection usable; one it did not, not.
        if (status.connectionUsable() || m_cancelled)
            continue;
        folder.clear();
        if (replaced)
            break;
        replaced = true;
        connected = !m_cancelled && ftp.connectAndLogin(m_login.address, m_login.user, m_login.password);
    }
    if (!lent)
        ftp.quit();
    {
        const std::lock_guard lock(m_mutex);
        --m_running;
    }
    m_finished.notify_all();
}

// Jobs come in folder order: a connection enters a folder once for all the jobs in it.
Status ParallelTransfers::transfer(FtpClient& ftp, const Job& job, QString& folder)
{
    if (folder != job.folder) {
        folder.clear();
        Status status = ftp.changeDirectory(job.folder);
        if (!status)
            return status;
        folder = job.folder;
    }
    return m_direction == Direction::Upload ? WholeUpload::send(ftp, job.localPath, job.localSize, job.name)
                                            : ftp.download(job.name, job.localPath, job.listedSize);
}

void ParallelTransfers::finish(std::size_t index, Status status)
{
    {
        const std::lock_guard lock(m_mutex);
        m_results[index] = {true, std::move(status)};
    }
    m_finished.notify_all();
}

Status ParallelTransfers::resultOf(std::size_t index, const std::function<void()>& whileWaiting)
{
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_finished.wait_for(lock, std::chrono::milliseconds(10),
                                [&] { return m_results[index].done || m_running == 0; });
            if (m_results[index].done)
                return m_results[index].status;
            if (m_running == 0)
                return m_cancelled ? Status::cancelled()
                                   : Status::failure(Failure::ConnectionLost, QStringLiteral("keine Verbindung zum Server"));
        }
        whileWaiting();
    }
}
