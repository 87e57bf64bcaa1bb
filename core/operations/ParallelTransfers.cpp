#include "ParallelTransfers.h"

#include "FtpClient.h"
#include "WholeUpload.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

ParallelTransfers::ParallelTransfers(Direction direction, const ClientMaker& newClient, Login login,
                                     int connections, std::vector<Job> jobs, FtpClient* lent, Queue queue, Start start)
    : m_direction(direction), m_login(std::move(login)), m_jobs(std::move(jobs)), m_results(m_jobs.size()),
      m_jobCount(m_jobs.size()), m_open(queue == Queue::Open), m_lent(lent), m_held(start == Start::Later),
      m_lentJoined(lent && start == Start::Now)
{
    const auto wanted = static_cast<std::size_t>(std::max(connections, 1));
    // An open queue may yet get jobs for every connection allowed.
    const std::size_t count = m_open ? wanted : std::min(wanted, m_jobs.size());
    m_moving = std::make_unique<Moving[]>(count);
    m_stages.assign(count, Stage::Waiting);
    m_jobStarted.assign(count, {});
    m_loginNs = m_login.milliseconds < 0 ? -1 : m_login.milliseconds * 1000000;
    m_opened = m_loginNs < 0 ? count : std::min<std::size_t>(count, 1);
    for (std::size_t k = 0; k < count; ++k) {
        if (k == 0 && lent) {
            m_clients.push_back(lent);
        } else {
            m_owned.push_back(newClient());
            m_clients.push_back(m_owned.back().get());
        }
        if (k != 0 || m_lentJoined || !lent)
            attach(k);
    }
    m_running = static_cast<int>(count);
    for (std::size_t k = 0; k < count; ++k)
        m_threads.emplace_back([this, k] { work(k); });
    // Work that waits for the lent client may pay for more connections at once.
    pace();
}

void ParallelTransfers::attach(std::size_t k)
{
    FtpClient* client = m_clients[k];
    const bool lent = client == m_lent; // the caller's, to use on: never given up
    if (lent) {
        m_lentProgress = std::exchange(client->onProgress, nullptr);
        m_lentWait = std::exchange(client->onWait, nullptr);
    }
    // Called on the connection's own thread: only the counter is touched, and a cancel is
    // applied there, where no login can have reset it meanwhile.
    client->onProgress = [this, k](qint64 done, qint64 size) {
        m_moving[k].bytes = done;
        m_moving[k].size = size;
    };
    // A login still under way when no job waits any more is given up.
    client->onWait = [this, client, k, lent] {
        if (m_cancelled || (!lent && m_moving[k].loggingIn && allTaken()))
            client->cancel();
    };
}

void ParallelTransfers::release()
{
    {
        const std::lock_guard lock(m_mutex);
        m_held = false;
    }
    m_turn.notify_all();
    pace();
}

void ParallelTransfers::lend()
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_lent || m_lentJoined)
            return;
        attach(0);
        m_lentJoined = true;
    }
    m_turn.notify_all();
    pace();
}

ParallelTransfers::~ParallelTransfers()
{
    close();
    bool busy = false;
    {
        // A job waiting or under way; connections only waiting for one end on their own.
        const std::lock_guard lock(m_mutex);
        busy = m_running > 0 && (m_next.load() < m_jobs.size() || m_underWay > 0);
    }
    // Only what still runs is cancelled: a lent client that finished stays usable.
    if (busy)
        cancel();
    for (std::thread& thread : m_threads)
        thread.join();
    if (m_lent && m_lentJoined) {
        m_lent->onProgress = std::move(m_lentProgress);
        m_lent->onWait = std::move(m_lentWait);
    }
}

void ParallelTransfers::waitForEnd(const std::function<void()>& whileWaiting)
{
    for (;;) {
        pace();
        {
            std::unique_lock lock(m_mutex);
            if (m_finished.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_running == 0; }))
                return;
        }
        whileWaiting();
    }
}

std::size_t ParallelTransfers::add(Job job)
{
    std::size_t index = 0;
    {
        const std::lock_guard lock(m_mutex);
        index = m_jobs.size();
        m_jobs.push_back(std::move(job));
        m_results.emplace_back();
        m_jobCount = m_jobs.size();
    }
    m_turn.notify_all();
    pace();
    return index;
}

void ParallelTransfers::close()
{
    {
        const std::lock_guard lock(m_mutex);
        m_open = false;
    }
    m_turn.notify_all();
}

void ParallelTransfers::dropWaiting()
{
    {
        const std::lock_guard lock(m_mutex);
        for (std::size_t k = m_next.load(); k < m_jobs.size(); ++k)
            m_results[k] = {true, Status::cancelled()};
        m_next = m_jobs.size();
    }
    m_turn.notify_all();
    m_finished.notify_all();
}

bool ParallelTransfers::takeJob(std::size_t& index, Job& job)
{
    std::unique_lock lock(m_mutex);
    // Held jobs wait for release() even once the queue is closed; with none waiting, a closed
    // queue ends the connection, held or not.
    m_turn.wait(lock, [this] { return m_cancelled || (m_next.load() < m_jobs.size() ? !m_held : !m_open); });
    if (m_cancelled || m_held || m_next.load() >= m_jobs.size())
        return false;
    index = m_next.load();
    m_next = index + 1;
    ++m_underWay;
    job = m_jobs[index];
    return true;
}

std::size_t ParallelTransfers::connectionsOpened() const
{
    const std::lock_guard lock(m_mutex);
    return m_opened;
}

qint64 ParallelTransfers::waitingWorkNs() const
{
    const std::size_t begun = std::min(m_next.load(), m_jobs.size());
    const auto waiting = static_cast<qint64>(m_jobs.size() - begun);
    // A job takes what the finished ones took on average, and at least as long as the one
    // running longest has run so far.
    const auto now = std::chrono::steady_clock::now();
    qint64 perJob = m_jobsTimed == 0 ? std::max<qint64>(m_login.jobGuessNs, 0)
                                     : std::chrono::duration_cast<std::chrono::nanoseconds>(m_jobsTime).count()
                                           / static_cast<qint64>(m_jobsTimed);
    for (std::size_t k = 0; k < m_stages.size(); ++k) {
        if (m_stages[k] == Stage::Working && m_moving[k].job != SIZE_MAX)
            perJob = std::max<qint64>(perJob, std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_jobStarted[k]).count());
    }
    // A lent client not yet joined takes no job meanwhile.
    std::size_t taking = 0;
    for (std::size_t k = 0; k < m_opened; ++k)
        taking += hasClient(k) ? 1 : 0;
    return waiting * perJob / static_cast<qint64>(std::max<std::size_t>(taking, 1));
}

void ParallelTransfers::pace()
{
    bool more = false;
    {
        const std::lock_guard lock(m_mutex);
        const bool jobsWait = m_next.load() < m_jobs.size();
        const bool noneLeft = std::none_of(m_stages.begin(), m_stages.begin() + static_cast<std::ptrdiff_t>(m_opened),
                                           [](Stage stage) { return stage != Stage::Ended; });
        if (allTaken() || m_cancelled) {
            more = true; // the waiting connections are not needed
        } else if (!jobsWait) {
            // None waits now, but more may come: the waiting connections wait on.
        } else {
            // As many as the work waiting pays for, at once.
            while (m_opened < m_stages.size() && (noneLeft || waitingWorkNs() > 2 * m_loginNs)) {
                ++m_opened;
                more = true;
                if (noneLeft)
                    break;
            }
        }
    }
    if (more)
        m_turn.notify_all();
}

bool ParallelTransfers::logIn(std::size_t worker)
{
    m_moving[worker].loggingIn = true;
    const Status connected = m_clients[worker]->connectAndLogin(m_login.address, m_login.user, m_login.password);
    m_moving[worker].loggingIn = false;
    return static_cast<bool>(connected);
}

bool ParallelTransfers::waitForTurn(std::size_t worker)
{
    std::unique_lock lock(m_mutex);
    m_turn.wait(lock, [&] { return (worker < m_opened && hasClient(worker)) || m_cancelled || allTaken(); });
    if (worker >= m_opened || !hasClient(worker) || m_cancelled || allTaken())
        return false;
    m_stages[worker] = Stage::LoggingIn;
    return true;
}

void ParallelTransfers::cancel()
{
    {
        // Under the lock: a connection between its look at the flag and its wait hears it.
        const std::lock_guard lock(m_mutex);
        m_cancelled = true;
        // A lent client not yet joined is the caller's: it goes on with what it does.
        for (std::size_t k = 0; k < m_clients.size(); ++k) {
            if (hasClient(k))
                m_clients[k]->cancel();
        }
    }
    m_turn.notify_all(); // connections waiting for their turn or for a job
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
    const bool needed = waitForTurn(worker);
    bool connected = needed && !m_cancelled && (lent || logIn(worker));
    {
        const std::lock_guard lock(m_mutex);
        m_stages[worker] = Stage::Working;
    }
    bool replaced = false;
    QString folder; // the connection's working folder, once entered
    std::size_t index = 0;
    Job job;
    while (connected && !m_cancelled && takeJob(index, job)) {
        const auto started = std::chrono::steady_clock::now();
        {
            const std::lock_guard lock(m_mutex);
            m_jobStarted[worker] = started;
        }
        m_moving[worker].job = index;
        const Status status = transfer(ftp, job, folder);
        m_moving[worker].job = SIZE_MAX;
        m_moving[worker].size = 0;
        // A file sent or saved counts whole: the progress reports of a small one often end
        // before its last bytes, or never come. What a task moved (a listing) is no file's.
        const qint64 reported = m_moving[worker].bytes.exchange(0);
        const qint64 whole = m_direction == Direction::Upload ? job.localSize : job.listedSize;
        if (!job.task)
            m_bytesFinished += status && whole >= 0 ? whole : reported;
        {
            const std::lock_guard lock(m_mutex);
            m_jobsTime += std::chrono::steady_clock::now() - started;
            ++m_jobsTimed;
        }
        ++m_jobsDone;
        finish(index, status);
        pace();
        // A failure the server reported leaves the connection usable; one it did not, not. A
        // connection cancelled on its own (the caller's lent one) takes no further job.
        if (status.connectionUsable() || m_cancelled)
            continue;
        if (status.is(Failure::Cancelled))
            break;
        folder.clear();
        if (replaced)
            break;
        replaced = true;
        // A new login only for jobs still waiting or still to come.
        connected = !m_cancelled && !allTaken() && logIn(worker);
    }
    if (!lent && needed)
        ftp.quit();
    {
        const std::lock_guard lock(m_mutex);
        m_stages[worker] = Stage::Ended;
        --m_running;
    }
    m_finished.notify_all();
    pace();
}

// Jobs come in folder order: a connection takes a folder once for all the jobs in it (over
// FTP without entering it: the transfers name their files by full path).
Status ParallelTransfers::transfer(FtpClient& ftp, const Job& job, QString& folder)
{
    if (job.task) {
        folder.clear(); // the task may enter another folder
        return job.task(ftp);
    }
    if (folder != job.folder) {
        folder.clear();
        Status status = ftp.useDirectory(job.folder);
        if (!status)
            return status;
        folder = job.folder;
    }
    return m_direction == Direction::Upload ? WholeUpload::send(ftp, job.localPath, job.localSize, job.name)
                                            : ftp.download(job.name, job.localPath, job.listedSize);
}

void ParallelTransfers::finish(std::size_t index, Status status)
{
    // Heard on the connection's thread before anyone waiting learns of it.
    if (m_onFinished)
        m_onFinished(index, status);
    {
        const std::lock_guard lock(m_mutex);
        m_results[index] = {true, std::move(status)};
        --m_underWay;
    }
    m_finished.notify_all();
}

Status ParallelTransfers::resultOf(std::size_t index, const std::function<void()>& whileWaiting)
{
    for (;;) {
        pace();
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
