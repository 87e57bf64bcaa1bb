#pragma once

#include "Status.h"

#include <QString>

#include <mutex>

// The certificates the user trusted for servers that no authority vouches for: one per server,
// by its SHA-256 fingerprint, in a file of their own in the configuration folder (mode 0600),
// one line "host:port fingerprint" each. Read anew on every look-up, so that every connection
// and every running copy of the program sees what the user decided last. Safe to use from
// several threads.
class TrustedCertificates
{
public:
    // `authorities`: a file of the certificates of the authorities that are trusted on their
    // own (PEM); the system's when empty.
    explicit TrustedCertificates(QString file, QString authorities = {});

    // The fingerprint trusted for "host:port"; empty when none.
    QString fingerprintFor(const QString& server) const;
    // Trusts `fingerprint` for `server`, in place of the one trusted before.
    Status trust(const QString& server, const QString& fingerprint);
    const QString& authorities() const { return m_authorities; }

private:
    QString m_file, m_authorities;
    mutable std::mutex m_mutex;
};
