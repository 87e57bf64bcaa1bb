#include "CurlFtpClient.h"

#include "CurlSftpClient.h"
#include "CurlTransfers.h"
#include "ListingLines.h"
#include "ServerAddress.h"
#include "TrustedServers.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

namespace {

struct CurlGlobal
{
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

QStringList splitListing(const QByteArray& data)
{
    QStringList lines;
    for (QByteArray line : data.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines.append(QString::fromUtf8(line));
    }
    return lines;
}

// A listing as it arrives, bounded in size.
struct ListingBuffer
{
    QByteArray data;
    bool tooLarge = false;
};

// What a certificate shows of itself, for the user's question.
QString nameText(const X509_NAME* name)
{
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        return {};
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    QString text = QString::fromUtf8(data, length);
    BIO_free(bio);
    return text;
}

QString dateText(const ASN1_TIME* time)
{
    tm parts{};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return QStringLiteral("?");
    return QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday).toString(QStringLiteral("dd.MM.yyyy"));
}

QString fingerprintOf(const X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return {};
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

} // namespace

using namespace curl_transfers;

// Everything that speaks libcurl: the easy handle of the present connection, the login, the
// server directory, and what the callbacks learn about the last command and reply.
class CurlFtpClient::Session
{
public:
    Session(CurlFtpClient& client, Timeouts timeouts, std::shared_ptr<TrustedServers> trusted)
        : m_client(client), m_timeouts(timeouts), m_trusted(std::move(trusted))
    {
    }
    // Nobody is waited on for the goodbye any more.
    ~Session()
    {
        m_client.onWait = nullptr;
        m_client.onProgress = nullptr;
        quit();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Status connectAndLogin(const QString& host, const QString& user, const QString& password);
    std::optional<ServerIdentity> unconfirmedIdentity() const { return m_unconfirmed; }
    Status trustIdentity(const ServerIdentity& identity);
    Status changeDirectory(const QString& path);
    Status detailedListing(QStringList& lines);
    Status namesListing(QStringList& names);
    bool namesListingShowedHidden() const { return m_namesShowedHidden; }
    Status deleteFile(const QString& name);
    Status removeDirectory(const QString& name);
    Status makeDirectory(const QString& name);
    Status rename(const QString& from, const QString& to);
    Result<qint64> fileSize(const QString& name);
    Status upload(const QString& localPath, const QString& name);
    Status download(const QString& name, const QString& localPath, qint64 listedSize);
    void quit();
    void cancel() { m_cancelled = true; }
    // Gives up the connection, with QUIT first when `goodbye` and the server is listening.
    void close(bool goodbye);

private:
    // Whether a listing command takes "-a" for "with hidden entries": unknown until a listing
    // with entries shows it.
    enum class HiddenOption { Unknown, Works, Refused };

    void resetOptions();
    void abandonConnection();
    curl_socket_t controlSocket() const;
    bool controlConnectionIsQuiet() const;
    void sayGoodbye();
    QByteArray directoryUrl(const QString& path) const;
    QByteArray currentDirectoryUrl() const;
    CURLcode drive();
    Status perform();
    void afterPerform();
    void learnFeatures();
    Status failure(CURLcode code) const;
    // The last reply (4xx or 5xx) as a failure of its kind.
    Status replyFailure() const;
    // Whether the error is the connection's, not a reply of the server's.
    static bool isTransportFailure(CURLcode code);
    Status command(const char* verb, const QString& name);
    // Commands on names in the current directory, in one exchange; the first refused ends it.
    Status commands(std::initializer_list<std::pair<const char*, QString>> verbsAndNames);
    Status listing(bool namesOnly, QStringList& lines);
    Status listOnce(bool namesOnly, bool withHidden, QStringList& lines, bool& sawSelfOrParent);
    bool lastReplyRefusedListing() const;
    bool lastReplyRefusedOption() const;
    bool isDataConnectionFailure(CURLcode code) const;
    static bool isSafeName(const QString& name);

    static CURLcode setUpTls(CURL*, void* sslContext, void* self);
    static int checkCertificate(X509_STORE_CTX* store, void* self);
    static int debugCallback(CURL*, curl_infotype type, char* data, size_t size, void* self);
    static size_t collect(char* data, size_t size, size_t count, void* target);
    static int progressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                                curl_off_t ulNow);

    CurlFtpClient& m_client; // whose trace, progress and wait callbacks are called
    Timeouts m_timeouts;
    std::shared_ptr<TrustedServers> m_trusted;
    ServerAddress m_address;
    QString m_trustedFingerprint; // the certificate the user trusted for this server, if any
    std::optional<ServerIdentity> m_unconfirmed; // the certificate the last login failed on
    CURLM* m_multi = nullptr; // drives m_curl; holds the control connection between the calls
    curl_socket_t m_idleControlSocket = CURL_SOCKET_BAD; // the control connection between the calls
    qint64 m_listedSize = -1; // of the file being downloaded without SIZE
    CURL* m_curl = nullptr;
    QByteArray m_base; // ftp://host:port
    QByteArray m_user, m_password; // wiped on quit
    QString m_cwd;
    bool m_active = false;
    // By the user, possibly from another thread: no call runs until the next login.
    std::atomic<bool> m_cancelled{false};
    bool m_reportsProgress = true; // transfers report progress, listings do not
    QElapsedTimer m_sinceWait; // since onWait was last called
    HiddenOption m_hiddenInDetailed = HiddenOption::Unknown;
    HiddenOption m_hiddenInNames = HiddenOption::Unknown;
    bool m_namesShowedHidden = false; // the last names listing verifiably held the hidden entries
    // A greeting arrived during the last perform: libcurl opened a new control connection.
    bool m_newControlConnection = false;
    bool m_collectingFeatures = false;
    QList<QByteArray> m_features; // the lines of the reply to FEAT
    QByteArray m_lastCommand, m_lastReply;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    curl_slist* m_commands = nullptr;
};

bool CurlFtpClient::Session::isSafeName(const QString& name)
{
    return !name.isEmpty() && !breaksFtpCommand(name);
}

// Every TLS connection, control and data, lets checkCertificate judge the server's certificate
// before anything is sent over it.
CURLcode CurlFtpClient::Session::setUpTls(CURL*, void* sslContext, void* self)
{
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslContext), &Session::checkCertificate, self);
    return CURLE_OK;
}

// Takes a certificate that the authorities vouch for under the server's name, or the one the
// user trusted for this server; any other ends the handshake, and is kept for the question.
int CurlFtpClient::Session::checkCertificate(X509_STORE_CTX* store, void* self)
{
    auto* session = static_cast<Session*>(self);
    X509* certificate = X509_STORE_CTX_get0_cert(store);
    if (!certificate)
        return 0;
    const bool vouched = X509_verify_cert(store) == 1;
    const int error = X509_STORE_CTX_get_error(store);
    const QByteArray host = session->m_address.host.toUtf8();
    in_addr ip{};
    const bool named = inet_pton(AF_INET, host.constData(), &ip) == 1
                           ? X509_check_ip_asc(certificate, host.constData(), 0) == 1
                           : X509_check_host(certificate, host.constData(), size_t(host.size()),
                                             X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
    if (vouched && named)
        return 1;
    const QString fingerprint = fingerprintOf(certificate);
    if (!fingerprint.isEmpty() && fingerprint == session->m_trustedFingerprint) {
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    ServerIdentity identity;
    identity.server = session->m_address.hostAndPort();
    identity.subject = nameText(X509_get_subject_name(certificate));
    identity.issuer = nameText(X509_get_issuer_name(certificate));
    identity.validFrom = dateText(X509_get0_notBefore(certificate));
    identity.validUntil = dateText(X509_get0_notAfter(certificate));
    identity.fingerprint = fingerprint;
    identity.problem = vouched ? QString() : problemText(error);
    if (!named)
        identity.problem = (identity.problem + QStringLiteral(" Es ist für einen anderen Namen ausgestellt als ")
                            + session->m_address.host + QLatin1Char('.'))
                               .trimmed();
    identity.changed = !session->m_trustedFingerprint.isEmpty();
    session->m_unconfirmed = identity;
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    return 0;
}

int CurlFtpClient::Session::debugCallback(CURL*, curl_infotype type, char* data, size_t size, void* self)
{
    auto* session = static_cast<Session*>(self);
    QByteArray text(data, static_cast<qsizetype>(size));
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    if (type == CURLINFO_HEADER_OUT) {
        if (text.startsWith("PASS "))
            text = "PASS ****";
        session->m_lastCommand = text;
        if (session->m_client.trace)
            session->m_client.trace(QStringLiteral("> ") + QString::fromUtf8(text));
    } else if (type == CURLINFO_HEADER_IN) {
        // The last line of a multi-line reply carries the code and a blank.
        const QList<QByteArray> lines = text.split('\n');
        session->m_lastReply = lines.last().trimmed();
        if (text.startsWith("220"))
            session->m_newControlConnection = true;
        if (session->m_collectingFeatures)
            session->m_features += lines;
        if (session->m_client.trace)
            session->m_client.trace(QStringLiteral("< ") + QString::fromUtf8(text));
    }
    return 0;
}

size_t CurlFtpClient::Session::collect(char* data, size_t size, size_t count, void* target)
{
    auto* listing = static_cast<ListingBuffer*>(target);
    const auto length = static_cast<qsizetype>(size * count);
    if (listing->data.size() + length > listingLimitBytes) {
        listing->tooLarge = true;
        return 0;
    }
    listing->data.append(data, length);
    return size * count;
}

int CurlFtpClient::Session::progressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow,
                                             curl_off_t ulTotal, curl_off_t ulNow)
{
    auto* session = static_cast<Session*>(self);
    const auto& onProgress = session->m_client.onProgress;
    if (onProgress && session->m_reportsProgress) {
        if (ulTotal > 0)
            onProgress(ulNow, ulTotal);
        else
            onProgress(dlNow, dlTotal > 0 ? dlTotal : std::max<curl_off_t>(session->m_listedSize, 0));
    }
    // libcurl waits for the reply that closes a transfer inside its own loop, calling only this
    // (about once a second): the window is served from here then, and a cancel heard.
    if (session->m_sinceWait.elapsed() > 200) {
        if (session->m_client.onWait)
            session->m_client.onWait();
        session->m_sinceWait.restart();
    }
    if (session->m_cancelled) {
        session->abandonConnection();
        return 1;
    }
    return 0;
}

// The control connection's socket, where libcurl tells it; between transfers the one the last
// transfer left open.
curl_socket_t CurlFtpClient::Session::controlSocket() const
{
    curl_socket_t control = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(m_curl, CURLINFO_ACTIVESOCKET, &control) != CURLE_OK || control == CURL_SOCKET_BAD)
        return m_idleControlSocket;
    return control;
}

void CurlFtpClient::Session::abandonConnection()
{
    // Cut off in the middle of an exchange, the control connection is of no further use; shut
    // down, it needs no QUIT that a busy server would answer only later.
    const curl_socket_t control = controlSocket();
    if (control != CURL_SOCKET_BAD)
        ::shutdown(control, SHUT_RDWR);
}

QByteArray CurlFtpClient::Session::currentDirectoryUrl() const
{
    return directoryUrl(m_cwd.isEmpty() ? QStringLiteral("/") : m_cwd);
}

QByteArray CurlFtpClient::Session::directoryUrl(const QString& path) const
{
    // "ftp://host//abs/dir/": with the single-CWD method curl sends "CWD /abs/dir/".
    QByteArray url = m_base + '/';
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    url += '/';
    for (const QString& part : parts)
        url += QUrl::toPercentEncoding(part) + '/';
    return url;
}

void CurlFtpClient::Session::resetOptions()
{
    resetRequest(m_curl, {m_user, m_password, m_timeouts.dataConnectSeconds, m_timeouts.replySeconds, m_errorBuffer,
                          &Session::debugCallback, &Session::progressCallback, this});
    curl_easy_setopt(m_curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(m_curl, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(m_timeouts.dataConnectSeconds) * 1000);
    curl_easy_setopt(m_curl, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(m_curl, CURLOPT_FTP_USE_EPSV, 1L);
    curl_easy_setopt(m_curl, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_NONE));
    if (m_active)
        curl_easy_setopt(m_curl, CURLOPT_FTPPORT, "-");
    if (m_address.isEncrypted()) {
        // Control and data connections encrypted, or none at all: never plain FTP instead.
        curl_easy_setopt(m_curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(m_curl, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
        curl_easy_setopt(m_curl, CURLOPT_FTP_SSL_CCC, static_cast<long>(CURLFTPSSL_CCC_NONE));
        // TLS 1.2 and nothing else. Under TLS 1.3 Debian 12's libcurl (7.88) keeps the ticket a
        // data connection receives in place of the control connection's session, and offers
        // it to the next data connection; vsftpd, which by default wants every data connection
        // to resume the control connection's session, refuses that one ("522 SSL connection
        // failed: session reuse required"), so every second transfer failed.
        curl_easy_setopt(m_curl, CURLOPT_SSLVERSION,
                         static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
        // checkCertificate decides on the certificate, its name included.
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(m_curl, CURLOPT_SSL_CTX_FUNCTION, &Session::setUpTls);
        curl_easy_setopt(m_curl, CURLOPT_SSL_CTX_DATA, this);
        if (m_trusted && !m_trusted->authorities().isEmpty())
            curl_easy_setopt(m_curl, CURLOPT_CAINFO, QFile::encodeName(m_trusted->authorities()).constData());
        // The authorities from the bundle file alone (on Debian it holds all of the folder's):
        // libcurl then reads them once per connection's life, not for every data connection,
        // which cost 25 ms of processor time per file.
        curl_easy_setopt(m_curl, CURLOPT_CAPATH, nullptr);
    }
    if (m_commands) {
        curl_slist_free_all(m_commands);
        m_commands = nullptr;
    }
    m_lastReply.clear();
    m_reportsProgress = true;
}

Status CurlFtpClient::Session::failure(CURLcode code) const
{
    if (m_cancelled)
        return Status::cancelled();
    if (m_unconfirmed)
        return Status::failure(Failure::ConnectionLost, m_unconfirmed->changed ? QStringLiteral("Das Zertifikat des Servers hat sich geändert")
                                                      : QStringLiteral("Dem Zertifikat des Servers wird nicht vertraut"));
    if (code == CURLE_USE_SSL_FAILED)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("Der Server lehnt die Verschlüsselung ab (%1); unverschlüsselt wird nicht "
                                              "verbunden")
                                   .arg(QString::fromUtf8(m_lastReply.isEmpty() ? QByteArray(curl_easy_strerror(code))
                                                                                : m_lastReply)));
    if (code == CURLE_SSL_CONNECT_ERROR || code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("Verschlüsselte Verbindung gescheitert: ")
                               + QString::fromUtf8(m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(code)));
    // The server's reply where it gave one, else the transport's word. The server refused only
    // where the connection carried on after its reply.
    const bool replied = m_lastReply.startsWith('4') || m_lastReply.startsWith('5');
    const QString why = replied ? QString::fromUtf8(m_lastReply)
                                : QString::fromUtf8(m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(code));
    if (replied && !isTransportFailure(code))
        return Status::failure(m_lastReply.startsWith('4') ? Failure::Transient : Failure::Refused, why);
    // A data connection that failed leaves the control connection open and quiet.
    return Status::failure(controlConnectionIsQuiet() ? Failure::Transient : Failure::ConnectionLost, why);
}

Status CurlFtpClient::Session::replyFailure() const
{
    return Status::failure(m_lastReply.startsWith('4') ? Failure::Transient : Failure::Refused,
                           QString::fromUtf8(m_lastReply));
}

bool CurlFtpClient::Session::isTransportFailure(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
        return true;
    default:
        return false;
    }
}

bool CurlFtpClient::Session::isDataConnectionFailure(CURLcode code) const
{
    return code == CURLE_FTP_WEIRD_PASV_REPLY || code == CURLE_FTP_WEIRD_227_FORMAT
           || code == CURLE_FTP_CANT_GET_HOST || code == CURLE_COULDNT_CONNECT;
}

// Runs the transfer set up on the easy handle to its end, serving the window and hearing a
// cancel between the polls.
CURLcode CurlFtpClient::Session::drive()
{
    m_newControlConnection = false;
    // A certificate refused on an earlier connection says nothing about this exchange.
    m_unconfirmed.reset();
    if (m_cancelled)
        return CURLE_ABORTED_BY_CALLBACK;
    // From here libcurl may close that connection and open another: its number may then belong
    // to any socket.
    m_idleControlSocket = CURL_SOCKET_BAD;
    m_sinceWait.start();
    const CURLcode result = runToEnd(m_multi, m_curl, [this] {
        if (m_client.onWait)
            m_client.onWait();
        m_sinceWait.restart();
        if (!m_cancelled)
            return CURLE_OK;
        abandonConnection();
        return CURLE_ABORTED_BY_CALLBACK;
    });
    // Open until libcurl is next called: a transfer that failed or was cut off may have closed it.
    m_idleControlSocket = CURL_SOCKET_BAD;
    curl_easy_getinfo(m_curl, CURLINFO_ACTIVESOCKET, &m_idleControlSocket);
    curl_multi_remove_handle(m_multi, m_curl);
    return result;
}

Status CurlFtpClient::Session::perform()
{
    if (!m_curl)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("keine Verbindung"));
    const CURLcode code = drive();
    afterPerform();
    if (code == CURLE_OK)
        return Status::success();
    return failure(code);
}

// libcurl reconnects by itself when the server dropped an idle connection: a new control
// connection is asked for its features again, while it is open (asked on one that a failed
// login or handshake closed, libcurl would connect once more).
void CurlFtpClient::Session::afterPerform()
{
    if (!m_newControlConnection || m_idleControlSocket == CURL_SOCKET_BAD)
        return;
    // What the caller reports comes from the perform before this one.
    const QByteArray reply = m_lastReply, sent = m_lastCommand;
    char error[CURL_ERROR_SIZE];
    std::memcpy(error, m_errorBuffer, sizeof error);
    learnFeatures();
    m_lastReply = reply;
    m_lastCommand = sent;
    std::memcpy(m_errorBuffer, error, sizeof error);
}

// FEAT on the present control connection; names go to the server as UTF-8, and a server that
// announces UTF8 is told so (one that does not is never sent OPTS).
void CurlFtpClient::Session::learnFeatures()
{
    // Right after the login the server's start folder is fine: no CWD.
    const QByteArray url = m_cwd.isEmpty() ? m_base + '/' : currentDirectoryUrl();
    resetOptions();
    curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    m_commands = curl_slist_append(m_commands, "*FEAT");
    curl_easy_setopt(m_curl, CURLOPT_QUOTE, m_commands);
    m_features.clear();
    m_collectingFeatures = true;
    drive();
    m_collectingFeatures = false;
    bool utf8 = false;
    for (const QByteArray& line : std::as_const(m_features))
        utf8 = utf8 || line.trimmed().toUpper() == "UTF8";
    if (!utf8)
        return;
    resetOptions();
    curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    m_commands = curl_slist_append(m_commands, "*OPTS UTF8 ON");
    curl_easy_setopt(m_curl, CURLOPT_QUOTE, m_commands);
    drive();
}

Status CurlFtpClient::Session::connectAndLogin(const QString& host, const QString& user, const QString& password)
{
    quit();
    // Login data go into commands as well.
    if (breaksFtpCommand(host) || breaksFtpCommand(user) || breaksFtpCommand(password))
        return Status::failure(Failure::Local, QStringLiteral("ungültige Zugangsdaten"));
    m_unconfirmed.reset();
    QString problem;
    const std::optional<ServerAddress> address = ServerAddress::parse(host, &problem);
    if (!address)
        return Status::failure(Failure::Local, host.trimmed().isEmpty() ? QStringLiteral("keine Serveradresse angegeben") : problem);
    m_address = *address;
    // Implicit TLS speaks TLS from the first byte; explicit asks for it with AUTH TLS.
    m_base = (m_address.protocol == ServerAddress::Protocol::FtpImplicitTls ? "ftps://" : "ftp://")
             + m_address.hostAndPort().toUtf8();
    m_trustedFingerprint = m_trusted && m_address.isEncrypted() ? m_trusted->certificateFor(m_address.hostAndPort())
                                                                : QString();
    m_user = user.toUtf8();
    m_password = password.toUtf8();
    m_active = false;
    m_cancelled = false;
    m_hiddenInDetailed = m_hiddenInNames = HiddenOption::Unknown;
    m_cwd.clear();
    m_multi = curl_multi_init();
    m_curl = curl_easy_init();
    if (!m_multi || !m_curl) {
        quit();
        return Status::failure(Failure::Local, QStringLiteral("libcurl nicht verfügbar"));
    }
    resetOptions();
    // A libcurl on another TLS library would take no certificate check from us: then no
    // encrypted connection at all, rather than one that trusts every certificate.
    if (m_address.isEncrypted()
        && curl_easy_setopt(m_curl, CURLOPT_SSL_CTX_FUNCTION, &Session::setUpTls) != CURLE_OK) {
        close(false);
        return Status::failure(Failure::Local, QStringLiteral("Zertifikate können mit dieser libcurl nicht geprüft werden"));
    }
    curl_easy_setopt(m_curl, CURLOPT_URL, (m_base + '/').constData());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    const Status s = perform(); // logs in; the new connection learns the server's features
    if (!s)
        close(false); // a goodbye would connect once more
    return s;
}

Status CurlFtpClient::Session::trustIdentity(const ServerIdentity& identity)
{
    if (!m_trusted)
        return Status::failure(Failure::Local, QStringLiteral("Vertraute Zertifikate werden hier nicht gespeichert"));
    const Status stored = m_trusted->trustCertificate(identity.server, identity.fingerprint);
    if (stored && identity.server == m_address.hostAndPort())
        m_trustedFingerprint = identity.fingerprint;
    return stored;
}

Status CurlFtpClient::Session::changeDirectory(const QString& path)
{
    if (!m_curl)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("keine Verbindung"));
    if (!isSafeName(path))
        return Status::failure(Failure::Local, QStringLiteral("ungültiger Pfad"));
    resetOptions();
    curl_easy_setopt(m_curl, CURLOPT_URL, directoryUrl(path).constData());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    const Status s = perform();
    if (s)
        m_cwd = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    return s;
}

// Whether the server answered the last listing command with a refusal (4xx, 5xx).
bool CurlFtpClient::Session::lastReplyRefusedListing() const
{
    return (m_lastCommand.startsWith("NLST") || m_lastCommand.startsWith("LIST"))
           && (m_lastReply.startsWith('4') || m_lastReply.startsWith('5'));
}

// Whether the server refused the listing command as such: it does not know the option (500,
// 501, 502, 504), or took it for a name it cannot find (550, 450). Other replies (425, 426,
// 451, ...) say nothing about the option.
bool CurlFtpClient::Session::lastReplyRefusedOption() const
{
    if (!lastReplyRefusedListing())
        return false;
    static const char* const codes[] = {"500", "501", "502", "504", "550", "450"};
    return std::any_of(std::begin(codes), std::end(codes), [this](const char* code) { return m_lastReply.startsWith(code); });
}

// Asks for hidden entries ("-a") first: many servers leave names starting with "." out of a
// plain listing. A server that refuses the option, or takes it for a name and lists nothing,
// is asked the plain way; once a plain listing showed entries the option failed on, it is not
// tried again on this connection. Whether a listing verifiably holds the hidden entries is
// told by what it shows ("." and "..", or a hidden name), never by the option alone: some
// servers take it and hide them all the same.
Status CurlFtpClient::Session::listing(bool namesOnly, QStringList& lines)
{
    lines.clear();
    if (namesOnly)
        m_namesShowedHidden = false;
    if (!m_curl)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("keine Verbindung"));
    HiddenOption& hidden = namesOnly ? m_hiddenInNames : m_hiddenInDetailed;
    bool sawSelfOrParent = false;
    if (hidden == HiddenOption::Refused)
        return listOnce(namesOnly, false, lines, sawSelfOrParent);
    const Status withHidden = listOnce(namesOnly, true, lines, sawSelfOrParent);
    if (withHidden && (!lines.isEmpty() || sawSelfOrParent || hidden == HiddenOption::Works)) {
        hidden = HiddenOption::Works;
        if (namesOnly)
            m_namesShowedHidden = sawSelfOrParent || std::any_of(lines.cbegin(), lines.cend(), [](const QString& name) {
                                      return name.startsWith(QLatin1Char('.'));
                                  });
        return withHidden;
    }
    if (!withHidden && !lastReplyRefusedOption())
        return withHidden; // the line, the data connection or the server failed, not the option
    const bool syntaxRefused = !withHidden && m_lastReply.startsWith('5') && !m_lastReply.startsWith("550");
    const bool notFound = withHidden || m_lastReply.startsWith("550"); // empty, or no such file
    const Status plain = listOnce(namesOnly, false, lines, sawSelfOrParent);
    // "-a" not found beside a plain listing with entries: the option was taken for a name. A
    // 450 may pass; the option is tried again next time.
    if (plain && (syntaxRefused || (notFound && !lines.isEmpty())))
        hidden = HiddenOption::Refused;
    return plain;
}

Status CurlFtpClient::Session::listOnce(bool namesOnly, bool withHidden, QStringList& lines, bool& sawSelfOrParent)
{
    lines.clear();
    sawSelfOrParent = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        ListingBuffer listing;
        resetOptions();
        curl_easy_setopt(m_curl, CURLOPT_URL, currentDirectoryUrl().constData());
        curl_easy_setopt(m_curl, CURLOPT_DIRLISTONLY, namesOnly ? 1L : 0L);
        if (withHidden)
            curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, namesOnly ? "NLST -a" : "LIST -a");
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &Session::collect);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &listing);
        m_reportsProgress = false;
        // A listing that drips is given up like one that stalls.
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(m_timeouts.listingFloorBytesPerSecond));
        const CURLcode code = drive();
        afterPerform();
        if (listing.tooLarge)
            return Status::failure(Failure::ConnectionLost, QStringLiteral("Verzeichnisliste größer als %1 MB").arg(listingLimitBytes >> 20));
        if (code == CURLE_OPERATION_TIMEDOUT && listing.data.size() > 0)
            return Status::failure(Failure::ConnectionLost, QStringLiteral("Verzeichnisliste kommt zu langsam (unter %1 Bytes/s)")
                                       .arg(m_timeouts.listingFloorBytesPerSecond));
        // libcurl takes a listing answered 450 for "no files" and reports success. A refused
        // listing (450, 550) is a failure with the server's reply: taken for an empty folder,
        // it would have a backup miss the folder and a re-sync empty the server. The walk asks
        // for names only when the detailed listing had lines, so a names listing refused for
        // an empty folder is never asked for.
        if (code == CURLE_OK && lastReplyRefusedListing())
            return replyFailure();
        if (code == CURLE_OK) {
            for (const QString& line : splitListing(listing.data)) {
                const bool selfOrParent = namesOnly ? (line == QLatin1String(".") || line == QLatin1String(".."))
                                                    : isSelfOrParentLine(line);
                if (selfOrParent)
                    sawSelfOrParent = true;
                else
                    lines.append(line);
            }
            return Status::success();
        }
        if (attempt == 0 && !m_active && isDataConnectionFailure(code)) {
            m_active = true;
            continue;
        }
        return failure(code);
    }
    return Status::failure(Failure::ConnectionLost, QStringLiteral("Verzeichnisliste nicht lesbar"));
}

Status CurlFtpClient::Session::detailedListing(QStringList& lines)
{
    return listing(false, lines);
}

Status CurlFtpClient::Session::namesListing(QStringList& names)
{
    return listing(true, names);
}

// Sends "VERB /folder/name" for a name in the current folder. libcurl sends these commands
// before it enters the URL's folder (after its commands it waits blocking, before it does
// not); on a connection it has just opened that is the login folder, hence the full path.
Status CurlFtpClient::Session::command(const char* verb, const QString& name)
{
    return commands({{verb, name}});
}

Status CurlFtpClient::Session::commands(std::initializer_list<std::pair<const char*, QString>> verbsAndNames)
{
    if (!m_curl)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("keine Verbindung"));
    for (const auto& [verb, name] : verbsAndNames)
        if (!isSafeName(name))
            return Status::failure(Failure::Local, QStringLiteral("ungültiger Name"));
    QString folder = m_cwd.isEmpty() ? QStringLiteral("/") : m_cwd;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    resetOptions();
    curl_easy_setopt(m_curl, CURLOPT_URL, currentDirectoryUrl().constData());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    // A refusal does not close the connection.
    for (const auto& [verb, name] : verbsAndNames)
        m_commands = curl_slist_append(m_commands, (QByteArray(verb) + ' ' + (folder + name).toUtf8()).constData());
    curl_easy_setopt(m_curl, CURLOPT_QUOTE, m_commands);
    return perform();
}

Status CurlFtpClient::Session::rename(const QString& from, const QString& to)
{
    if (from.contains(QLatin1Char('/')) || to.contains(QLatin1Char('/')))
        return Status::failure(Failure::Local, QStringLiteral("ungültiger Name"));
    return commands({{"RNFR", from}, {"RNTO", to}});
}

Result<qint64> CurlFtpClient::Session::fileSize(const QString& name)
{
    if (name.contains(QLatin1Char('/')))
        return Status::failure(Failure::Local, QStringLiteral("ungültiger Name"));
    Status asked = command("SIZE", name);
    if (!asked)
        return asked;
    // "213 1234"
    bool number = false;
    const qint64 size = m_lastReply.startsWith("213 ") ? m_lastReply.mid(4).trimmed().toLongLong(&number) : -1;
    if (!number || size < 0)
        return Status::failure(Failure::Refused, QString::fromUtf8(m_lastReply));
    return size;
}

Status CurlFtpClient::Session::deleteFile(const QString& name)
{
    if (name.contains(QLatin1Char('/')))
        return Status::failure(Failure::Local, QStringLiteral("ungültiger Name"));
    return command("DELE", name);
}

Status CurlFtpClient::Session::removeDirectory(const QString& name)
{
    if (name.contains(QLatin1Char('/')))
        return Status::failure(Failure::Local, QStringLiteral("ungültiger Name"));
    return command("RMD", name);
}

Status CurlFtpClient::Session::makeDirectory(const QString& name)
{
    if (name.contains(QLatin1Char('/')))
        return Status::failure(Failure::Local, QStringLiteral("ungültiger Name"));
    return command("MKD", name);
}

Status CurlFtpClient::Session::upload(const QString& localPath, const QString& name)
{
    if (!m_curl)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("keine Verbindung"));
    if (!isSafeName(name) || name.contains(QLatin1Char('/')))
        return Status::failure(Failure::Local, QStringLiteral("ungültiger Name"));
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return Status::failure(Failure::Local, QStringLiteral("Lokale Datei nicht lesbar: ") + file.errorString());
    const QByteArray url = currentDirectoryUrl() + QUrl::toPercentEncoding(name);
    for (int attempt = 0; attempt < 2; ++attempt) {
        file.seek(0);
        resetOptions();
        curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(m_curl, CURLOPT_APPEND, 0L);
        curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, &readFromFile);
        curl_easy_setopt(m_curl, CURLOPT_READDATA, &file);
        curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
        const CURLcode code = drive();
        afterPerform();
        if (code == CURLE_OK)
            return Status::success();
        if (attempt == 0 && !m_active && isDataConnectionFailure(code)) {
            m_active = true;
            continue;
        }
        return failure(code);
    }
    return Status::failure(Failure::ConnectionLost, QStringLiteral("Übertragung fehlgeschlagen"));
}

Status CurlFtpClient::Session::download(const QString& name, const QString& localPath, qint64 listedSize)
{
    if (!m_curl)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("keine Verbindung"));
    if (!isSafeName(name) || name.contains(QLatin1Char('/')))
        return Status::failure(Failure::Local, QStringLiteral("ungültiger Name"));
    QFile::remove(localPath);
    // Written under a temporary name and renamed when complete: a failed download leaves no
    // partial file under the target's name.
    const QString partial = localPath + QStringLiteral(".webkiste-teil");
    const QByteArray url = currentDirectoryUrl() + QUrl::toPercentEncoding(name);
    // Where the listing gave the size, RETR goes without SIZE (a round trip fewer per file) and
    // the listing's size is checked instead; a file that differs from it (changed since, or cut
    // short) is fetched again the usual way, with SIZE.
    bool byListing = listedSize >= 0;
    bool triedActive = m_active;
    for (;;) {
        QFile file(partial);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return Status::failure(Failure::Local, QStringLiteral("Lokale Datei nicht schreibbar: ") + file.errorString());
        resetOptions();
        DownloadTarget target{&file, m_curl, listedSize};
        curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &writeToFile);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &target);
        curl_easy_setopt(m_curl, CURLOPT_IGNORE_CONTENT_LENGTH, byListing ? 1L : 0L);
        m_listedSize = byListing ? listedSize : -1;
        const CURLcode code = drive();
        m_listedSize = -1;
        afterPerform();
        const bool flushed = file.flush();
        file.close();
        if (byListing && !m_cancelled && (target.longerThanAnnounced || (code == CURLE_OK && target.written != listedSize))) {
            QFile::remove(partial);
            byListing = false;
            continue;
        }
        if (target.longerThanAnnounced) {
            QFile::remove(partial);
            return Status::failure(Failure::ConnectionLost, QStringLiteral("Der Server sendet mehr Daten, als er für die Datei angekündigt hat"));
        }
        if (code == CURLE_OK && flushed) {
            if (!QFile::rename(partial, localPath)) {
                QFile::remove(partial);
                return Status::failure(Failure::Local, QStringLiteral("Lokale Datei nicht schreibbar"));
            }
            return Status::success();
        }
        QFile::remove(partial);
        if (!triedActive && isDataConnectionFailure(code)) {
            triedActive = m_active = true;
            continue;
        }
        return code == CURLE_OK ? Status::failure(Failure::Local, QStringLiteral("Lokale Datei nicht schreibbar")) : failure(code);
    }
}

// Whether the control connection is open and the server has nothing to say: one it closed, or
// that holds an unasked reply (a 421 before closing), is given no QUIT; libcurl would log in
// again to send it.
bool CurlFtpClient::Session::controlConnectionIsQuiet() const
{
    const curl_socket_t control = controlSocket();
    if (control == CURL_SOCKET_BAD)
        return false;
    pollfd check{control, POLLIN, 0};
    return ::poll(&check, 1, 0) == 0;
}

// QUIT, its reply waited for briefly and while the window is served: everything sent was
// confirmed before, so a server slow to say goodbye holds nothing up.
void CurlFtpClient::Session::sayGoodbye()
{
    resetOptions();
    curl_easy_setopt(m_curl, CURLOPT_URL, (m_cwd.isEmpty() ? m_base + '/' : currentDirectoryUrl()).constData());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(m_curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(m_timeouts.goodbyeSeconds));
    m_commands = curl_slist_append(m_commands, "QUIT");
    curl_easy_setopt(m_curl, CURLOPT_QUOTE, m_commands);
    m_reportsProgress = false;
    drive();
}

void CurlFtpClient::Session::quit()
{
    close(true);
}

void CurlFtpClient::Session::close(bool goodbye)
{
    if (m_curl) {
        // After a cancel nobody waits for the server's goodbye.
        if (goodbye && !m_cancelled && controlConnectionIsQuiet())
            sayGoodbye();
        // Whatever libcurl would still send on cleaning up goes nowhere and waits for nothing.
        abandonConnection();
        curl_easy_cleanup(m_curl);
        m_curl = nullptr;
    }
    if (m_multi) {
        curl_multi_cleanup(m_multi);
        m_multi = nullptr;
    }
    m_idleControlSocket = CURL_SOCKET_BAD;
    if (m_commands) {
        curl_slist_free_all(m_commands);
        m_commands = nullptr;
    }
    wipe(m_password);
    m_cwd.clear();
}

CurlFtpClient::CurlFtpClient() : CurlFtpClient(Timeouts{10, 60}) {}

CurlFtpClient::CurlFtpClient(Timeouts timeouts, std::shared_ptr<TrustedServers> trusted)
    : m_timeouts(timeouts), m_trusted(std::move(trusted))
{
    static CurlGlobal global;
    m_session = std::make_unique<Session>(*this, timeouts, m_trusted);
    // Made now, so that a cancel from another thread never meets it half made.
    m_sftp = std::make_unique<CurlSftpClient>(m_timeouts, m_trusted);
}

// The session's destructor quits, which sends QUIT and closes the connection.
CurlFtpClient::~CurlFtpClient() = default;

CurlSftpClient& CurlFtpClient::sftp()
{
    m_sftp->onProgress = onProgress;
    m_sftp->onWait = onWait;
    m_sftp->trace = trace;
    return *m_sftp;
}

Status CurlFtpClient::connectAndLogin(const QString& host, const QString& user, const QString& password)
{
    const std::optional<ServerAddress> address = ServerAddress::parse(host);
    const bool overSftp = address && address->protocol == ServerAddress::Protocol::Sftp;
    if (overSftp != m_overSftp)
        quit();
    m_overSftp = overSftp;
    return m_overSftp ? sftp().connectAndLogin(host, user, password) : m_session->connectAndLogin(host, user, password);
}

std::optional<ServerIdentity> CurlFtpClient::unconfirmedIdentity() const
{
    return m_overSftp ? m_sftp->unconfirmedIdentity() : m_session->unconfirmedIdentity();
}

Status CurlFtpClient::trustIdentity(const ServerIdentity& identity)
{
    return m_overSftp ? sftp().trustIdentity(identity) : m_session->trustIdentity(identity);
}

Status CurlFtpClient::changeDirectory(const QString& path)
{
    return m_overSftp ? sftp().changeDirectory(path) : m_session->changeDirectory(path);
}

Result<QStringList> CurlFtpClient::detailedListing()
{
    if (m_overSftp)
        return sftp().detailedListing();
    QStringList lines;
    Status listed = m_session->detailedListing(lines);
    return listed ? Result<QStringList>(std::move(lines)) : Result<QStringList>(std::move(listed));
}

Result<QStringList> CurlFtpClient::namesListing()
{
    if (m_overSftp)
        return sftp().namesListing();
    QStringList names;
    Status listed = m_session->namesListing(names);
    return listed ? Result<QStringList>(std::move(names)) : Result<QStringList>(std::move(listed));
}

bool CurlFtpClient::namesListingShowedHidden() const
{
    return m_overSftp ? m_sftp->namesListingShowedHidden() : m_session->namesListingShowedHidden();
}

Status CurlFtpClient::deleteFile(const QString& name)
{
    return m_overSftp ? sftp().deleteFile(name) : m_session->deleteFile(name);
}

Status CurlFtpClient::removeDirectory(const QString& name)
{
    return m_overSftp ? sftp().removeDirectory(name) : m_session->removeDirectory(name);
}

Status CurlFtpClient::makeDirectory(const QString& name)
{
    return m_overSftp ? sftp().makeDirectory(name) : m_session->makeDirectory(name);
}

Status CurlFtpClient::rename(const QString& from, const QString& to)
{
    return m_overSftp ? sftp().rename(from, to) : m_session->rename(from, to);
}

Result<qint64> CurlFtpClient::fileSize(const QString& name)
{
    return m_overSftp ? sftp().fileSize(name) : m_session->fileSize(name);
}

Status CurlFtpClient::upload(const QString& localPath, const QString& name)
{
    return m_overSftp ? sftp().upload(localPath, name) : m_session->upload(localPath, name);
}

Status CurlFtpClient::download(const QString& name, const QString& localPath, qint64 listedSize)
{
    return m_overSftp ? sftp().download(name, localPath, listedSize) : m_session->download(name, localPath, listedSize);
}

void CurlFtpClient::quit()
{
    if (m_overSftp)
        sftp().quit();
    else
        m_session->quit();
}

void CurlFtpClient::cancel()
{
    // From any thread; whichever connection runs, it stops.
    m_session->cancel();
    m_sftp->cancel();
}
