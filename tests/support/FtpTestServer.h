#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

// Starts tests/ftpserver.py (pyftpdlib) on 127.0.0.1 with an ephemeral port over a temporary
// folder, and stops it again.
class FtpTestServer
{
public:
    static constexpr const char* user = "webkiste";
    static constexpr const char* password = "geheim";

    explicit FtpTestServer(const QStringList& faults = {}) { start(faults); }
    ~FtpTestServer() { stop(); }

    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // The server's root folder on disk.
    QString root() const { return m_dir.path() + QStringLiteral("/root"); }
    QString scratch() const { return m_dir.path(); }

    void start(const QStringList& faults)
    {
        QDir().mkpath(root());
        const QString portFile = m_dir.path() + QStringLiteral("/port");
        QFile::remove(portFile);
        QStringList arguments{QStringLiteral(WEBKISTE_FTPSERVER_SCRIPT), QStringLiteral("--root"), root(),
                              QStringLiteral("--port-file"), portFile};
        arguments += faults;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A test killed by its watchdog takes its server with it.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        // The server needs a working folder that exists as long as it runs.
        m_process.setWorkingDirectory(m_dir.path());
        m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 15000) {
            QFile file(portFile);
            if (file.open(QIODevice::ReadOnly)) {
                m_port = file.readAll().trimmed().toInt();
                return;
            }
            if (m_process.state() == QProcess::NotRunning)
                return;
            QThread::msleep(20);
        }
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(3000);
        }
        m_port = 0;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
