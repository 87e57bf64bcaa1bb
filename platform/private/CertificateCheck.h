#pragma once

#include "FtpClient.h"
#include "ServerAddress.h"

#include <QString>

#include <curl/curl.h>

#include <optional>

// Judges the certificate of every TLS connection libcurl opens for one server, control and data
// connections alike, before anything is sent over it: one the system's authorities vouch for
// under the server's name passes, and so does the one the user trusted for that server. Any
// other ends the handshake and is kept, for the user's question, in the identity given at
// construction. libcurl must use OpenSSL.
class CertificateCheck
{
public:
    explicit CertificateCheck(std::optional<ServerIdentity>& unconfirmed) : m_unconfirmed(unconfirmed) {}
    CertificateCheck(const CertificateCheck&) = delete;
    CertificateCheck& operator=(const CertificateCheck&) = delete;

    // The server the next connections go to, and the fingerprint of the certificate the user
    // trusted for it (empty: none).
    void expect(const ServerAddress& address, const QString& trustedFingerprint);
    // The user trusts the certificate with `fingerprint` for `server` from now on.
    void trust(const QString& server, const QString& fingerprint);
    // Has every TLS connection of `curl` judged here; anything but CURLE_OK: libcurl's TLS
    // library takes no such check.
    CURLcode installOn(CURL* curl);

private:
    struct OpenSsl; // the callbacks for OpenSSL, in the .cpp
    friend struct OpenSsl;

    std::optional<ServerIdentity>& m_unconfirmed;
    ServerAddress m_address;
    QString m_trustedFingerprint;
};
