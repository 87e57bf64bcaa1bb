/*
 * Works with files on an SFTP server through libcurl, with CurlSftpClient handing its calls to a
 * Session that owns the handles. A login makes the handles and connects; each later operation sets
 * its options afresh with resetOptions, adds its own and runs them through drive, which watches
 * for cancelling and silence. Names are resolved against m_cwd, which the client keeps itself. A
 * host key that is not trusted ends the login and stays in m_unconfirmed, so that the caller can
 * ask the user, call trustIdentity and log in again.
 */
#include "CurlSftpClient.h"

#include "CurlTransfers.h"
#include "ListingLines.h"
#include "ServerAddress.h"
#include "TrustedServers.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>
#include <sys/socket.h>

#include <atomic>

namespace {

// The key's type as the key names itself (a length and the name lead the key's bytes), or by
// what libcurl tells where it cannot be read.
QString keyTypeName(const QByteArray& blob, int type);

// OpenSSH's names of the key types libcurl tells.
QString keyTypeNameOf(int type)
{
    switch (type) {
    case CURLKHTYPE_RSA:
        return QStringLiteral("ssh-rsa");
    case CURLKHTYPE_DSS:
        return QStringLiteral("ssh-dss");
    case CURLKHTYPE_ECDSA:
        return QStringLiteral("ecdsa-sha2-nistp256");
    case CURLKHTYPE_ED25519:
        return QStringLiteral("ssh-ed25519");
    default:
        return QStringLiteral("unbekannt");
    }
}

// The blob begins with a four-byte length, highest byte first, and then the name: 00 00 00 0B
// followed by "ssh-ed25519" gives 11 and those 11 characters. A blob too short for this falls back
// to libcurl's type.
QString keyTypeName(const QByteArray& blob, int type)
{
    if (blob.size() >= 4) {
        // Without the casts to uchar, a byte of 0x80 or more could be sign-extended and spoil the
        // length.
        const auto length = (qsizetype(uchar(blob[0])) << 24) | (qsizetype(uchar(blob[1])) << 16)
                            | (qsizetype(uchar(blob[2])) << 8) | qsizetype(uchar(blob[3]));
        // The limit of 64 bytes is tested before the sum, so a huge length neither overflows 4 +
        // length nor yields an absurd name.
        if (length > 0 && length <= 64 && 4 + length <= blob.size())
            return QString::fromLatin1(blob.mid(4, length));
    }
    return keyTypeNameOf(type);
}

// A path in a quote command, in double quotes: libcurl reads \ and " inside them escaped.
QByteArray quoted(const QString& path)
{
    QByteArray bytes = path.toUtf8();
    // Backslashes are doubled first; the other way round, those added for the quotation marks
    // would be doubled too. A name a"b\c becomes "a\"b\\c".
    bytes.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + bytes + '"';
}

// Gathers a listing in memory up to `limit` bytes. tooLarge tells a stop made here from a failure
// of the transfer, which libcurl's code alone would not.
struct Sink
{
    QByteArray data;
    qint64 limit = 0;
    bool tooLarge = false;
};

size_t collect(char* data, size_t size, size_t count, void* target)
{
    auto* sink = static_cast<Sink*>(target);
    const auto length = static_cast<qsizetype>(size * count);
    if (sink->data.size() + length > sink->limit) {
        sink->tooLarge = true;
        // Taking fewer bytes than offered makes libcurl end the transfer with a write error. The
        // block that would cross the limit is not added, so `data` never exceeds it.
        return 0;
    }
    sink->data.append(data, length);
    return size * count;
}

} // namespace

using namespace curl_transfers;

// Holds the libcurl handles and the state of one login at a time. The handles exist from a login
// until quit(), and operations answer "keine Verbindung" while m_curl is null. cancel() only sets
// a flag, so a cancelling thread does not touch the handles another one is using.
class CurlSftpClient::Session
{
public:
    Session(CurlSftpClient& client, CurlFtpClient::Timeouts timeouts, std::shared_ptr<TrustedServers> trusted)
        : m_client(client), m_timeouts(timeouts), m_trusted(std::move(trusted))
    {
    }
    ~Session() { quit(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Status connectAndLogin(const QString& host, const QString& user, const QString& password);
    std::optional<ServerIdentity> unconfirmedIdentity() const { return m_unconfirmed; }
    Status trustIdentity(const ServerIdentity& identity);
    Status changeDirectory(const QString& path);
    Status listing(bool namesOnly, QStringList& lines);
    Status command(const char* verb, const QString& name);
    Status rename(const QString& from, const QString& to);
    Result<qint64> fileSize(const QString& name);
    Status upload(const QString& localPath, const QString& name);
    Status download(const QString& name, const QString& localPath, qint64 listedSize);
    void quit();
    void cancel() { m_cancelled = true; }

private:
    void resetOptions();
    QByteArray urlOf(const QString& path) const;
    QString pathOf(const QString& name) const;
    CURLcode drive();
    Status perform();
    Status failure(CURLcode code) const;
    void abandonConnection();
    static int checkHostKey(void* self, int type, const char* key, size_t length);
    static int debugCallback(CURL*, curl_infotype type, char* data, size_t size, void* self);
    static int progressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow);

    CurlSftpClient& m_client;
    CurlFtpClient::Timeouts m_timeouts;
    std::shared_ptr<TrustedServers> m_trusted;
    ServerAddress m_address;
    QByteArray m_base; // sftp://host:port
    QByteArray m_user, m_password;
    // Absolute once a folder has been entered; empty stands for the root.
    QString m_cwd;
    // Keeps the open connection between requests, so that one login can serve many operations.
    CURLM* m_multi = nullptr;
    CURL* m_curl = nullptr;
    // libcurl does not copy the list given to CURLOPT_QUOTE, so it is kept here until the next
    // resetOptions or quit().
    curl_slist* m_commands = nullptr;
    // Set by checkHostKey and cleared only by the next login, so it can still be read after the
    // failed login has called quit().
    std::optional<ServerIdentity> m_unconfirmed;
    std::atomic<bool> m_cancelled{false};
    bool m_reportsProgress = true;
    QElapsedTimer m_sinceWait;
    // libcurl waits on a silent SSH server for ever, outside of transfers: the exchange is given
    // up once nothing moved for the reply time-out.
    QElapsedTimer m_sinceProgress;
    // Bytes seen at the last progress call, compared to notice that something moved.
    curl_off_t m_bytesMoved = -1;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
};

// Takes the key the user trusted for this server; any other is kept for the question and ends
// the connection before the password is sent.
int CurlSftpClient::Session::checkHostKey(void* self, int type, const char* key, size_t length)
{
    auto* session = static_cast<Session*>(self);
    const QByteArray blob(key, static_cast<qsizetype>(length));
    const QString server = session->m_address.hostAndPort();
    const QString typeName = keyTypeName(blob, type);
    // Type and base64 of the whole key form the stored text, so the comparison below accepts only
    // the very same key. Without a store, `known` stays empty and every key is refused.
    const QString entry = typeName + QLatin1Char(' ') + QString::fromLatin1(blob.toBase64());
    const QString known = session->m_trusted ? session->m_trusted->hostKeyFor(server) : QString();
    if (!known.isEmpty() && known == entry)
        return CURLKHMATCH_OK;
    ServerIdentity identity;
    identity.kind = ServerIdentity::Kind::HostKey;
    identity.server = server;
    identity.subject = typeName;
    // The 32 bytes of SHA-256 give 44 base64 characters, 43 once the trailing "=" is left out, the
    // form in which OpenSSH shows fingerprints.
    identity.fingerprint = QStringLiteral("SHA256:")
                           + QString::fromLatin1(QCryptographicHash::hash(blob, QCryptographicHash::Sha256)
                                                     .toBase64(QByteArray::OmitTrailingEquals));
    identity.key = entry;
    // Tells a server whose stored key differs from one met for the first time; failure() words the
    // two cases differently.
    identity.changed = !known.isEmpty();
    session->m_unconfirmed = identity;
    // libcurl ends the connection on this answer; failure() then goes by m_unconfirmed rather than
    // by libcurl's code.
    return CURLKHMATCH_MISMATCH;
}

int CurlSftpClient::Session::debugCallback(CURL*, curl_infotype type, char* data, size_t size, void* self)
{
    auto* session = static_cast<Session*>(self);
    // Only libcurl's own remarks are passed on, not the transferred data. The text has no
    // terminating zero, hence the explicit size.
    if (type == CURLINFO_TEXT && session->m_client.trace)
        session->m_client.trace(QStringLiteral("* ") + QString::fromUtf8(data, static_cast<qsizetype>(size)).trimmed());
    return 0;
}

int CurlSftpClient::Session::progressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                                              curl_off_t ulNow)
{
    auto* session = static_cast<Session*>(self);
    // Only a changed byte count restarts the silence timer, since libcurl calls here on a stalled
    // transfer as well. drive sets m_bytesMoved to -1, so even a first count of 0 is a change.
    if (dlNow + ulNow != session->m_bytesMoved) {
        session->m_bytesMoved = dlNow + ulNow;
        session->m_sinceProgress.restart();
    }
    if (session->m_client.onProgress && session->m_reportsProgress) {
        // An upload is recognised by its known total. An empty file has a total of 0 and is
        // therefore reported through the download numbers, which are 0 as well.
        if (ulTotal > 0)
            session->m_client.onProgress(ulNow, ulTotal);
        else
            session->m_client.onProgress(dlNow, dlTotal);
    }
    // Limits onWait to about five calls a second during a fast transfer, when libcurl calls here
    // far more often.
    if (session->m_sinceWait.elapsed() > 200) {
        if (session->m_client.onWait)
            session->m_client.onWait();
        session->m_sinceWait.restart();
    }
    // Looked at after onWait, so a cancel made during that call takes effect at once. The non-zero
    // return makes libcurl abort.
    if (session->m_cancelled) {
        session->abandonConnection();
        return 1;
    }
    return 0;
}

// Shuts the socket down so that libcurl meets a closed connection instead of waiting for the
// server. The descriptor is not closed here: it belongs to libcurl, which closes it itself.
// Without an active socket nothing happens.
void CurlSftpClient::Session::abandonConnection()
{
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (m_curl && curl_easy_getinfo(m_curl, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD)
        ::shutdown(socket, SHUT_RDWR);
}

// Encodes each part of the path by itself, so the slashes stay separators while a "#", "?" or
// space in a name does not alter the URL: "/web/a b.html" ends as "/web/a%20b.html". Repeated
// slashes collapse.
QByteArray CurlSftpClient::Session::urlOf(const QString& path) const
{
    QByteArray url = m_base;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        url += '/' + QUrl::toPercentEncoding(part);
    // libcurl lists a path that ends in a slash and fetches one that does not, so a trailing slash
    // must survive the split. The root has no parts and gets its slash here too: "//" becomes "/".
    if (path.endsWith(QLatin1Char('/')) || parts.isEmpty())
        url += '/';
    return url;
}

// With m_cwd "/web" the name "a.html" gives "/web/a.html"; with the root or an empty m_cwd it
// gives "/a.html", without a doubled slash.
QString CurlSftpClient::Session::pathOf(const QString& name) const
{
    QString folder = m_cwd.isEmpty() ? QStringLiteral("/") : m_cwd;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + name;
}

// Brings the reused handle back to the common settings, so that nothing of the last operation,
// such as NOBODY or a quote list, acts on the next. It has to run before an operation sets its own
// options or turns m_reportsProgress off.
void CurlSftpClient::Session::resetOptions()
{
    resetRequest(m_curl, {m_user, m_password, m_timeouts.dataConnectSeconds, m_timeouts.replySeconds, m_errorBuffer,
                          &Session::debugCallback, &Session::progressCallback, this});
    // Only the password is offered, directly or through the keyboard-interactive exchange; key
    // files and an SSH agent are not tried.
    curl_easy_setopt(m_curl, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
    curl_easy_setopt(m_curl, CURLOPT_SSH_HOSTKEYFUNCTION, &Session::checkHostKey);
    curl_easy_setopt(m_curl, CURLOPT_SSH_HOSTKEYDATA, this);
    if (m_commands) {
        curl_slist_free_all(m_commands);
        m_commands = nullptr;
    }
    m_reportsProgress = true;
}

// Runs the prepared request to its end. Silence is watched in two places: progressCallback
// restarts m_sinceProgress when bytes move, and the function given to runToEnd gives up once that
// timer exceeds the reply time-out.
CURLcode CurlSftpClient::Session::drive()
{
    // The flag stays set until the next login, so after a cancel the remaining operations of a
    // batch end here without reaching the server.
    if (m_cancelled)
        return CURLE_ABORTED_BY_CALLBACK;
    m_sinceWait.start();
    m_sinceProgress.start();
    m_bytesMoved = -1;
    const CURLcode result = runToEnd(m_multi, m_curl, [this] {
        if (m_client.onWait)
            m_client.onWait();
        m_sinceWait.restart();
        if (m_cancelled) {
            abandonConnection();
            return CURLE_ABORTED_BY_CALLBACK;
        }
        // With replySeconds at 60 the limit is 60,000 ms. The product is formed in 64 bits, so a
        // large setting cannot overflow an int.
        if (m_sinceProgress.elapsed() > qint64(m_timeouts.replySeconds) * 1000) {
            abandonConnection();
            return CURLE_OPERATION_TIMEDOUT;
        }
        return CURLE_OK;
    });
    // Taken out after each run, whatever the result: the handle must be free of m_multi before it
    // is cleaned up. The connection itself stays with m_multi.
    curl_multi_remove_handle(m_multi, m_curl);
    return result;
}

Status CurlSftpClient::Session::perform()
{
    if (!m_curl)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("keine Verbindung"));
    const CURLcode code = drive();
    return code == CURLE_OK ? Status::success() : failure(code);
}

// The failure in the words the FTP client uses for the same situations.
Status CurlSftpClient::Session::failure(CURLcode code) const
{
    // Cancelling and a refused key come before the code, because both break the connection and
    // libcurl then reports only the consequence.
    if (m_cancelled)
        return Status::cancelled();
    if (m_unconfirmed)
        return Status::failure(Failure::ConnectionLost, m_unconfirmed->changed ? QStringLiteral("Der Schlüssel des Servers hat sich geändert")
                                                      : QStringLiteral("Dem Schlüssel des Servers wird nicht vertraut"));
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return Status::failure(Failure::ConnectionLost, QStringLiteral("Zeitüberschreitung: Der Server antwortet seit %1 s nicht")
                                   .arg(m_timeouts.replySeconds));
    case CURLE_LOGIN_DENIED:
        return Status::failure(Failure::Refused, QStringLiteral("Anmeldung abgelehnt"));
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return Status::failure(Failure::Refused, QStringLiteral("Datei oder Ordner nicht vorhanden"));
    case CURLE_REMOTE_ACCESS_DENIED:
        return Status::failure(Failure::Refused, QStringLiteral("Zugriff verweigert"));
    case CURLE_QUOTE_ERROR:
        // libcurl's detailed message is preferred; where it left the buffer empty, the general
        // text for the code serves.
        return Status::failure(Failure::Refused, QStringLiteral("Vom Server abgelehnt: ")
                               + QString::fromUtf8(m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(code)));
    default:
        return Status::failure(Failure::ConnectionLost, QString::fromUtf8(m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(code)));
    }
}

// Ends any earlier session, checks the input, makes new handles and connects. Whatever fails after
// the handles exist calls quit(), so a failed login leaves neither handles nor password behind.
Status CurlSftpClient::Session::connectAndLogin(const QString& host, const QString& user, const QString& password)
{
    quit();
    m_unconfirmed.reset();
    if (breaksFtpCommand(host) || breaksFtpCommand(user) || breaksFtpCommand(password))
        return Status::failure(Failure::Local, QStringLiteral("ungültige Zugangsdaten"));
    QString problem;
    const std::optional<ServerAddress> address = ServerAddress::parse(host, &problem);
    if (!address)
        return Status::failure(Failure::Local, problem);
    // Stored before connecting, because checkHostKey looks up the trusted key by this address.
    m_address = *address;
    m_base = "sftp://" + m_address.hostAndPort().toUtf8();
    m_user = user.toUtf8();
    m_password = password.toUtf8();
    // A cancel meant for the previous session must not stop this one.
    m_cancelled = false;
    m_cwd.clear();
    m_multi = curl_multi_init();
    m_curl = curl_easy_init();
    if (!m_multi || !m_curl) {
        quit();
        return Status::failure(Failure::Local, QStringLiteral("libcurl nicht verfügbar"));
    }
    resetOptions();
    // A libcurl whose SSH library takes no key check from us would accept any server: then no
    // connection at all.
    if (curl_easy_setopt(m_curl, CURLOPT_SSH_HOSTKEYFUNCTION, &Session::checkHostKey) != CURLE_OK) {
        quit();
        return Status::failure(Failure::Local, QStringLiteral("Serverschlüssel können mit dieser libcurl nicht geprüft werden"));
    }
    curl_easy_setopt(m_curl, CURLOPT_URL, (m_base + '/').constData());
    // Without a body, the request to the root only connects, checks the key and logs in; no
    // listing is fetched.
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    const Status s = perform();
    if (!s)
        quit();
    return s;
}

// Only stores the key. The refused connection is gone, so another connectAndLogin is needed, in
// which checkHostKey finds the entry.
Status CurlSftpClient::Session::trustIdentity(const ServerIdentity& identity)
{
    if (!m_trusted)
        return Status::failure(Failure::Local, QStringLiteral("Vertraute Schlüssel werden hier nicht gespeichert"));
    return m_trusted->trustHostKey(identity.server, identity.key);
}

// SFTP has no current folder: entering one checks that it can be listed, and later names are
// taken relative to it.
Status CurlSftpClient::Session::changeDirectory(const QString& path)
{
    if (!m_curl)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("keine Verbindung"));
    if (path.isEmpty() || breaksFtpCommand(path))
        return Status::failure(Failure::Local, QStringLiteral("ungültiger Pfad"));
    // A path without a leading slash is taken from the root, not from m_cwd: "web" becomes "/web".
    const QString absolute = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    Sink sink{{}, CurlFtpClient::listingLimitBytes};
    resetOptions();
    curl_easy_setopt(m_curl, CURLOPT_URL, urlOf(absolute + QLatin1Char('/')).constData());
    curl_easy_setopt(m_curl, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &sink);
    // Set after resetOptions, which turns it on again. The bytes of a listing are not shown as
    // file progress, but still count as a sign of life.
    m_reportsProgress = false;
    const CURLcode code = drive();
    // A listing beyond the limit was stopped by collect, not by the server; it proves that the
    // folder can be read, so entering it succeeds.
    if (code != CURLE_OK && !sink.tooLarge)
        return failure(code);
    // Changed only now, so a failed attempt leaves the former folder in force.
    m_cwd = absolute;
    return Status::success();
}

// Fetches the names or the long lines of the current folder. `lines` is emptied first, so a
// failure leaves no entries of an earlier call in it.
Status CurlSftpClient::Session::listing(bool namesOnly, QStringList& lines)
{
    lines.clear();
    if (!m_curl)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("keine Verbindung"));
    Sink sink{{}, CurlFtpClient::listingLimitBytes};
    resetOptions();
    curl_easy_setopt(m_curl, CURLOPT_URL, urlOf((m_cwd.isEmpty() ? QStringLiteral("/") : m_cwd) + QLatin1Char('/')).constData());
    curl_easy_setopt(m_curl, CURLOPT_DIRLISTONLY, namesOnly ? 1L : 0L);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &sink);
    m_reportsProgress = false;
    const CURLcode code = drive();
    // Tested before the code, which is only libcurl's write error in this case. The shift turns
    // 67,108,864 bytes into the 64 of the message.
    if (sink.tooLarge)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("Verzeichnisliste größer als %1 MB").arg(CurlFtpClient::listingLimitBytes >> 20));
    if (code != CURLE_OK)
        return failure(code);
    for (QByteArray line : sink.data.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // The line break at the end of the data leaves an empty last piece.
        if (line.isEmpty())
            continue;
        const QString text = QString::fromUtf8(line);
        const bool selfOrParent = namesOnly ? (text == QLatin1String(".") || text == QLatin1String(".."))
                                            : isSelfOrParentLine(text);
        if (!selfOrParent)
            lines.append(text);
    }
    return Status::success();
}

// "rm", "rmdir" or "mkdir" on a name in the current folder, by its full path.
Status CurlSftpClient::Session::command(const char* verb, const QString& name)
{
    if (!m_curl)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("keine Verbindung"));
    // A slash would lead out of the current folder, so only a plain name is taken.
    if (name.isEmpty() || breaksFtpCommand(name) || name.contains(QLatin1Char('/')))
        return Status::failure(Failure::Local, QStringLiteral("ungültiger Name"));
    resetOptions();
    curl_easy_setopt(m_curl, CURLOPT_URL, (m_base + '/').constData());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    // With m_cwd "/web", deleting "a b.txt" sends rm "/web/a b.txt". These are libcurl's own SFTP
    // commands, not a shell's. A refusal comes back as CURLE_QUOTE_ERROR, which failure() reports
    // as Refused.
    m_commands = curl_slist_append(m_commands, (QByteArray(verb) + ' ' + quoted(pathOf(name))).constData());
    curl_easy_setopt(m_curl, CURLOPT_QUOTE, m_commands);
    return perform();
}

// Both names are checked before anything is sent and both are completed with the current folder,
// as in rename "/web/a.txt" "/web/b.txt".
Status CurlSftpClient::Session::rename(const QString& from, const QString& to)
{
    if (!m_curl)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("keine Verbindung"));
    for (const QString& name : {from, to})
        if (name.isEmpty() || breaksFtpCommand(name) || name.contains(QLatin1Char('/')))
            return Status::failure(Failure::Local, QStringLiteral("ungültiger Name"));
    resetOptions();
    curl_easy_setopt(m_curl, CURLOPT_URL, (m_base + '/').constData());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    m_commands = curl_slist_append(m_commands, ("rename " + quoted(pathOf(from)) + ' ' + quoted(pathOf(to))).constData());
    curl_easy_setopt(m_curl, CURLOPT_QUOTE, m_commands);
    return perform();
}

// Asks for the file without its body and reads the length libcurl learned.
Result<qint64> CurlSftpClient::Session::fileSize(const QString& name)
{
    if (!m_curl)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("keine Verbindung"));
    if (name.isEmpty() || breaksFtpCommand(name) || name.contains(QLatin1Char('/')))
        return Status::failure(Failure::Local, QStringLiteral("ungültiger Name"));
    resetOptions();
    curl_easy_setopt(m_curl, CURLOPT_URL, urlOf(pathOf(name)).constData());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    Status asked = perform();
    if (!asked)
        return asked;
    curl_off_t size = -1;
    // libcurl gives -1 for an unknown length; 0 is a valid answer for an empty file.
    if (curl_easy_getinfo(m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK || size < 0)
        return Status::failure(Failure::Refused, QStringLiteral("Größe unbekannt"));
    return qint64(size);
}

Status CurlSftpClient::Session::upload(const QString& localPath, const QString& name)
{
    if (!m_curl)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("keine Verbindung"));
    if (name.isEmpty() || breaksFtpCommand(name) || name.contains(QLatin1Char('/')))
        return Status::failure(Failure::Local, QStringLiteral("ungültiger Name"));
    // Opened before the request is set up, so an unreadable local file changes nothing on the
    // server. It has to stay open until perform() returns, because libcurl reads through the
    // pointer.
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return Status::failure(Failure::Local, QStringLiteral("Lokale Datei nicht lesbar: ") + file.errorString());
    resetOptions();
    curl_easy_setopt(m_curl, CURLOPT_URL, urlOf(pathOf(name)).constData());
    curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, &readFromFile);
    curl_easy_setopt(m_curl, CURLOPT_READDATA, &file);
    // Also supplies the total by which progressCallback recognises an upload.
    curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
    return perform();
}

Status CurlSftpClient::Session::download(const QString& name, const QString& localPath, qint64 listedSize)
{
    if (!m_curl)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("keine Verbindung"));
    if (name.isEmpty() || breaksFtpCommand(name) || name.contains(QLatin1Char('/')))
        return Status::failure(Failure::Local, QStringLiteral("ungültiger Name"));
    // QFile::rename does not replace an existing file, so the old one has to go first. After a
    // failed download nothing stands under localPath.
    QFile::remove(localPath);
    // Under a temporary name until complete, as over FTP.
    const QString partial = localPath + QStringLiteral(".webkiste-teil");
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Status::failure(Failure::Local, QStringLiteral("Lokale Datei nicht schreibbar: ") + file.errorString());
    resetOptions();
    curl_easy_setopt(m_curl, CURLOPT_URL, urlOf(pathOf(name)).constData());
    DownloadTarget target{&file, m_curl, listedSize};
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &writeToFile);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &target);
    const Status s = perform();
    // Data still in the buffer may meet a full disk here, after the transfer itself succeeded; the
    // result decides below whether the file counts as complete.
    const bool flushed = file.flush();
    file.close();
    // Tested before the status, so that the user reads this reason and not the general one for an
    // aborted transfer.
    if (target.longerThanAnnounced) {
        QFile::remove(partial);
        return Status::failure(Failure::ConnectionLost, QStringLiteral("Der Server sendet mehr Daten, als er für die Datei angekündigt hat"));
    }
    // Renamed only when transfer and flush both succeeded, so a file under localPath is complete.
    if (s && flushed && QFile::rename(partial, localPath))
        return s;
    QFile::remove(partial);
    // A failed transfer keeps its own reason; otherwise the flush or the renaming failed, which is
    // a local matter.
    return s ? Status::failure(Failure::Local, QStringLiteral("Lokale Datei nicht schreibbar")) : s;
}

// Can be called repeatedly and on a half-made session, since each pointer is tested and then set
// to null. m_curl goes first, because abandonConnection needs it to find the socket; the command
// list goes after the handle that may point to it.
void CurlSftpClient::Session::quit()
{
    if (m_curl) {
        // Everything sent was confirmed before; libcurl's goodbye would wait on a silent server
        // without end.
        abandonConnection();
        curl_easy_cleanup(m_curl);
        m_curl = nullptr;
    }
    if (m_multi) {
        curl_multi_cleanup(m_multi);
        m_multi = nullptr;
    }
    if (m_commands) {
        curl_slist_free_all(m_commands);
        m_commands = nullptr;
    }
    wipe(m_password);
    m_cwd.clear();
}

CurlSftpClient::CurlSftpClient(CurlFtpClient::Timeouts timeouts, std::shared_ptr<TrustedServers> trusted)
    : m_session(std::make_unique<Session>(*this, timeouts, std::move(trusted)))
{
}

// Defined here because destroying the unique_ptr needs the complete Session.
CurlSftpClient::~CurlSftpClient() = default;

Status CurlSftpClient::connectAndLogin(const QString& host, const QString& user, const QString& password)
{
    return m_session->connectAndLogin(host, user, password);
}
std::optional<ServerIdentity> CurlSftpClient::unconfirmedIdentity() const
{
    return m_session->unconfirmedIdentity();
}
Status CurlSftpClient::trustIdentity(const ServerIdentity& identity)
{
    return m_session->trustIdentity(identity);
}
Status CurlSftpClient::changeDirectory(const QString& path)
{
    return m_session->changeDirectory(path);
}
Result<QStringList> CurlSftpClient::detailedListing()
{
    QStringList lines;
    Status listed = m_session->listing(false, lines);
    // The status is tested before either value is moved, so the Result carries the lines or the
    // reason, never a partial listing.
    return listed ? Result<QStringList>(std::move(lines)) : Result<QStringList>(std::move(listed));
}
Result<QStringList> CurlSftpClient::namesListing()
{
    QStringList names;
    Status listed = m_session->listing(true, names);
    return listed ? Result<QStringList>(std::move(names)) : Result<QStringList>(std::move(listed));
}
Status CurlSftpClient::deleteFile(const QString& name)
{
    return m_session->command("rm", name);
}
Status CurlSftpClient::removeDirectory(const QString& name)
{
    return m_session->command("rmdir", name);
}
Status CurlSftpClient::makeDirectory(const QString& name)
{
    return m_session->command("mkdir", name);
}
Status CurlSftpClient::rename(const QString& from, const QString& to)
{
    return m_session->rename(from, to);
}
Result<qint64> CurlSftpClient::fileSize(const QString& name)
{
    return m_session->fileSize(name);
}
Status CurlSftpClient::upload(const QString& localPath, const QString& name)
{
    return m_session->upload(localPath, name);
}
Status CurlSftpClient::download(const QString& name, const QString& localPath, qint64 listedSize)
{
    return m_session->download(name, localPath, listedSize);
}
void CurlSftpClient::quit()
{
    m_session->quit();
}
// The running operation notices the flag at its next callback, so it may still be under way when
// this returns.
void CurlSftpClient::cancel()
{
    m_session->cancel();
}
