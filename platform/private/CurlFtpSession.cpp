#include "CurlFtpSession.h"

#include "TrustedServers.h"

#include <QFile>
#include <QUrl>

#include <poll.h>

#include <algorithm>
#include <cstring>

CurlFtpSession::~CurlFtpSession()
{
    quit();
}

// Implicit TLS speaks TLS from the first byte; explicit asks for it with AUTH TLS.
QByteArray CurlFtpSession::scheme() const
{
    return m_address.protocol == ServerAddress::Protocol::FtpImplicitTls ? "ftps://" : "ftp://";
}

void CurlFtpSession::startLogin()
{
    m_certificates.expect(m_address, m_trusted && m_address.isEncrypted()
                                         ? m_trusted->certificateFor(m_address.hostAndPort())
                                         : QString());
    // The socket of the last connection is closed: its number may belong to any other by now.
    m_idleControlSocket = CURL_SOCKET_BAD;
    m_active = false;
    m_hiddenInDetailed = m_hiddenInNames = HiddenOption::Unknown;
    m_sizeUnknown.clear();
}

// A libcurl on another TLS library would take no certificate check from us: then no encrypted
// connection at all, rather than one that trusts every certificate.
Status CurlFtpSession::installIdentityCheck()
{
    if (m_address.isEncrypted() && m_certificates.installOn(m_curl) != CURLE_OK)
        return Status::failure(Failure::Local, QStringLiteral("Zertifikate können mit dieser libcurl nicht geprüft werden"));
    return Status::success();
}

Status CurlFtpSession::trustIdentity(const ServerIdentity& identity)
{
    if (!m_trusted)
        return Status::failure(Failure::Local, QStringLiteral("Vertraute Zertifikate werden hier nicht gespeichert"));
    const Status stored = m_trusted->trustCertificate(identity.server, identity.fingerprint);
    if (stored)
        m_certificates.trust(identity.server, identity.fingerprint);
    return stored;
}

void CurlFtpSession::addProtocolOptions()
{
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
        // The certificate check decides on the certificate, its name included.
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 0L);
        m_certificates.installOn(m_curl);
        if (m_trusted && !m_trusted->authorities().isEmpty())
            curl_easy_setopt(m_curl, CURLOPT_CAINFO, QFile::encodeName(m_trusted->authorities()).constData());
        // The authorities from the bundle file alone (on Debian it holds all of the folder's):
        // libcurl then reads them once per connection's life, not for every data connection,
        // which cost 25 ms of processor time per file.
        curl_easy_setopt(m_curl, CURLOPT_CAPATH, nullptr);
    }
    m_lastReply.clear();
    m_sizeQuestion.clear();
    m_commandsSent.clear();
    m_commandReplies.clear();
    m_answering = -1;
}

// Commands and replies; the data of transfers is not looked at.
void CurlFtpSession::debug(curl_infotype type, QByteArrayView data)
{
    if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN)
        return;
    QByteArray text = data.toByteArray();
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    if (type == CURLINFO_HEADER_OUT) {
        if (text.startsWith("PASS "))
            text = "PASS ****";
        m_lastCommand = text;
        m_answering = m_commandsSent.indexOf(text);
        if (m_owner.trace)
            m_owner.trace(QStringLiteral("> ") + QString::fromUtf8(text));
    } else if (type == CURLINFO_HEADER_IN) {
        // The last line of a multi-line reply carries the code and a blank.
        const QList<QByteArray> lines = text.split('\n');
        m_lastReply = lines.last().trimmed();
        if (m_answering >= 0)
            m_commandReplies[m_answering] = m_lastReply;
        if (text.startsWith("220"))
            m_newControlConnection = true;
        if (m_collectingFeatures)
            m_features += lines;
        if (m_owner.trace)
            m_owner.trace(QStringLiteral("< ") + QString::fromUtf8(text));
    }
}

// The control connection's socket, where libcurl tells it; between transfers the one the last
// transfer left open. Cut off in the middle of an exchange, the control connection is of no
// further use; shut down, it needs no QUIT that a busy server would answer only later.
curl_socket_t CurlFtpSession::connectionSocket() const
{
    const curl_socket_t control = CurlConnection::connectionSocket();
    return control == CURL_SOCKET_BAD ? m_idleControlSocket : control;
}

void CurlFtpSession::beforeTransfer()
{
    m_newControlConnection = false;
    // From here libcurl may close that connection and open another: its number may then belong
    // to any socket.
    m_idleControlSocket = CURL_SOCKET_BAD;
}

// Open until libcurl is next called: a transfer that failed or was cut off may have closed it.
void CurlFtpSession::afterTransfer()
{
    m_idleControlSocket = CurlConnection::connectionSocket();
}

// Whether the control connection is open and the server has nothing to say: one it closed, or
// that holds an unasked reply (a 421 before closing), is given no QUIT; libcurl would log in
// again to send it.
bool CurlFtpSession::controlConnectionIsQuiet() const
{
    const curl_socket_t control = connectionSocket();
    if (control == CURL_SOCKET_BAD)
        return false;
    pollfd check{control, POLLIN, 0};
    return ::poll(&check, 1, 0) == 0;
}

// libcurl reconnects by itself when the server dropped an idle connection: a new control
// connection is asked for its features again, while it is open (asked on one that a failed
// login or handshake closed, libcurl would connect once more). The login's is asked so too.
void CurlFtpSession::afterExchange()
{
    if (!m_newControlConnection || m_idleControlSocket == CURL_SOCKET_BAD)
        return;
    // What the caller reports comes from the exchange before this one.
    const QByteArray reply = m_lastReply, sent = m_lastCommand;
    const QList<QByteArray> commands = m_commandsSent, replies = m_commandReplies;
    char error[CURL_ERROR_SIZE];
    std::memcpy(error, m_errorBuffer, sizeof error);
    learnFeatures();
    m_lastReply = reply;
    m_lastCommand = sent;
    m_commandsSent = commands;
    m_commandReplies = replies;
    std::memcpy(m_errorBuffer, error, sizeof error);
}

// FEAT on the present control connection; names go to the server as UTF-8, and a server that
// announces UTF8 is told so (one that does not is never sent OPTS).
void CurlFtpSession::learnFeatures()
{
    // Right after the login the server's start folder is fine: no CWD.
    const QByteArray url = m_cwd.isEmpty() ? m_base + '/' : currentDirectoryUrl();
    setUpCommand(url, "*FEAT");
    m_features.clear();
    m_collectingFeatures = true;
    drive();
    m_collectingFeatures = false;
    bool utf8 = false;
    for (const QByteArray& line : std::as_const(m_features))
        utf8 = utf8 || line.trimmed().toUpper() == "UTF8";
    if (!utf8)
        return;
    setUpCommand(url, "*OPTS UTF8 ON");
    drive();
}

// QUIT, its reply waited for briefly and while the window is served: everything sent was
// confirmed before, so a server slow to say goodbye holds nothing up.
void CurlFtpSession::sayGoodbye()
{
    if (!controlConnectionIsQuiet())
        return;
    setUpCommand(m_cwd.isEmpty() ? m_base + '/' : currentDirectoryUrl(), "QUIT");
    namesByFullPath(); // no CWD into the URL's folder after the goodbye
    curl_easy_setopt(m_curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(m_timeouts.goodbyeSeconds));
    m_reportsProgress = false;
    drive();
}

Status CurlFtpSession::protocolFailure(CURLcode code) const
{
    if (code == CURLE_USE_SSL_FAILED)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("Der Server lehnt die Verschlüsselung ab (%1); unverschlüsselt wird nicht "
                                              "verbunden")
                                   .arg(QString::fromUtf8(m_lastReply.isEmpty() ? QByteArray(curl_easy_strerror(code))
                                                                                : m_lastReply)));
    if (code == CURLE_SSL_CONNECT_ERROR || code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("Verschlüsselte Verbindung gescheitert: ") + libcurlText(code));
    // The server's reply where it gave one, else the transport's word. The server refused only
    // where the connection carried on after its reply.
    const bool replied = m_lastReply.startsWith('4') || m_lastReply.startsWith('5');
    const QString why = replied ? QString::fromUtf8(m_lastReply) : libcurlText(code);
    if (replied && !isTransportFailure(code))
        return Status::failure(m_lastReply.startsWith('4') ? Failure::Transient : Failure::Refused, why);
    // A data connection that failed leaves the control connection open and quiet.
    return Status::failure(controlConnectionIsQuiet() ? Failure::Transient : Failure::ConnectionLost, why);
}

Status CurlFtpSession::replyFailure() const
{
    return Status::failure(m_lastReply.startsWith('4') ? Failure::Transient : Failure::Refused,
                           QString::fromUtf8(m_lastReply));
}

bool CurlFtpSession::isTransportFailure(CURLcode code)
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

bool CurlFtpSession::isDataConnectionFailure(CURLcode code)
{
    return code == CURLE_FTP_WEIRD_PASV_REPLY || code == CURLE_FTP_WEIRD_227_FORMAT
           || code == CURLE_FTP_CANT_GET_HOST || code == CURLE_COULDNT_CONNECT;
}

// Passive data connections first (EPSV, then PASV); where no passive one could be made, the
// exchange is tried once more with an active one (PORT), and so is every later one on this
// connection.
CURLcode CurlFtpSession::withDataConnection(const std::function<CURLcode()>& exchange)
{
    const CURLcode code = exchange();
    if (code == CURLE_OK || m_active || !isDataConnectionFailure(code))
        return code;
    m_active = true;
    return exchange();
}

QByteArray CurlFtpSession::directoryUrl(const QString& path) const
{
    // "ftp://host//abs/dir/": with the single-CWD method curl sends "CWD /abs/dir/".
    QByteArray url = m_base + '/';
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    url += '/';
    for (const QString& part : parts)
        url += QUrl::toPercentEncoding(part) + '/';
    return url;
}

QByteArray CurlFtpSession::currentDirectoryUrl() const
{
    return directoryUrl(m_cwd.isEmpty() ? QStringLiteral("/") : m_cwd);
}

QByteArray CurlFtpSession::fileUrl(const QString& name) const
{
    return currentDirectoryUrl() + QUrl::toPercentEncoding(name);
}

Status CurlFtpSession::enter(const QString& path)
{
    resetOptions();
    curl_easy_setopt(m_curl, CURLOPT_URL, directoryUrl(path).constData());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    return perform();
}

void CurlFtpSession::setUpCommands(const QByteArray& url, const QList<QByteArray>& lines)
{
    setUpCommand(url, '*' + lines.first());
    for (qsizetype k = 1; k < lines.size(); ++k)
        m_commands = curl_slist_append(m_commands, ('*' + lines[k]).constData());
    curl_easy_setopt(m_curl, CURLOPT_QUOTE, m_commands);
    // The commands name full paths: no folder needs entering for them.
    namesByFullPath();
    m_commandsSent = lines;
    m_commandReplies = QList<QByteArray>(lines.size());
}

Status CurlFtpSession::performCommands()
{
    if (const Status performed = perform(); !performed)
        return performed;
    const QList<QByteArray> sent = m_commandsSent, replies = m_commandReplies;
    for (qsizetype k = 0; k < sent.size(); ++k) {
        const QByteArray& reply = replies.value(k);
        if (reply.isEmpty() || reply.startsWith('4') || reply.startsWith('5')) {
            // A refusal, or no reply at all where a later command was answered.
            m_lastReply = reply.isEmpty() ? QByteArray("keine Antwort auf ") + sent[k].split(' ').first() : reply;
            return replyFailure();
        }
    }
    return Status::success();
}

// STOR, RETR and SIZE with the file's full path and no CWD before them, and no CWD before
// commands that name full paths: a run of uploads into many folders enters none of them.
void CurlFtpSession::namesByFullPath()
{
    curl_easy_setopt(m_curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
}

// Sends "VERB /folder/name" for a name in the current folder. libcurl sends these commands
// before it enters the URL's folder (after its commands it waits blocking, before it does
// not); on a connection it has just opened that is the login folder, hence the full path. A
// refusal does not close the connection.
Status CurlFtpSession::change(Change change, const QString& name)
{
    const char* verb = change == Change::DeleteFile ? "DELE" : change == Change::RemoveDirectory ? "RMD" : "MKD";
    setUpCommands(currentDirectoryUrl(), {QByteArray(verb) + ' ' + pathOf(name).toUtf8()});
    return performCommands();
}

// RNFR and RNTO in one exchange. After a refused RNFR the server refuses the RNTO as well (it
// names no file to rename); the RNFR's reply is the failure.
Status CurlFtpSession::renameChecked(const QString& from, const QString& to)
{
    setUpCommands(currentDirectoryUrl(), {"RNFR " + pathOf(from).toUtf8(), "RNTO " + pathOf(to).toUtf8()});
    return performCommands();
}

qint64 CurlFtpSession::sizeInReply(const QByteArray& reply)
{
    bool number = false;
    const qint64 size = reply.startsWith("213 ") ? reply.mid(4).trimmed().toLongLong(&number) : -1;
    return number && size >= 0 ? size : -1;
}

// A server that does not know SIZE (500, 502) is not asked again on this connection.
void CurlFtpSession::rememberIfSizeUnknown()
{
    if (m_lastReply.startsWith("500") || m_lastReply.startsWith("502"))
        m_sizeUnknown = m_lastReply;
}

// SIZE, answered "213 1234".
Result<qint64> CurlFtpSession::sizeOf(const QString& name)
{
    if (!m_sizeUnknown.isEmpty())
        return Status::failure(Failure::Refused, QString::fromUtf8(m_sizeUnknown));
    setUpCommands(currentDirectoryUrl(), {"SIZE " + pathOf(name).toUtf8()});
    if (const Status asked = performCommands(); !asked) {
        rememberIfSizeUnknown();
        return asked;
    }
    const qint64 size = sizeInReply(m_lastReply);
    if (size < 0)
        return Status::failure(Failure::Refused, QString::fromUtf8(m_lastReply));
    return size;
}

// SIZE once the server confirmed the transfer, in the same exchange. A refusal ("*") fails
// neither the upload nor the connection; it only leaves the size unknown.
void CurlFtpSession::askSizeAfterUpload(const QByteArray& path)
{
    if (!m_sizeUnknown.isEmpty())
        return;
    m_sizeQuestion = "SIZE " + path;
    m_commands = curl_slist_append(m_commands, ("*" + m_sizeQuestion).constData());
    curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, m_commands);
}

qint64 CurlFtpSession::sizeAskedAfterUpload()
{
    if (m_sizeQuestion.isEmpty() || m_lastCommand != m_sizeQuestion)
        return -1;
    rememberIfSizeUnknown();
    return sizeInReply(m_lastReply);
}

// Whether the server answered the last listing command with a refusal (4xx, 5xx).
bool CurlFtpSession::lastReplyRefusedListing() const
{
    return (m_lastCommand.startsWith("NLST") || m_lastCommand.startsWith("LIST"))
           && (m_lastReply.startsWith('4') || m_lastReply.startsWith('5'));
}

// Whether the server refused the listing command as such: it does not know the option (500,
// 501, 502, 504), or took it for a name it cannot find (550, 450). Other replies (425, 426,
// 451, ...) say nothing about the option.
bool CurlFtpSession::lastReplyRefusedOption() const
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
Result<QStringList> CurlFtpSession::listing(bool namesOnly)
{
    QStringList lines;
    if (namesOnly)
        m_namesShowedHidden = false;
    HiddenOption& hidden = namesOnly ? m_hiddenInNames : m_hiddenInDetailed;
    bool sawSelfOrParent = false;
    const auto result = [&lines](Status listed) {
        return listed ? Result<QStringList>(std::move(lines)) : Result<QStringList>(std::move(listed));
    };
    if (hidden == HiddenOption::Refused)
        return result(listOnce(namesOnly, false, lines, sawSelfOrParent));
    const Status withHidden = listOnce(namesOnly, true, lines, sawSelfOrParent);
    if (withHidden && (!lines.isEmpty() || sawSelfOrParent || hidden == HiddenOption::Works)) {
        hidden = HiddenOption::Works;
        if (namesOnly)
            m_namesShowedHidden = sawSelfOrParent || std::any_of(lines.cbegin(), lines.cend(), [](const QString& name) {
                                      return name.startsWith(QLatin1Char('.'));
                                  });
        return result(withHidden);
    }
    if (!withHidden && !lastReplyRefusedOption())
        return result(withHidden); // the line, the data connection or the server failed, not the option
    const bool syntaxRefused = !withHidden && m_lastReply.startsWith('5') && !m_lastReply.startsWith("550");
    const bool notFound = withHidden || m_lastReply.startsWith("550"); // empty, or no such file
    const Status plain = listOnce(namesOnly, false, lines, sawSelfOrParent);
    // "-a" not found beside a plain listing with entries: the option was taken for a name. A
    // 450 may pass; the option is tried again next time.
    if (plain && (syntaxRefused || (notFound && !lines.isEmpty())))
        hidden = HiddenOption::Refused;
    return result(plain);
}

Status CurlFtpSession::listOnce(bool namesOnly, bool withHidden, QStringList& lines, bool& sawSelfOrParent)
{
    lines.clear();
    sawSelfOrParent = false;
    const Listing listing = fetchListing(currentDirectoryUrl(), namesOnly, [&] {
        if (withHidden)
            curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, namesOnly ? "NLST -a" : "LIST -a");
        // A listing that drips is given up like one that stalls.
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(m_timeouts.listingFloorBytesPerSecond));
    });
    if (listing.tooLarge)
        return tooLargeListing();
    if (listing.code == CURLE_OPERATION_TIMEDOUT && listing.data.size() > 0)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("Verzeichnisliste kommt zu langsam (unter %1 Bytes/s)")
                                                            .arg(m_timeouts.listingFloorBytesPerSecond));
    // libcurl takes a listing answered 450 for "no files" and reports success. A refused
    // listing (450, 550) is a failure with the server's reply: taken for an empty folder, it
    // would have a backup miss the folder and a re-sync empty the server. The walk asks for
    // names only when the detailed listing had lines, so a names listing refused for an empty
    // folder is never asked for.
    if (listing.code == CURLE_OK && lastReplyRefusedListing())
        return replyFailure();
    if (listing.code != CURLE_OK)
        return failure(listing.code);
    lines = listedLines(listing.data, namesOnly, &sawSelfOrParent);
    return Status::success();
}

Result<QStringList> CurlFtpSession::factsListing()
{
    const bool offered = std::any_of(m_features.cbegin(), m_features.cend(), [](const QByteArray& line) {
        return line.trimmed().toUpper().startsWith("MLST");
    });
    if (!offered || !m_curl)
        return FtpClient::factsListing();
    const Listing listing = fetchListing(currentDirectoryUrl(), false, [&] {
        curl_easy_setopt(m_curl, CURLOPT_CUSTOMREQUEST, "MLSD");
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(m_timeouts.listingFloorBytesPerSecond));
    });
    if (listing.tooLarge)
        return tooLargeListing();
    if (listing.code != CURLE_OK)
        return failure(listing.code);
    if (m_lastReply.startsWith('4') || m_lastReply.startsWith('5'))
        return replyFailure();
    return listedLines(listing.data, false, nullptr);
}
