/*
 * Decides during the TLS handshake whether the server's certificate is accepted. expect() sets the
 * address and the fingerprint trusted so far, and installOn() hooks the check into a curl handle;
 * OpenSSL then calls judge(). A certificate passes when the authorities vouch for it and it names
 * the host, or when its fingerprint is the trusted one. Otherwise the handshake fails and
 * m_unconfirmed holds what the user needs to see to decide; trust() takes in the answer for a
 * later handshake.
 */
#include "CertificateCheck.h"

#include <QDate>

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {

// What a certificate shows of itself, for the user's question.
QString nameText(const X509_NAME* name)
{
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        return {};
    // Without the ESC_MSB flag letters beyond ASCII stay UTF-8, so "ü" is shown as such and not as
    // "\C3\BC".
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The data belongs to the BIO and must be copied before BIO_free().
    QString text = QString::fromUtf8(data, length);
    BIO_free(bio);
    return text;
}

QString dateText(const ASN1_TIME* time)
{
    tm parts{};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return QStringLiteral("?");
    // tm counts years from 1900 and months from 0: 125, 0 and 5 give "05.01.2025".
    return QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday).toString(QStringLiteral("dd.MM.yyyy"));
}

QString fingerprintOf(const X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return {};
    // 32 bytes become 95 characters such as "0A:FF:…". Stored fingerprints are compared with
    // exactly this text, so another form would make them all unknown.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), length).toHex(':').toUpper());
}

// Why the authorities do not vouch for a certificate, from OpenSSL's verdict on its chain.
QString problemText(int error)
{
    switch (error) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return QStringLiteral("Das Zertifikat ist selbst ausgestellt: keine bekannte Stelle bürgt dafür.");
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return QStringLiteral("Das Zertifikat ist abgelaufen.");
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return QStringLiteral("Das Zertifikat ist noch nicht gültig.");
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        return QStringLiteral("Das Zertifikat stammt von einer Stelle, die das System nicht kennt.");
    default:
        return QStringLiteral("Das Zertifikat ist nicht gültig (%1).")
            .arg(QString::fromUtf8(X509_verify_cert_error_string(error)));
    }
}

// Why the certificate does not hold for `host`: issued for another name, or naming the host
// only in its subject's common name (which a certificate with names of its own, or one for an
// address, does not count; old self-made certificates often do this).
QString nameProblem(X509* certificate, const QString& host)
{
    char common[256] = {};
    // Gives -1 when the subject has no common name; the general text below is used then.
    const int length = X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, common, sizeof common);
    if (length > 0 && QString::fromUtf8(common, length).compare(host, Qt::CaseInsensitive) == 0)
        return QStringLiteral("Es nennt %1 nur in seinem Namen (CN), nicht unter den Namen und Adressen, für die es gilt.")
            .arg(host);
    return QStringLiteral("Es ist für einen anderen Namen ausgestellt als ") + host + QLatin1Char('.');
}

} // namespace

struct CertificateCheck::OpenSsl
{
    // Every TLS connection, control and data, lets judge() decide on the server's certificate
    // before anything is sent over it.
    static CURLcode setUpTls(CURL*, void* sslContext, void* self)
    {
        // This replaces OpenSSL's own verification entirely, so judge() has to run the chain check
        // itself.
        SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslContext), &OpenSsl::judge, self);
        return CURLE_OK;
    }

    // Returns 1 to go on with the handshake and 0 to break it off.
    static int judge(X509_STORE_CTX* store, void* self)
    {
        auto* check = static_cast<CertificateCheck*>(self);
        X509* certificate = X509_STORE_CTX_get0_cert(store);
        if (!certificate)
            return 0;
        const bool vouched = X509_verify_cert(store) == 1;
        const int error = X509_STORE_CTX_get_error(store);
        const QByteArray host = check->m_address.host.toUtf8();
        in_addr ip{};
        // A dotted IPv4 address must be among the certificate's addresses, anything else must
        // match as a host name. "*.example.org" may stand for a whole label, but
        // "www*.example.org" matches nothing.
        const bool named = inet_pton(AF_INET, host.constData(), &ip) == 1
                               ? X509_check_ip_asc(certificate, host.constData(), 0) == 1
                               : X509_check_host(certificate, host.constData(), size_t(host.size()),
                                                 X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
        if (vouched && named)
            return 1;
        const QString fingerprint = fingerprintOf(certificate);
        // The user's trust outweighs both the chain and the name. The test for empty matters: a
        // failed digest and a server without a trusted fingerprint are both empty and would
        // otherwise match.
        if (!fingerprint.isEmpty() && fingerprint == check->m_trustedFingerprint) {
            // Clears the error the chain check left behind, so that the accepted connection does
            // not carry a failed verification result.
            X509_STORE_CTX_set_error(store, X509_V_OK);
            return 1;
        }
        ServerIdentity identity;
        identity.server = check->m_address.hostAndPort();
        identity.subject = nameText(X509_get_subject_name(certificate));
        identity.issuer = nameText(X509_get_issuer_name(certificate));
        identity.validFrom = dateText(X509_get0_notBefore(certificate));
        identity.validUntil = dateText(X509_get0_notAfter(certificate));
        identity.fingerprint = fingerprint;
        identity.problem = vouched ? QString() : problemText(error);
        // Both reasons are given when both apply; trimmed() removes the leading space when the
        // name is the only problem.
        if (!named)
            identity.problem = (identity.problem + QLatin1Char(' ') + nameProblem(certificate, check->m_address.host)).trimmed();
        // A matching fingerprint has returned above, so one that is set here belongs to a
        // different certificate than the one shown now.
        identity.changed = !check->m_trustedFingerprint.isEmpty();
        check->m_unconfirmed = identity;
        X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
        return 0;
    }
};

void CertificateCheck::expect(const ServerAddress& address, const QString& trustedFingerprint)
{
    m_address = address;
    m_trustedFingerprint = trustedFingerprint;
}

void CertificateCheck::trust(const QString& server, const QString& fingerprint)
{
    // An answer for another server is ignored. `server` must be written just as hostAndPort()
    // writes it.
    if (server == m_address.hostAndPort())
        m_trustedFingerprint = fingerprint;
}

CURLcode CertificateCheck::installOn(CURL* curl)
{
    // Fails when curl's TLS library does not offer this hook. judge() would then never run, so the
    // caller has to heed the result.
    const CURLcode installed = curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &OpenSsl::setUpTls);
    // curl keeps the bare pointer: this object must outlive the transfers made with the handle.
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, this);
    return installed;
}
