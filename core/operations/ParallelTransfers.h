#pragma once

#include "Status.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class FtpClient;

// Uploads or downloads on several connections at once: each connection has a client and a
// thread of its own and takes the next job when it is free. The caller hears of the results in
// job order, so that what it reports reads as in a run on one connection. A connection that
// fails is replaced once; when it fails again its thread ends and the others take its jobs.
//
// Work starts on one connection. Another one logs in only while the jobs waiting, shared
// among the connections there are, would take longer than two logins, up to the number
// allowed: a few files go over one connection, a long run or a slow line gets them all. (Where
// the work outlasts one login only just, a new connection would be ready about when the others
// are done: a login for next to nothing.) A connection still logging in when the work is done
// is given up, not waited for.
//
// The jobs may also come while the connections work (an open queue: a walk that finds its
// folders as it lists them), and a job may be a task of its own on the connection, such as
// reading a folder's listings.
//
// The work may also begin later (Start::Later): the jobs wait for release() and the lent client
// joins at lend(), so that more connections log in while the caller's own connection still does
// other things, and take the jobs as soon as they may begin.
class ParallelTransfers
{
public:
    enum class Direction { Upload, Download };
    struct Job
    {
        QString folder;     // absolute server folder
        QString name;       // in that folder
        QString localPath;  // read from or written to
        qint64 listedSize = -1;
        qint64 localSize = -1; // of an upload: what the server must hold afterwards
        // Where set, the job is this, on the connection's own thread, instead of a transfer. It
        // may change the connection's folder; what it finds it keeps where the caller looks
        // once resultOf has the job's result.
        std::function<Status(FtpClient&)> task = nullptr;
    };
    // Whether jobs may still come after the ones the constructor gets (then close() says
    // when none will).
    enum class Queue { Closed, Open };
    struct Login
    {
        QString address, user, password;
        // What a login took, in milliseconds; -1 when unknown (every connection opens at once).
        qint64 milliseconds = -1;
        // What a job is likely to take until the first one has been timed (its round trips), in
        // nanoseconds; -1 when unknown.
        qint64 jobGuessNs = -1;
    };
    // Whether the jobs may begin at once, the lent client among the connections; or only once
    // release() and lend() say so.
    enum class Start { Now, Later };
    using ClientMaker = std::function<std::unique_ptr<FtpClient>()>;

    // `lent`, when given, is a connected client the caller lends as the first connection (one
    // login saved); it gets its callbacks back and stays connected when the transfers end.
    ParallelTransfers(Direction direction, const ClientMaker& newClient, Login login, int connections,
                      std::vector<Job> jobs, FtpClient* lent = nullptr, Queue queue = Queue::Closed,
                      Start start = Start::Now);
    // Closes the queue, cancels what still runs or waits and waits for the threads (without
    // serving the window: call waitForEnd first), then gives the lent client back.
    ~ParallelTransfers();
    ParallelTransfers(const ParallelTransfers&) = delete;
    ParallelTransfers& operator=(const ParallelTransfers&) = delete;

    // The result of job `index`, once it is there; whileWaiting is called every few
    // milliseconds until then, on the caller's thread.
    Status resultOf(std::size_t index, const std::function<void()>& whileWaiting);
    // Called with each job's result the moment its connection has it, on that connection's
    // thread, whatever the order: for what must be kept at once. Set before the jobs begin.
    void onFinished(std::function<void(std::size_t index, const Status& result)> heard)
    {
        m_onFinished = std::move(heard);
    }
    // Adds a job to an open queue; its index follows the ones before.
    std::size_t add(Job job);
    // No job will come any more: connections with nothing to do end.
    void close();
    // Start::Later: the jobs may begin now.
    void release();
    // Start::Later: the lent client is free and joins the connections. Until then it is the
    // caller's alone: no callback of the transfers is set on it, and a cancel leaves it be.
    void lend();
    // The jobs not yet begun are not wanted any more: they end as cancelled, and the
    // connections finish what they do now. An open queue stays open.
    void dropWaiting();
    // Stops every transfer at once; jobs not done fail.
    void cancel();
    // Waits until every connection has ended (said QUIT), calling whileWaiting meanwhile.
    void waitForEnd(const std::function<void()>& whileWaiting);
    // Bytes moved so far, over all connections; and jobs finished.
    qint64 bytesDone() const;
    // Bytes of job `index` moved so far and its size, while a connection moves it; 0 and 0
    // before and after.
    std::pair<qint64, qint64> progressOf(std::size_t index) const;
    std::size_t jobsDone() const { return m_jobsDone; }
    // Connections that were asked to log in (the lent one included).
    std::size_t connectionsOpened() const;

private:
    struct Result
    {
        bool done = false;
        Status status;
    };
    enum class Stage { Waiting, LoggingIn, Working, Ended };
    void work(std::size_t worker);
    // Waits until worker is to log in (true) or its connection is not needed (false).
    bool waitForTurn(std::size_t worker);
    bool logIn(std::size_t worker);
    // The next job for a connection, waiting for one while the queue is open; none once no job
    // will come or on a cancel.
    bool takeJob(std::size_t& index, Job& job);
    // No job waits and none will come. m_mutex held, or a look that may be a moment late.
    bool allTaken() const { return !m_open && m_next.load() >= m_jobCount.load(); }
    // Lets more connections log in where the jobs waiting would take longer than two logins,
    // or one where none is left to take them; wakes the waiting ones once no job waits. Takes
    // m_mutex.
    void pace();
    // How long the jobs not yet begun would take on the connections there are, in ns.
    qint64 waitingWorkNs() const; // m_mutex held
    Status transfer(FtpClient& ftp, const Job& job, QString& folder);
    void finish(std::size_t index, Status status);
    // Sets the callbacks of connection k on its client.
    void attach(std::size_t k);
    // Whether connection k has its client: not the lent one before lend(). m_mutex held.
    bool hasClient(std::size_t k) const { return k != 0 || !m_lent || m_lentJoined; }

    Direction m_direction;
    Login m_login;
    std::vector<Job> m_jobs;       // guarded by m_mutex
    std::vector<Result> m_results; // guarded by m_mutex
    std::atomic<std::size_t> m_jobCount{0}; // changed under m_mutex
    std::atomic<bool> m_open{false};        // changed under m_mutex
    int m_running = 0;             // threads still working, guarded by m_mutex
    mutable std::mutex m_mutex;
    std::condition_variable m_finished;
    // A waiting connection is to log in, or not needed; a job came; the queue closed.
    std::condition_variable m_turn;
    // Guarded by m_mutex: each connection's stage, how many may work, what the jobs took.
    std::vector<Stage> m_stages;
    std::size_t m_opened = 0;
    std::vector<std::chrono::steady_clock::time_point> m_jobStarted;
    std::chrono::steady_clock::duration m_jobsTime{};
    std::size_t m_jobsTimed = 0;
    qint64 m_loginNs = -1;
    std::atomic<std::size_t> m_next{0}; // changed under m_mutex
    std::size_t m_underWay = 0;         // jobs taken and not finished, guarded by m_mutex
    std::atomic<bool> m_cancelled{false};
    std::atomic<qint64> m_bytesFinished{0};
    // What each connection moves now: the job (past the end when none), its bytes so far and
    // its size.
    struct Moving
    {
        std::atomic<std::size_t> job{SIZE_MAX};
        std::atomic<qint64> bytes{0}, size{0};
        std::atomic<bool> loggingIn{false};
    };
    std::unique_ptr<Moving[]> m_moving;
    std::atomic<std::size_t> m_jobsDone{0};
    std::vector<FtpClient*> m_clients; // one per connection; the first may be lent
    std::vector<std::unique_ptr<FtpClient>> m_owned;
    FtpClient* m_lent = nullptr;
    bool m_held = false;       // the jobs wait for release(); guarded by m_mutex
    bool m_lentJoined = false; // the lent client is among the connections; guarded by m_mutex
    std::function<void(std::size_t, const Status&)> m_onFinished;
    std::function<void(qint64, qint64)> m_lentProgress;
    std::function<void()> m_lentWait;
    std::vector<std::thread> m_threads;
};
