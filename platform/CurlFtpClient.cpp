#include "CurlFtpClient.h"

#include <QFile>
#include <QUrl>

#include <curl/curl.h>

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

size_t readFromFile(char* buffer, size_t size, size_t count, void* file)
{
    const qint64 n = static_cast<QFile*>(file)->read(buffer, static_cast<qint64>(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

size_t writeToFile(char* data, size_t size, size_t count, void* file)
{
    const qint64 n = static_cast<QFile*>(file)->write(data, static_cast<qint64>(size * count));
    return n < 0 ? 0 : static_cast<size_t>(n);
}

} // namespace

// Everything that speaks libcurl: the easy handle of the present connection, the login, the
// server directory, and what the callbacks learn about the last command and reply.
class CurlFtpClient::Session
{
public:
    Session(CurlFtpClient& client, Timeouts timeouts) : m_client(client), m_timeouts(timeouts) {}
    ~Session() { quit(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Status connectAndLogin(const QString& host, const QString& user, const QString& password);
    Status changeDirectory(const QString& path);
    Status detailedListing(QStringList& lines);
    Status namesListing(QStringList& names);
    Status deleteFile(const QString& name);
    Status removeDirectory(const QString& name);
    Status makeDirectory(const QString& name);
    Status upload(const QString& localPath, const QString& name);
    Status download(const QString& name, const QString& localPath);
    void quit();

private:
    void resetOptions();
    QByteArray directoryUrl(const QString& path) const;
    Status perform();
    void afterPerform();
    Status failure(CURLcode code) const;
    Status command(const QString& text);
    Status listing(bool namesOnly, QStringList& lines);
    bool isDataConnectionFailure(CURLcode code) const;
    static bool isSafeName(const QString& name);

    static int debugCallback(CURL*, curl_infotype type, char* data, size_t size, void* self);
    static size_t collect(char* data, size_t size, size_t count, void* target);
    static int progressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                                curl_off_t ulNow);

    CurlFtpClient& m_client; // whose trace and progress callbacks are called
    Timeouts m_timeouts;
    CURL* m_curl = nullptr;
    QByteArray m_base; // ftp://host:port
    QByteArray m_user, m_password;
    QString m_cwd;
    bool m_active = false;
    bool m_announcingUtf8 = false;
    QByteArray m_lastCommand, m_lastReply;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    curl_slist* m_commands = nullptr;
};

bool CurlFtpClient::Session::isSafeName(const QString& name)
{
    return !name.isEmpty() && !breaksFtpCommand(name);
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
        if (session->m_client.trace)
            session->m_client.trace(QStringLiteral("< ") + QString::fromUtf8(text));
    }
    return 0;
}

size_t CurlFtpClient::Session::collect(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

int CurlFtpClient::Session::progressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow,
                                             curl_off_t ulTotal, curl_off_t ulNow)
{
    const auto& onProgress = static_cast<Session*>(self)->m_client.onProgress;
    if (onProgress) {
        if (ulTotal > 0)
            onProgress(ulNow, ulTotal);
        else
            onProgress(dlNow, dlTotal);
    }
    return 0;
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
    curl_easy_reset(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_USERNAME, m_user.constData());
    curl_easy_setopt(m_curl, CURLOPT_PASSWORD, m_password.constData());
    curl_easy_setopt(m_curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(m_curl, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    curl_easy_setopt(m_curl, CURLOPT_PROXY, "");
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_timeouts.dataConnectSeconds));
    curl_easy_setopt(m_curl, CURLOPT_ACCEPTTIMEOUT_MS, static_cast<long>(m_timeouts.dataConnectSeconds) * 1000);
    curl_easy_setopt(m_curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(m_timeouts.replySeconds));
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_timeouts.replySeconds));
    curl_easy_setopt(m_curl, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(m_curl, CURLOPT_FTP_USE_EPSV, 1L);
    curl_easy_setopt(m_curl, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_NONE));
    if (m_active)
        curl_easy_setopt(m_curl, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(m_curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(m_curl, CURLOPT_DEBUGFUNCTION, &Session::debugCallback);
    curl_easy_setopt(m_curl, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &Session::progressCallback);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(m_curl, CURLOPT_BUFFERSIZE, 512L * 1024);
    if (m_commands) {
        curl_slist_free_all(m_commands);
        m_commands = nullptr;
    }
    m_errorBuffer[0] = 0;
    m_lastReply.clear();
}

Status CurlFtpClient::Session::failure(CURLcode code) const
{
    QString why;
    if (!m_lastReply.isEmpty() && (m_lastReply.startsWith('4') || m_lastReply.startsWith('5')))
        why = QString::fromUtf8(m_lastReply);
    else if (m_errorBuffer[0])
        why = QString::fromUtf8(m_errorBuffer);
    else
        why = QString::fromUtf8(curl_easy_strerror(code));
    return Status::failure(why);
}

bool CurlFtpClient::Session::isDataConnectionFailure(CURLcode code) const
{
    return code == CURLE_FTP_WEIRD_PASV_REPLY || code == CURLE_FTP_WEIRD_227_FORMAT
           || code == CURLE_FTP_CANT_GET_HOST || code == CURLE_COULDNT_CONNECT;
}

Status CurlFtpClient::Session::perform()
{
    if (!m_curl)
        return Status::failure(QStringLiteral("keine Verbindung"));
    const CURLcode code = curl_easy_perform(m_curl);
    afterPerform();
    if (code == CURLE_OK)
        return Status::success();
    return failure(code);
}

void CurlFtpClient::Session::afterPerform()
{
    // libcurl reconnects by itself when the server dropped an idle connection; the new
    // connection needs to be told about UTF-8 names again.
    long connects = 0;
    curl_easy_getinfo(m_curl, CURLINFO_NUM_CONNECTS, &connects);
    if (connects == 0 || m_announcingUtf8)
        return;
    // What the caller reports comes from the perform before this one.
    const QByteArray reply = m_lastReply, sent = m_lastCommand;
    char error[CURL_ERROR_SIZE];
    std::memcpy(error, m_errorBuffer, sizeof error);
    m_announcingUtf8 = true;
    const QByteArray url = directoryUrl(m_cwd.isEmpty() ? QStringLiteral("/") : m_cwd);
    resetOptions();
    curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    m_commands = curl_slist_append(m_commands, "*OPTS UTF8 ON");
    curl_easy_setopt(m_curl, CURLOPT_QUOTE, m_commands);
    curl_easy_perform(m_curl);
    m_announcingUtf8 = false;
    m_lastReply = reply;
    m_lastCommand = sent;
    std::memcpy(m_errorBuffer, error, sizeof error);
}

Status CurlFtpClient::Session::connectAndLogin(const QString& host, const QString& user, const QString& password)
{
    quit();
    // Login data go into commands as well.
    if (breaksFtpCommand(host) || breaksFtpCommand(user) || breaksFtpCommand(password))
        return Status::failure(QStringLiteral("ungültige Zugangsdaten"));
    QString address = host.trimmed();
    if (address.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive))
        address = address.mid(6);
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    if (address.isEmpty())
        return Status::failure(QStringLiteral("keine Serveradresse angegeben"));
    if (!address.contains(QLatin1Char(':')))
        address += QStringLiteral(":21");
    m_base = "ftp://" + address.toUtf8();
    m_user = user.toUtf8();
    m_password = password.toUtf8();
    m_active = false;
    m_cwd.clear();
    m_curl = curl_easy_init();
    if (!m_curl)
        return Status::failure(QStringLiteral("libcurl nicht verfügbar"));
    resetOptions();
    curl_easy_setopt(m_curl, CURLOPT_URL, (m_base + '/').constData());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    // Names go to the server as UTF-8; a server that does not know the command keeps working.
    m_commands = curl_slist_append(m_commands, "*OPTS UTF8 ON");
    curl_easy_setopt(m_curl, CURLOPT_QUOTE, m_commands);
    m_announcingUtf8 = true; // this perform announces it already
    const Status s = perform();
    m_announcingUtf8 = false;
    if (!s)
        quit();
    return s;
}

Status CurlFtpClient::Session::changeDirectory(const QString& path)
{
    if (!m_curl)
        return Status::failure(QStringLiteral("keine Verbindung"));
    if (!isSafeName(path))
        return Status::failure(QStringLiteral("ungültiger Pfad"));
    resetOptions();
    curl_easy_setopt(m_curl, CURLOPT_URL, directoryUrl(path).constData());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    const Status s = perform();
    if (s)
        m_cwd = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    return s;
}

Status CurlFtpClient::Session::listing(bool namesOnly, QStringList& lines)
{
    lines.clear();
    if (!m_curl)
        return Status::failure(QStringLiteral("keine Verbindung"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        QByteArray data;
        resetOptions();
        curl_easy_setopt(m_curl, CURLOPT_URL, directoryUrl(m_cwd.isEmpty() ? QStringLiteral("/") : m_cwd).constData());
        curl_easy_setopt(m_curl, CURLOPT_DIRLISTONLY, namesOnly ? 1L : 0L);
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &Session::collect);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &data);
        curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 1L);
        const CURLcode code = curl_easy_perform(m_curl);
        afterPerform();
        // libcurl takes a listing answered 450 for "no files" and reports success.
        const bool refused = (m_lastCommand.startsWith("NLST") || m_lastCommand.startsWith("LIST"))
                             && (m_lastReply.startsWith("550") || m_lastReply.startsWith("450"));
        if (code == CURLE_OK && refused)
            return Status::failure(QString::fromUtf8(m_lastReply));
        if (code == CURLE_OK) {
            lines = splitListing(data);
            return Status::success();
        }
        // A refused listing (450, 550) is a failure with the server's reply: taken for an empty
        // folder, it would have a backup miss the folder and a re-sync empty the server. The
        // walk asks for names only when the detailed listing had lines, so a names listing
        // refused for an empty folder is never asked for.
        if (attempt == 0 && !m_active && isDataConnectionFailure(code)) {
            m_active = true;
            continue;
        }
        return failure(code);
    }
    return Status::failure(QStringLiteral("Verzeichnisliste nicht lesbar"));
}

Status CurlFtpClient::Session::detailedListing(QStringList& lines)
{
    return listing(false, lines);
}

Status CurlFtpClient::Session::namesListing(QStringList& names)
{
    return listing(true, names);
}

Status CurlFtpClient::Session::command(const QString& text)
{
    if (!m_curl)
        return Status::failure(QStringLiteral("keine Verbindung"));
    resetOptions();
    curl_easy_setopt(m_curl, CURLOPT_URL, directoryUrl(m_cwd.isEmpty() ? QStringLiteral("/") : m_cwd).constData());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    // Sent after the CWD of the perform; a refusal does not close the connection.
    m_commands = curl_slist_append(m_commands, text.toUtf8().constData());
    curl_easy_setopt(m_curl, CURLOPT_POSTQUOTE, m_commands);
    return perform();
}

Status CurlFtpClient::Session::deleteFile(const QString& name)
{
    if (!isSafeName(name))
        return Status::failure(QStringLiteral("ungültiger Name"));
    return command(QStringLiteral("DELE ") + name);
}

Status CurlFtpClient::Session::removeDirectory(const QString& name)
{
    if (!isSafeName(name))
        return Status::failure(QStringLiteral("ungültiger Name"));
    return command(QStringLiteral("RMD ") + name);
}

Status CurlFtpClient::Session::makeDirectory(const QString& name)
{
    if (!isSafeName(name))
        return Status::failure(QStringLiteral("ungültiger Name"));
    return command(QStringLiteral("MKD ") + name);
}

Status CurlFtpClient::Session::upload(const QString& localPath, const QString& name)
{
    if (!m_curl)
        return Status::failure(QStringLiteral("keine Verbindung"));
    if (!isSafeName(name) || name.contains(QLatin1Char('/')))
        return Status::failure(QStringLiteral("ungültiger Name"));
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return Status::failure(QStringLiteral("Lokale Datei nicht lesbar: ") + file.errorString());
    const QByteArray url = directoryUrl(m_cwd.isEmpty() ? QStringLiteral("/") : m_cwd) + QUrl::toPercentEncoding(name);
    for (int attempt = 0; attempt < 2; ++attempt) {
        file.seek(0);
        resetOptions();
        curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(m_curl, CURLOPT_APPEND, 0L);
        curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, &readFromFile);
        curl_easy_setopt(m_curl, CURLOPT_READDATA, &file);
        curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
        const CURLcode code = curl_easy_perform(m_curl);
        afterPerform();
        if (code == CURLE_OK)
            return Status::success();
        if (attempt == 0 && !m_active && isDataConnectionFailure(code)) {
            m_active = true;
            continue;
        }
        return failure(code);
    }
    return Status::failure(QStringLiteral("Übertragung fehlgeschlagen"));
}

Status CurlFtpClient::Session::download(const QString& name, const QString& localPath)
{
    if (!m_curl)
        return Status::failure(QStringLiteral("keine Verbindung"));
    if (!isSafeName(name) || name.contains(QLatin1Char('/')))
        return Status::failure(QStringLiteral("ungültiger Name"));
    QFile::remove(localPath);
    // Written under a temporary name and renamed when complete: a failed download leaves no
    // partial file under the target's name.
    const QString partial = localPath + QStringLiteral(".webkiste-teil");
    const QByteArray url = directoryUrl(m_cwd.isEmpty() ? QStringLiteral("/") : m_cwd) + QUrl::toPercentEncoding(name);
    for (int attempt = 0; attempt < 2; ++attempt) {
        QFile file(partial);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return Status::failure(QStringLiteral("Lokale Datei nicht schreibbar: ") + file.errorString());
        resetOptions();
        curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &writeToFile);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &file);
        const CURLcode code = curl_easy_perform(m_curl);
        afterPerform();
        const bool flushed = file.flush();
        file.close();
        if (code == CURLE_OK && flushed) {
            if (!QFile::rename(partial, localPath)) {
                QFile::remove(partial);
                return Status::failure(QStringLiteral("Lokale Datei nicht schreibbar"));
            }
            return Status::success();
        }
        QFile::remove(partial);
        if (attempt == 0 && !m_active && isDataConnectionFailure(code)) {
            m_active = true;
            continue;
        }
        return code == CURLE_OK ? Status::failure(QStringLiteral("Lokale Datei nicht schreibbar")) : failure(code);
    }
    return Status::failure(QStringLiteral("Übertragung fehlgeschlagen"));
}

void CurlFtpClient::Session::quit()
{
    if (m_curl) {
        // Cleaning up the handle sends QUIT and closes the connection.
        curl_easy_cleanup(m_curl);
        m_curl = nullptr;
    }
    if (m_commands) {
        curl_slist_free_all(m_commands);
        m_commands = nullptr;
    }
    m_cwd.clear();
}

CurlFtpClient::CurlFtpClient() : CurlFtpClient(Timeouts{10, 60}) {}

CurlFtpClient::CurlFtpClient(Timeouts timeouts)
{
    static CurlGlobal global;
    m_session = std::make_unique<Session>(*this, timeouts);
}

// The session's destructor quits, which sends QUIT and closes the connection.
CurlFtpClient::~CurlFtpClient() = default;

Status CurlFtpClient::connectAndLogin(const QString& host, const QString& user, const QString& password)
{
    return m_session->connectAndLogin(host, user, password);
}

Status CurlFtpClient::changeDirectory(const QString& path)
{
    return m_session->changeDirectory(path);
}

Status CurlFtpClient::detailedListing(QStringList& lines)
{
    return m_session->detailedListing(lines);
}

Status CurlFtpClient::namesListing(QStringList& names)
{
    return m_session->namesListing(names);
}

Status CurlFtpClient::deleteFile(const QString& name)
{
    return m_session->deleteFile(name);
}

Status CurlFtpClient::removeDirectory(const QString& name)
{
    return m_session->removeDirectory(name);
}

Status CurlFtpClient::makeDirectory(const QString& name)
{
    return m_session->makeDirectory(name);
}

Status CurlFtpClient::upload(const QString& localPath, const QString& name)
{
    return m_session->upload(localPath, name);
}

Status CurlFtpClient::download(const QString& name, const QString& localPath)
{
    return m_session->download(name, localPath);
}

void CurlFtpClient::quit()
{
    m_session->quit();
}
