#include "CurlSftpSession.h"

#include "TrustedServers.h"

#include <QCryptographicHash>
#include <QUrl>

#include <utility>

namespace {

// OpenSSH's name of a key type libcurl tells.
QString keyTypeNameOf(int type)
{
    static const std::pair<int, const char*> names[] = {{CURLKHTYPE_RSA, "ssh-rsa"},
                                                        {CURLKHTYPE_DSS, "ssh-dss"},
                                                        {CURLKHTYPE_ECDSA, "ecdsa-sha2-nistp256"},
                                                        {CURLKHTYPE_ED25519, "ssh-ed25519"}};
    for (const auto& [known, name] : names) {
        if (known == type)
            return QString::fromLatin1(name);
    }
    return QStringLiteral("unbekannt");
}

// The key's type as the key names itself (a length and the name lead the key's bytes), or by
// what libcurl tells where it cannot be read.
QString keyTypeName(const QByteArray& blob, int type)
{
    if (blob.size() >= 4) {
        const auto length = (qsizetype(uchar(blob[0])) << 24) | (qsizetype(uchar(blob[1])) << 16)
                            | (qsizetype(uchar(blob[2])) << 8) | qsizetype(uchar(blob[3]));
        if (length > 0 && length <= 64 && 4 + length <= blob.size())
            return QString::fromLatin1(blob.mid(4, length));
    }
    return keyTypeNameOf(type);
}

// A path in a quote command, in double quotes: libcurl reads \ and " inside them escaped.
QByteArray quoted(const QString& path)
{
    QByteArray bytes = path.toUtf8();
    bytes.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + bytes + '"';
}

} // namespace

// A libcurl whose SSH library takes no key check from us would accept any server: then no
// connection at all.
Status CurlSftpSession::installIdentityCheck()
{
    if (curl_easy_setopt(m_curl, CURLOPT_SSH_HOSTKEYFUNCTION, &CurlSftpSession::checkHostKey) != CURLE_OK)
        return Status::failure(Failure::Local, QStringLiteral("Serverschlüssel können mit dieser libcurl nicht geprüft werden"));
    return Status::success();
}

void CurlSftpSession::addProtocolOptions()
{
    curl_easy_setopt(m_curl, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
    curl_easy_setopt(m_curl, CURLOPT_SSH_HOSTKEYFUNCTION, &CurlSftpSession::checkHostKey);
    curl_easy_setopt(m_curl, CURLOPT_SSH_HOSTKEYDATA, this);
}

// Takes the key the user trusted for this server; any other is kept for the question and ends
// the connection before the password is sent.
int CurlSftpSession::checkHostKey(void* self, int type, const char* key, size_t length)
{
    auto* session = static_cast<CurlSftpSession*>(self);
    const QByteArray blob(key, static_cast<qsizetype>(length));
    const QString server = session->m_address.hostAndPort();
    const QString typeName = keyTypeName(blob, type);
    const QString entry = typeName + QLatin1Char(' ') + QString::fromLatin1(blob.toBase64());
    const QString known = session->m_trusted ? session->m_trusted->hostKeyFor(server) : QString();
    if (!known.isEmpty() && known == entry)
        return CURLKHMATCH_OK;
    ServerIdentity identity;
    identity.kind = ServerIdentity::Kind::HostKey;
    identity.server = server;
    identity.subject = typeName;
    identity.fingerprint = QStringLiteral("SHA256:")
                           + QString::fromLatin1(QCryptographicHash::hash(blob, QCryptographicHash::Sha256)
                                                     .toBase64(QByteArray::OmitTrailingEquals));
    identity.key = entry;
    identity.changed = !known.isEmpty();
    session->m_unconfirmed = identity;
    return CURLKHMATCH_MISMATCH;
}

Status CurlSftpSession::trustIdentity(const ServerIdentity& identity)
{
    if (!m_trusted)
        return Status::failure(Failure::Local, QStringLiteral("Vertraute Schlüssel werden hier nicht gespeichert"));
    return m_trusted->trustHostKey(identity.server, identity.key);
}

void CurlSftpSession::debug(curl_infotype type, QByteArrayView text)
{
    if (type == CURLINFO_TEXT && m_owner.trace)
        m_owner.trace(QStringLiteral("* ") + QString::fromUtf8(text).trimmed());
}

// libcurl waits on a silent SSH server for ever, outside of transfers: the exchange is given up
// once nothing moved for the reply time-out.
CURLcode CurlSftpSession::betweenPolls()
{
    if (m_sinceProgress.elapsed() <= qint64(m_timeouts.replySeconds) * 1000)
        return CURLE_OK;
    abandonConnection();
    return CURLE_OPERATION_TIMEDOUT;
}

// The failure in the words the FTP client uses for the same situations.
Status CurlSftpSession::protocolFailure(CURLcode code) const
{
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
        return Status::failure(Failure::Refused, QStringLiteral("Vom Server abgelehnt: ") + libcurlText(code));
    default:
        return Status::failure(Failure::ConnectionLost, libcurlText(code));
    }
}

QByteArray CurlSftpSession::urlOf(const QString& path) const
{
    QByteArray url = m_base;
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        url += '/' + QUrl::toPercentEncoding(part);
    if (path.endsWith(QLatin1Char('/')) || parts.isEmpty())
        url += '/';
    return url;
}

// SFTP has no current folder: entering one checks that it can be listed, and later names are
// taken relative to it.
Status CurlSftpSession::enter(const QString& path)
{
    const Listing listing = fetchListing(urlOf(path + QLatin1Char('/')), true);
    return listing.code == CURLE_OK || listing.tooLarge ? Status::success() : failure(listing.code);
}

Result<QStringList> CurlSftpSession::listing(bool namesOnly)
{
    const Listing listing = fetchListing(urlOf(pathOf(QString())), namesOnly);
    if (listing.tooLarge)
        return tooLargeListing();
    if (listing.code != CURLE_OK)
        return failure(listing.code);
    return listedLines(listing.data, namesOnly);
}

// libcurl's "rename", which asks the server to replace an existing name; OpenSSH's server
// refuses that (it renames by a hard link), so the caller moves the old file aside there.
Status CurlSftpSession::renameChecked(const QString& from, const QString& to)
{
    setUpCommand(m_base + '/', "rename " + quoted(pathOf(from)) + ' ' + quoted(pathOf(to)));
    return perform();
}

// The file's attributes, without its content.
Result<qint64> CurlSftpSession::sizeOf(const QString& name)
{
    resetOptions();
    curl_easy_setopt(m_curl, CURLOPT_URL, fileUrl(name).constData());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    if (const Status asked = perform(); !asked)
        return asked;
    curl_off_t size = -1;
    if (curl_easy_getinfo(m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK || size < 0)
        return Status::failure(Failure::Refused, QStringLiteral("Größe unbekannt"));
    return qint64(size);
}

// "rm", "rmdir" or "mkdir" on a name in the current folder, by its full path.
Status CurlSftpSession::change(Change change, const QString& name)
{
    const char* verb = change == Change::DeleteFile ? "rm" : change == Change::RemoveDirectory ? "rmdir" : "mkdir";
    setUpCommand(m_base + '/', QByteArray(verb) + ' ' + quoted(pathOf(name)));
    return perform();
}
