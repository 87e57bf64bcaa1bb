#pragma once

#include "Loopback.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

// OpenSSH's sshd with its SFTP server only, started on 127.0.0.1 on a free port with a
// configuration and host key of its own, for one test user who logs in with a password. The
// user is a system account (made when missing), whose password is new for every server and
// locked again when it stops. Needs root and /usr/sbin/sshd; unavailableBecause() says why it
// did not start.
class SshdTestServer
{
public:
    static constexpr const char* user = "webkistesftp";

    SshdTestServer() { start(); }
    ~SshdTestServer() { stop(); }

    QString unavailableBecause() const { return m_why; }
    bool isRunning() const { return m_why.isEmpty(); }
    int port() const { return m_port; }
    QString address() const { return QStringLiteral("sftp://127.0.0.1:%1").arg(m_port); }
    QString password() const { return m_password; }
    // The folder the user may write to; its absolute path is the server path as well.
    QString root() const { return m_dir.path() + QStringLiteral("/root"); }
    // Gives the server a new host key, as after a reinstallation (or an attacker in between):
    // by ssh-keygen's type and size ("ed25519", or "ecdsa" with 384 bits).
    bool replaceHostKey(const QString& type = QStringLiteral("ed25519"), int bits = 0)
    {
        stop();
        QFile::remove(hostKey());
        QFile::remove(hostKey() + QStringLiteral(".pub"));
        m_keyType = type;
        m_keyBits = bits;
        return start();
    }
    // What sshd logged (every login attempt, with its user and method).
    QByteArray log() const
    {
        QFile file(m_dir.path() + QStringLiteral("/sshd.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Everything below the root belongs to the user again (after a test wrote there as root).
    void handOver() const { run(QStringLiteral("chown"), {QStringLiteral("-R"), QString::fromLatin1(user), root()}); }

    // The server's host key (its public half in ".pub").
    QString hostKey() const { return m_dir.path() + QStringLiteral("/host_ed25519"); }

private:
    static bool run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, arguments);
        if (!input.isEmpty()) {
            process.write(input);
            process.closeWriteChannel();
        }
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    bool start()
    {
        m_why.clear();
        if (::geteuid() != 0)
            return fail(QStringLiteral("sshd needs root to start and a test user to be made"));
        if (!QFile::exists(QStringLiteral("/usr/sbin/sshd")))
            return fail(QStringLiteral("/usr/sbin/sshd is not installed"));
        const QString name = QString::fromLatin1(user);
        if (!::getpwnam(user)
            && !run(QStringLiteral("useradd"), {QStringLiteral("-M"), QStringLiteral("-d"), QStringLiteral("/nonexistent"),
                                                 QStringLiteral("-s"), QStringLiteral("/bin/sh"), name}))
            return fail(QStringLiteral("the test user could not be made"));
        if (m_password.isEmpty())
            m_password = QStringLiteral("Sftp-%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
        if (!run(QStringLiteral("chpasswd"), {}, (name + QLatin1Char(':') + m_password + QLatin1Char('\n')).toUtf8()))
            return fail(QStringLiteral("the test user's password could not be set"));
        QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7755));
        QDir().mkpath(root());
        handOver();
        QDir().mkpath(QStringLiteral("/run/sshd")); // sshd's privilege separation wants it
        QStringList keygen{QStringLiteral("-q"), QStringLiteral("-t"), m_keyType, QStringLiteral("-N"), QString(),
                           QStringLiteral("-f"), hostKey()};
        if (m_keyBits > 0)
            keygen << QStringLiteral("-b") << QString::number(m_keyBits);
        if (!QFile::exists(hostKey()) && !run(QStringLiteral("ssh-keygen"), keygen))
            return fail(QStringLiteral("no host key could be made"));
        if (m_port == 0) // a new host key keeps the port: the same server to the client
            m_port = loopback::freePort();
        const QString conf = m_dir.path() + QStringLiteral("/sshd_config");
        QFile file(conf);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2\nPidFile %3/sshd.pid\n"
                                  "UsePAM no\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
                                  "PubkeyAuthentication no\nAuthorizedKeysFile none\nPermitRootLogin no\n"
                                  "AllowUsers %4\nStrictModes no\nX11Forwarding no\nAllowTcpForwarding no\n"
                                  "PermitTTY no\nForceCommand internal-sftp\nSubsystem sftp internal-sftp\n"
                                  "MaxSessions 20\nMaxStartups 20\nLogLevel VERBOSE\n")
                       .arg(m_port)
                       .arg(hostKey(), m_dir.path(), name)
                       .toUtf8());
        file.close();
        m_process.setStandardErrorFile(m_dir.path() + QStringLiteral("/sshd.log"), QIODevice::Append);
        // A test killed by its watchdog takes its server with it.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start(QStringLiteral("/usr/sbin/sshd"), {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), conf});
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            if (loopback::greets(m_port, "SSH-"))
                return true;
            if (m_process.state() == QProcess::NotRunning)
                break;
            QThread::msleep(50);
        }
        return fail(QStringLiteral("sshd did not start"));
    }

    bool fail(const QString& why)
    {
        m_why = why;
        return false;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(3000);
        }
        // Nobody logs in with the test user's password once its server is gone.
        if (::geteuid() == 0 && ::getpwnam(user))
            run(QStringLiteral("usermod"), {QStringLiteral("-L"), QString::fromLatin1(user)});
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_password;
    QString m_why;
    QString m_keyType = QStringLiteral("ed25519");
    int m_keyBits = 0;
};
