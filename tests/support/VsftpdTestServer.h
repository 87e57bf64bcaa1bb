#pragma once

#include "Loopback.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

// vsftpd in its default listing behaviour (names starting with "." left out unless asked with
// "-a"), started on 127.0.0.1 on a free port over a temporary folder, for the tests that must
// meet a real server. Anonymous login with write rights in that folder, so that no system user
// is needed. Needs root and /usr/sbin/vsftpd; unavailableBecause() says why it did not start.
class VsftpdTestServer
{
public:
    static constexpr const char* user = "anonymous";
    static constexpr const char* password = "test@example.org";

    // FTP over TLS, required for the login and for data, with the certificate and key in one
    // PEM file; every data connection must resume the control connection's TLS session, as
    // vsftpd wants by default.
    struct Tls
    {
        QString certificate;
    };

    VsftpdTestServer() { start(); }
    explicit VsftpdTestServer(const Tls& tls) : m_tls(tls) { start(); }
    ~VsftpdTestServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    QString unavailableBecause() const { return m_why; }
    bool isRunning() const { return m_why.isEmpty(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // The server's root folder on disk. vsftpd refuses a root the anonymous user can write to,
    // so only the folders below it are writable for that user, once made so (makeWritable).
    QString root() const { return m_dir.path() + QStringLiteral("/root"); }
    void makeWritable() const
    {
        allowAll(root());
        QFile::setPermissions(root(), QFileDevice::Permissions(0x7755));
    }

private:

    static void allowAll(const QString& path)
    {
        QDir dir(path);
        QFile::setPermissions(path, QFileDevice::Permissions(0x7777));
        for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            const QString child = path + QLatin1Char('/') + name;
            if (QFileInfo(child).isDir())
                allowAll(child);
            else
                QFile::setPermissions(child, QFileDevice::Permissions(0x6644));
        }
    }

    void start()
    {
        if (::geteuid() != 0) {
            m_why = QStringLiteral("vsftpd needs root to start");
            return;
        }
        if (!QFile::exists(QStringLiteral("/usr/sbin/vsftpd"))) {
            m_why = QStringLiteral("/usr/sbin/vsftpd is not installed");
            return;
        }
        m_port = loopback::freePort();
        // The anonymous user (ftp, which the vsftpd package adds) must reach the folder.
        QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7755));
        QDir().mkpath(root());
        QDir().mkpath(m_dir.path() + QStringLiteral("/empty"));
        makeWritable();
        const QString conf = m_dir.path() + QStringLiteral("/vsftpd.conf");
        QFile file(conf);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral(
                       "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
                       "anonymous_enable=YES\nno_anon_password=YES\nanon_root=%2\nftp_username=ftp\n"
                       "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                       "anon_other_write_enable=YES\nanon_umask=022\nlocal_enable=NO\n"
                       "allow_writeable_chroot=YES\npasv_enable=YES\npasv_address=127.0.0.1\n"
                       "seccomp_sandbox=NO\nsecure_chroot_dir=%3\nxferlog_enable=NO\nuse_localtime=NO\n"
                       "utf8_filesystem=YES\n")
                       .arg(m_port)
                       .arg(root(), m_dir.path() + QStringLiteral("/empty"))
                       .toUtf8());
        if (!m_tls.certificate.isEmpty())
            file.write(QStringLiteral("ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\n"
                                      "force_anon_data_ssl=YES\nrequire_ssl_reuse=YES\nssl_ciphers=HIGH\n"
                                      "rsa_cert_file=%1\nrsa_private_key_file=%1\n")
                           .arg(m_tls.certificate)
                           .toUtf8());
        file.close();
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        // A test killed by its watchdog takes its server with it.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start(QStringLiteral("/usr/sbin/vsftpd"), {conf});
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            if (loopback::greets(m_port, "220"))
                return;
            if (m_process.state() == QProcess::NotRunning)
                break;
            QThread::msleep(50);
        }
        m_why = QStringLiteral("vsftpd did not start");
    }

    Tls m_tls;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_why;
};
