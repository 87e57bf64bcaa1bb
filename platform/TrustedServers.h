#pragma once

#include "FileSystem.h"
#include "PosixFileSystem.h"
#include "Status.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

// The servers the user trusted by their word: for FTPS the certificate that no authority vouches
// for, by its SHA-256 fingerprint ("zertifikate.txt", one line "host:port fingerprint" each);
// for SFTP the host key, in OpenSSH's known-hosts form ("known_hosts"). Both files live in the
// configuration folder, readable by the user alone (mode 0600), and are read anew on every
// look-up, so that every connection and every running copy of the program sees what the user
// decided last, and are saved durably (a power loss keeps the file as it was before or after).
// One entry per server: trusting another replaces it. Safe to use from several threads.
class TrustedServers
{
public:
    // `authorities`: a file of the certificates of the authorities that are trusted on their
    // own (PEM); the system's when empty.
    explicit TrustedServers(QString folder, QString authorities = {},
                            std::shared_ptr<FileSystem> fs = std::make_shared<PosixFileSystem>());

    // The fingerprint of the certificate trusted for "host:port"; empty when none.
    QString certificateFor(const QString& server) const;
    Status trustCertificate(const QString& server, const QString& fingerprint);
    // The host key trusted for "host:port" as "type base64"; empty when none.
    QString hostKeyFor(const QString& server) const;
    Status trustHostKey(const QString& server, const QString& key);
    const QString& authorities() const { return m_authorities; }

private:
    QString entry(const QString& file, const QByteArray& name) const;
    Status replace(const QString& file, const QByteArray& header, const QByteArray& name, const QByteArray& value);

    QList<QByteArray> linesOf(const QString& path) const;

    QString m_folder, m_authorities;
    std::shared_ptr<FileSystem> m_fs;
    mutable std::mutex m_mutex;
};
