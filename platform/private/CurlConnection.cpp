/*
 * Drives one libcurl easy handle through a multi handle for logins, folder changes, listings,
 * uploads and downloads, and leaves what differs between protocols to virtual hooks. A request
 * starts with resetOptions(), adds its own options and then runs through drive(), which polls in
 * runToEnd() until libcurl reports a result or a cancel is heard. The resulting code becomes a
 * Status in failure(), where a cancel outranks a refused identity and both outrank the protocol's
 * reading of the code. connectAndLogin() has to succeed first, since calls without m_curl answer
 * that there is no connection; m_cwd then holds the folder that later names are joined to.
 */
#include "CurlConnection.h"

#include <QFile>
#include <QRegularExpression>

#include <sodium.h>
#include <sys/socket.h>

#include <algorithm>

namespace {

// Ties libcurl's process-wide setup to the lifetime of one object: the static in the
// CurlConnection constructor creates it with the first connection, and its destructor runs at
// program exit.
struct CurlGlobal
{
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

// Feeds an upload from the QFile. A return of 0 at the end of the file tells libcurl that the data
// are complete, so a read error (-1 from QFile) must become CURL_READFUNC_ABORT: neither 0 nor the
// cast of a negative number would do.
size_t readFromFile(char* buffer, size_t size, size_t count, void* file)
{
    const qint64 n = static_cast<QFile*>(file)->read(buffer, static_cast<qint64>(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(n);
}

// A download as it arrives, bounded by the size the server announced for the file (FTP: by
// SIZE or the reply to RETR; SFTP: when opening it); where it announced none, by the size from
// its listing.
struct DownloadTarget
{
    QFile* file = nullptr;
    // Needed in the write callback, which asks the handle for the announced size.
    CURL* curl = nullptr;
    // -1 when the listing gave no size; if the server announces none either, the download is
    // unbounded.
    qint64 listedSize = -1;
    qint64 written = 0;
    bool longerThanAnnounced = false;
};

// Takes one block of a download. Returning less than `length` makes libcurl end the transfer with
// a write error, so the flag in the target is what tells an overlong file from a failed local
// write.
size_t writeToFile(char* data, size_t size, size_t count, void* target)
{
    auto* t = static_cast<DownloadTarget*>(target);
    const auto length = static_cast<qint64>(size * count);
    curl_off_t announced = -1; // -1 when the server announced none
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    const qint64 bound = announced >= 0 ? announced : t->listedSize;
    // Tested before writing, so the file never grows past the bound: with a bound of 1000 and 900
    // bytes written, a block of 200 is refused whole and 900 bytes remain. A file that ends
    // exactly at the bound passes.
    if (bound >= 0 && t->written + length > bound) {
        t->longerThanAnnounced = true;
        return 0;
    }
    const qint64 n = t->file->write(data, length);
    if (n < 0)
        return 0;
    t->written += n;
    return static_cast<size_t>(n);
}

// A listing as it arrives, bounded in size.
struct ListingBuffer
{
    QByteArray data;
    bool tooLarge = false;
};

// Appends one block of a listing. The limit is tested before the append, so the buffer never
// exceeds it, and the 0 returned for a refused block ends the transfer.
size_t collect(char* data, size_t size, size_t count, void* target)
{
    auto* listing = static_cast<ListingBuffer*>(target);
    const auto length = static_cast<qsizetype>(size * count);
    if (listing->data.size() + length > CurlFtpClient::listingLimitBytes) {
        listing->tooLarge = true;
        return 0;
    }
    listing->data.append(data, length);
    return size * count;
}

// Whether a detailed listing line in the Unix form is the entry of the folder itself or of its
// parent, which listings with hidden entries carry: a folder whose name after the time or year
// is exactly "." or "..", not one whose name merely ends so ("weiter ..").
bool isSelfOrParentLine(const QString& line)
{
    // The dots must follow the time or year after a single space: "drwxr-xr-x 2 u g 4096 Jan 5
    // 12:30 .." matches, while "... 12:30 weiter .." does not, because "weiter" stands in between.
    static const QRegularExpression selfOrParent(QStringLiteral(R"(^d.*\s(?:\d{1,2}:\d{2}|\d{4}) \.\.?$)"));
    return selfOrParent.match(line).hasMatch();
}

// Runs the transfer set up on `curl` through `multi` to its end, with a short poll: libcurl's own
// wait can sleep a whole second on a reply that has already arrived. `betweenPolls` runs after
// every poll (where the window is served); a code other than CURLE_OK from it ends the transfer
// with that code. The handle stays in `multi`: the caller takes it out once it has asked what it
// needs about the connection.
CURLcode runToEnd(CURLM* multi, CURL* curl, const std::function<CURLcode()>& betweenPolls)
{
    // libcurl refuses a handle that is already in a multi handle, which is why drive() takes it
    // out after each run.
    if (curl_multi_add_handle(multi, curl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    // Doubles with each poll that brings no event, so a silent server is polled after 1, 2, 4, 8
    // and then 16 ms; the first event sets it back to 1.
    int pollMs = 1;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            return CURLE_FAILED_INIT;
        int queued = 0;
        // Read before `running` is looked at: the call that finishes the transfer already sets
        // `running` to 0, and the test below would turn its result into CURLE_FAILED_INIT.
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
                return message->data.result;
        }
        if (running == 0) // ended without a result: cannot happen, but never loop on it
            return CURLE_FAILED_INIT;
        int events = 0;
        curl_multi_poll(multi, nullptr, 0, pollMs, &events);
        // Quick while the exchange is lively, up to 16 ms while the server is silent.
        pollMs = events > 0 ? 1 : std::min(pollMs * 2, 16);
        const CURLcode stop = betweenPolls();
        if (stop != CURLE_OK)
            return stop;
    }
}

// Wipes a copy of a secret before it is given up.
void wipe(QByteArray& secret)
{
    // sodium_memzero is not optimised away, as a plain memset before a release may be. data()
    // detaches first, so the zeros reach the original bytes only while no other QByteArray shares
    // them.
    if (!secret.isEmpty())
        sodium_memzero(secret.data(), static_cast<size_t>(secret.size()));
    secret.clear();
}

// Lets slashes through, because paths are checked here as well; checkName() refuses them for
// single names.
bool isSafeName(const QString& name)
{
    return !name.isEmpty() && !breaksFtpCommand(name);
}

} // namespace

CurlConnection::CurlConnection(const CurlFtpClient& owner, Timeouts timeouts, std::shared_ptr<TrustedServers> trusted)
    : m_owner(owner), m_timeouts(timeouts), m_trusted(std::move(trusted))
{
    // Initialised once, even when several threads create connections, and before connectAndLogin()
    // makes its handles.
    static CurlGlobal global;
}

// The subclass is already destroyed here, so virtual calls reach this class's versions:
// sayGoodbye() would do nothing, and connectionSocket() falls back to asking libcurl.
CurlConnection::~CurlConnection()
{
    close(false);
}

// Logs in by requesting the server's root without a body. The connection then stays with the multi
// handle, where later requests find it again.
Status CurlConnection::connectAndLogin(const QString& host, const QString& user, const QString& password)
{
    // Ends an earlier connection while its own address, user and cancel flag are still in place;
    // after a cancel it gets no goodbye.
    quit();
    // drive() clears this too, but the early returns below never get there and would leave an
    // identity from the previous login to be asked about.
    m_unconfirmed.reset();
    // Login data go into commands as well.
    if (breaksFtpCommand(host) || breaksFtpCommand(user) || breaksFtpCommand(password))
        return Status::failure(Failure::Local, QStringLiteral("ungültige Zugangsdaten"));
    QString problem;
    const std::optional<ServerAddress> address = ServerAddress::parse(host, &problem);
    if (!address)
        return Status::failure(Failure::Local, host.trimmed().isEmpty() ? QStringLiteral("keine Serveradresse angegeben") : problem);
    m_address = *address;
    // Follows m_address because scheme() may depend on it. The base carries no trailing slash; the
    // login request adds one.
    m_base = scheme() + m_address.hostAndPort().toUtf8();
    m_user = user.toUtf8();
    m_password = password.toUtf8();
    // A cancel meant for an earlier connection must not stop this one: drive() returns at once
    // while the flag is set.
    m_cancelled = false;
    m_cwd.clear();
    startLogin();
    m_multi = curl_multi_init();
    m_curl = curl_easy_init();
    // close() copes with either handle being null and also wipes the password stored above.
    if (!m_multi || !m_curl) {
        close(false);
        return Status::failure(Failure::Local, QStringLiteral("libcurl nicht verfügbar"));
    }
    resetOptions();
    if (const Status checked = installIdentityCheck(); !checked) {
        close(false);
        return checked;
    }
    curl_easy_setopt(m_curl, CURLOPT_URL, (m_base + '/').constData());
    // Nothing is listed or fetched, so the exchange amounts to connecting and logging in.
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    const CURLcode code = exchange(); // logs in
    if (code == CURLE_OK)
        return Status::success();
    // Built before close(), while the handle and its error text still belong to this login.
    const Status failed = loginFailure(code);
    close(false); // a goodbye would connect once more
    return failed;
}

// Puts common libcurl codes into words that name the server. A cancel or a refused identity keeps
// the text from failure(), as do codes without a case here. Only CURLE_LOGIN_DENIED among the
// cases counts as Refused, so a caller can tell rejected credentials from a connection problem.
Status CurlConnection::loginFailure(CURLcode code) const
{
    const Status failed = failure(code);
    if (m_cancelled || m_unconfirmed)
        return failed;
    const QString server = m_address.hostAndPort();
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return Status::failure(Failure::ConnectionLost, QStringLiteral("Der Servername %1 ist unbekannt.").arg(m_address.host));
    case CURLE_COULDNT_CONNECT:
        return Status::failure(Failure::ConnectionLost, QStringLiteral("Der Server %1 nimmt keine Verbindung an.").arg(server));
    case CURLE_OPERATION_TIMEDOUT:
        return Status::failure(Failure::ConnectionLost, QStringLiteral("Der Server %1 antwortet nicht.").arg(server));
    case CURLE_LOGIN_DENIED:
        return Status::failure(Failure::Refused, QStringLiteral("Der Server %1 lehnt die Anmeldung ab.").arg(server));
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return Status::failure(Failure::ConnectionLost, QStringLiteral("Der Server %1 hat die Verbindung beendet.").arg(server));
    default:
        return failed;
    }
}

Status CurlConnection::changeDirectory(const QString& path)
{
    return takeDirectory(path, true);
}

// Where transfers name files by their full path, the folder is only remembered and no command is
// sent, so a missing folder does not show up here.
Status CurlConnection::useDirectory(const QString& path)
{
    return takeDirectory(path, !transfersByFullPath());
}

// The folder of the calls that follow; entered on the server only where `enterIt` says so.
Status CurlConnection::takeDirectory(const QString& path, bool enterIt)
{
    if (!m_curl)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("keine Verbindung"));
    if (!isSafeName(path))
        return Status::failure(Failure::Local, QStringLiteral("ungültiger Pfad"));
    // A path without a leading slash is taken from the root, not from the current folder: "a/b"
    // becomes "/a/b" whatever m_cwd holds.
    const QString absolute = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
    if (enterIt) {
        // On failure m_cwd keeps the previous folder, so later names still resolve against a
        // folder that was accepted.
        if (Status entered = enter(absolute); !entered)
            return entered;
    }
    m_cwd = absolute;
    return Status::success();
}

Result<QStringList> CurlConnection::listingIfConnected(bool namesOnly)
{
    if (!m_curl)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("keine Verbindung"));
    return listing(namesOnly);
}

// A slash is refused because pathOf() appends the name to the current folder, and "a/b" would then
// reach into another one.
Status CurlConnection::checkName(const QString& name) const
{
    if (!m_curl)
        return Status::failure(Failure::ConnectionLost, QStringLiteral("keine Verbindung"));
    if (!isSafeName(name) || name.contains(QLatin1Char('/')))
        return Status::failure(Failure::Local, QStringLiteral("ungültiger Name"));
    return Status::success();
}

Status CurlConnection::changeIfSafe(Change which, const QString& name)
{
    if (const Status usable = checkName(name); !usable)
        return usable;
    return change(which, name);
}

Status CurlConnection::rename(const QString& from, const QString& to)
{
    // Both names are checked before anything is sent, so a bad target name leaves the server's
    // file untouched.
    for (const QString& name : {from, to})
        if (const Status usable = checkName(name); !usable)
            return usable;
    return renameChecked(from, to);
}

Result<qint64> CurlConnection::fileSize(const QString& name)
{
    if (const Status usable = checkName(name); !usable)
        return usable;
    return sizeOf(name);
}

Status CurlConnection::upload(const QString& localPath, const QString& name)
{
    return send(localPath, name, false);
}

// The size is asked for within the upload's own exchange. A successful result can still hold -1:
// the upload went through, but no size was answered.
Result<qint64> CurlConnection::uploadAndMeasure(const QString& localPath, const QString& name)
{
    if (Status sent = send(localPath, name, true); !sent)
        return sent;
    return sizeAskedAfterUpload();
}

// Common path of both uploads. The local file is opened before the server is involved, so an
// unreadable one fails without touching the remote file.
Status CurlConnection::send(const QString& localPath, const QString& name, bool measure)
{
    if (const Status usable = checkName(name); !usable)
        return usable;
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        return Status::failure(Failure::Local, QStringLiteral("Lokale Datei nicht lesbar: ") + file.errorString());
    const QByteArray url = fileUrl(name);
    const CURLcode code = withDataConnection([&] {
        // withDataConnection() may run this lambda again after a failed data connection; the retry
        // has to send from the first byte and set its options afresh.
        file.seek(0);
        resetOptions();
        curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
        // Replaces a remote file of that name instead of adding to its end.
        curl_easy_setopt(m_curl, CURLOPT_APPEND, 0L);
        curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, &readFromFile);
        // libcurl stores only the pointer; `file` lives in the enclosing function and so outlasts
        // the exchange and its retries.
        curl_easy_setopt(m_curl, CURLOPT_READDATA, &file);
        curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
        namesByFullPath();
        if (measure)
            askSizeAfterUpload(pathOf(name).toUtf8());
        return exchange();
    });
    return code == CURLE_OK ? Status::success() : failure(code);
}

// What one download into the temporary file brought.
struct CurlConnection::Received
{
    CURLcode code = CURLE_OK;
    bool opened = false; // the file could be opened for writing
    // QFile buffers its writes, so a full disk may show only when the buffer is flushed.
    bool flushed = false;
    qint64 written = 0;
    bool longerThanAnnounced = false;
};

// Fetches into the temporary file and moves it into place once code and flush are both good. A
// mismatch with the listed size is not an error on the first try, only a reason for a second one.
Status CurlConnection::download(const QString& name, const QString& localPath, qint64 listedSize)
{
    if (const Status usable = checkName(name); !usable)
        return usable;
    // QFile::rename() does not overwrite, so the old file has to go first. After a failed download
    // neither the old nor a partial file is under the target's name.
    QFile::remove(localPath);
    // Written under a temporary name and renamed when complete: a failed download leaves no
    // partial file under the target's name.
    const QString partial = localPath + QStringLiteral(".webkiste-teil");
    const QByteArray url = fileUrl(name);
    // Where the listing gave the size, FTP sends RETR without SIZE (a round trip fewer per file)
    // and the listing's size is checked instead; a file that differs from it (changed since, or
    // cut short) is fetched again the usual way, with SIZE.
    bool byListing = listedSize >= 0 && fetchesByListing();
    // Runs twice at most: the only `continue` needs byListing and clears it first.
    for (;;) {
        QFile file(partial);
        const Received got = receive(url, file, listedSize, byListing);
        if (!got.opened)
            return Status::failure(Failure::Local, QStringLiteral("Lokale Datei nicht schreibbar: ") + file.errorString());
        // With a listed size of 1000, a transfer that ends well after 800 bytes, or one that would
        // pass 1000, is fetched again. Other failures are not retried here, nor is a download that
        // was cancelled.
        if (byListing && !m_cancelled && (got.longerThanAnnounced || (got.code == CURLE_OK && got.written != listedSize))) {
            QFile::remove(partial);
            byListing = false;
            continue;
        }
        // Comes before the general failure, because the code at hand is merely the write error
        // that writeToFile() provoked.
        if (got.longerThanAnnounced) {
            QFile::remove(partial);
            return Status::failure(Failure::ConnectionLost, QStringLiteral("Der Server sendet mehr Daten, als er für die Datei angekündigt hat"));
        }
        if (got.code == CURLE_OK && got.flushed) {
            if (!QFile::rename(partial, localPath)) {
                QFile::remove(partial);
                return Status::failure(Failure::Local, QStringLiteral("Lokale Datei nicht schreibbar"));
            }
            return Status::success();
        }
        QFile::remove(partial);
        // CURLE_OK at this point means the data arrived but the flush failed, which is a local
        // problem.
        return got.code == CURLE_OK ? Status::failure(Failure::Local, QStringLiteral("Lokale Datei nicht schreibbar")) : failure(got.code);
    }
}

CurlConnection::Received CurlConnection::receive(const QByteArray& url, QFile& file, qint64 listedSize, bool byListing)
{
    Received got;
    const CURLcode code = withDataConnection([&] {
        // Each try starts from an empty result and a truncated file; otherwise bytes and flags of
        // a failed try would count for the next.
        got = {};
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return CURLE_WRITE_ERROR;
        got.opened = true;
        DownloadTarget target{&file, m_curl, listedSize};
        resetOptions();
        curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &writeToFile);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &target);
        curl_easy_setopt(m_curl, CURLOPT_IGNORE_CONTENT_LENGTH, byListing ? 1L : 0L);
        namesByFullPath();
        // Set just for this transfer, so that progressCallback() has a total to report while
        // libcurl knows none.
        m_listedSize = byListing ? listedSize : -1;
        // Calls drive() rather than exchange(), so that m_listedSize is cleared again before
        // afterExchange() runs.
        const CURLcode result = drive();
        m_listedSize = -1;
        afterExchange();
        // Flushed explicitly because close() returns nothing that would tell of a failure. Closing
        // then lets a further try open the same QFile again.
        got.flushed = file.flush();
        file.close();
        got.written = target.written;
        got.longerThanAnnounced = target.longerThanAnnounced;
        return result;
    });
    // Stored after the tries, because each of them resets `got`, and withDataConnection() has the
    // last word on the code.
    got.code = code;
    return got;
}

void CurlConnection::resetOptions()
{
    // Drops the previous request's options but keeps the live connection, so the login survives.
    // It has to come first: options set before it would be lost.
    curl_easy_reset(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_USERNAME, m_user.constData());
    curl_easy_setopt(m_curl, CURLOPT_PASSWORD, m_password.constData());
    curl_easy_setopt(m_curl, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    curl_easy_setopt(m_curl, CURLOPT_PROXY, "");
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_timeouts.dataConnectSeconds));
    curl_easy_setopt(m_curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(m_timeouts.replySeconds));
    // Together with the next option this ends a transfer that stays below one byte per second for
    // replySeconds. A slow transfer that keeps moving has no overall time limit.
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_timeouts.replySeconds));
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    // libcurlText() prefers this buffer, so a message left from an earlier request would be blamed
    // on the present one.
    m_errorBuffer[0] = 0;
    // Without it libcurl never calls debugCallback(), and debug() would hear no commands or
    // replies.
    curl_easy_setopt(m_curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(m_curl, CURLOPT_DEBUGFUNCTION, &CurlConnection::debugCallback);
    curl_easy_setopt(m_curl, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &CurlConnection::progressCallback);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
    // Turns the progress callback on; hearing a cancel inside libcurl's own waits depends on it.
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(m_curl, CURLOPT_BUFFERSIZE, 512L * 1024);
    // libcurl does not copy the list, so it is freed only now that the reset has made the handle
    // forget it.
    if (m_commands) {
        curl_slist_free_all(m_commands);
        m_commands = nullptr;
    }
    m_reportsProgress = true;
    // Last, so that a protocol can override the common options.
    addProtocolOptions();
}

// resetOptions() has just emptied m_commands, so the append starts a new list. The list must stay
// alive through the exchange and is freed by the next reset or by close().
void CurlConnection::setUpCommand(const QByteArray& url, const QByteArray& line)
{
    resetOptions();
    curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    m_commands = curl_slist_append(m_commands, line.constData());
    curl_easy_setopt(m_curl, CURLOPT_QUOTE, m_commands);
}

// The text is not null-terminated, hence the explicit length, and the view is valid only during
// this call.
int CurlConnection::debugCallback(CURL*, curl_infotype type, char* data, size_t size, void* self)
{
    static_cast<CurlConnection*>(self)->debug(type, QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}

int CurlConnection::progressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                                     curl_off_t ulNow)
{
    auto* connection = static_cast<CurlConnection*>(self);
    // drive() starts m_bytesMoved at -1, so even a first report of 0 bytes counts as a change and
    // restarts the timer; after that only moving bytes do.
    if (dlNow + ulNow != connection->m_bytesMoved) {
        connection->m_bytesMoved = dlNow + ulNow;
        connection->m_sinceProgress.restart();
    }
    const auto& onProgress = connection->m_owner.onProgress;
    if (onProgress && connection->m_reportsProgress) {
        // libcurl gives 0 for a total it does not know. A download then shows the listed size, or
        // 0 where m_listedSize is -1. An upload of an empty file also takes the second branch and
        // reports 0 of 0.
        if (ulTotal > 0)
            onProgress(ulNow, ulTotal);
        else
            onProgress(dlNow, dlTotal > 0 ? dlTotal : std::max<curl_off_t>(connection->m_listedSize, 0));
    }
    // libcurl waits for the reply that closes a transfer inside its own loop, calling only this
    // (about once a second): a cancel is heard here then. The window is never served from
    // inside libcurl: a click there could reach this very handle again.
    return connection->heardCancel() ? 1 : 0;
}

void CurlConnection::serveWindow()
{
    if (m_owner.onWait)
        m_owner.onWait();
}

bool CurlConnection::heardCancel()
{
    if (!m_cancelled)
        return false;
    abandonConnection();
    return true;
}

// Runs one prepared request on the connection. The caller must have set its options beforehand, as
// nothing here resets them.
CURLcode CurlConnection::drive()
{
    // An identity refused on an earlier connection says nothing about this exchange.
    m_unconfirmed.reset();
    // Nothing is sent after a cancel; failure() reports this code as cancelled because it looks at
    // the flag first.
    if (m_cancelled)
        return CURLE_ABORTED_BY_CALLBACK;
    beforeTransfer();
    m_sinceProgress.start();
    m_bytesMoved = -1;
    const CURLcode result = runToEnd(m_multi, m_curl, [this] {
        // The window comes first, so a cancel clicked there is heard in the same round.
        serveWindow();
        return heardCancel() ? CURLE_ABORTED_BY_CALLBACK : betweenPolls();
    });
    afterTransfer();
    // Also ends a transfer that was left unfinished. After a completed one the connection stays in
    // the multi handle's cache for the next request.
    curl_multi_remove_handle(m_multi, m_curl);
    return result;
}

CURLcode CurlConnection::exchange()
{
    const CURLcode code = drive();
    afterExchange();
    return code;
}

Status CurlConnection::perform()
{
    const CURLcode code = exchange();
    return code == CURLE_OK ? Status::success() : failure(code);
}

// To be called for a code that is an error. A cancel and a refused identity reach libcurl as
// general errors, so both are looked up in the members before the code is interpreted.
Status CurlConnection::failure(CURLcode code) const
{
    if (m_cancelled)
        return Status::cancelled();
    if (m_unconfirmed) {
        const bool changed = m_unconfirmed->changed;
        if (m_unconfirmed->kind == ServerIdentity::Kind::HostKey)
            return Status::failure(Failure::ConnectionLost, changed ? QStringLiteral("Der Schlüssel des Servers hat sich geändert")
                                                                    : QStringLiteral("Dem Schlüssel des Servers wird nicht vertraut"));
        return Status::failure(Failure::ConnectionLost, changed ? QStringLiteral("Das Zertifikat des Servers hat sich geändert")
                                                                : QStringLiteral("Dem Zertifikat des Servers wird nicht vertraut"));
    }
    return protocolFailure(code);
}

// The buffer holds the details of the particular failure; the general text for the code serves
// when libcurl wrote nothing there.
QString CurlConnection::libcurlText(CURLcode code) const
{
    return QString::fromUtf8(m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(code));
}

CurlConnection::Listing CurlConnection::fetchListing(const QByteArray& url, bool namesOnly,
                                                     const std::function<void()>& alsoSet)
{
    ListingBuffer buffer;
    const CURLcode code = withDataConnection([&] {
        // A retry must not append to what a broken try has already collected.
        buffer = {};
        resetOptions();
        curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(m_curl, CURLOPT_DIRLISTONLY, namesOnly ? 1L : 0L);
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &buffer);
        // Has to follow resetOptions(), which switches the reports back on.
        m_reportsProgress = false;
        if (alsoSet)
            alsoSet();
        return exchange();
    });
    // When tooLarge is set, the code is just the write error of the refused block, so the flag
    // carries the real reason.
    return {code, std::move(buffer.data), buffer.tooLarge};
}

Status CurlConnection::tooLargeListing()
{
    // The shift divides by 1048576 and so turns bytes into whole megabytes.
    return Status::failure(Failure::ConnectionLost, QStringLiteral("Verzeichnisliste größer als %1 MB")
                                                        .arg(CurlFtpClient::listingLimitBytes >> 20));
}

// Splits at line feeds, drops one trailing carriage return and skips empty lines, such as the one
// after the final line break. For names only, "a\r\n..\r\n" yields "a" and sets the flag.
// *sawSelfOrParent is never set to false here, so the caller has to initialise it.
QStringList CurlConnection::listedLines(const QByteArray& data, bool namesOnly, bool* sawSelfOrParent)
{
    QStringList lines;
    for (QByteArray line : data.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QString text = QString::fromUtf8(line);
        const bool selfOrParent = namesOnly ? (text == QLatin1String(".") || text == QLatin1String(".."))
                                            : isSelfOrParentLine(text);
        if (!selfOrParent)
            lines.append(text);
        else if (sawSelfOrParent)
            *sawSelfOrParent = true;
    }
    return lines;
}

// An empty m_cwd, as after the login, counts as the root. The slash is added only where it is
// lacking: "/" and "a" give "/a", "/web" and "a" give "/web/a".
QString CurlConnection::pathOf(const QString& name) const
{
    QString folder = m_cwd.isEmpty() ? QStringLiteral("/") : m_cwd;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + name;
}

curl_socket_t CurlConnection::connectionSocket() const
{
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(m_curl, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK)
        return CURL_SOCKET_BAD;
    return socket;
}

void CurlConnection::abandonConnection()
{
    if (!m_curl)
        return;
    const curl_socket_t socket = connectionSocket();
    // Shut down rather than closed: the descriptor still belongs to libcurl, which closes it
    // itself, and a number freed here could be reused by another part of the program.
    if (socket != CURL_SOCKET_BAD)
        ::shutdown(socket, SHUT_RDWR);
}

// May be called repeatedly, since what is released is set to null. The goodbye comes first because
// it needs the handle and the open connection.
void CurlConnection::close(bool goodbye)
{
    if (m_curl) {
        // After a cancel nobody waits for the server's goodbye.
        if (goodbye && !m_cancelled)
            sayGoodbye();
        // Before the cleanup, so that libcurl cannot wait on the server while it closes the
        // connection.
        abandonConnection();
        curl_easy_cleanup(m_curl);
        m_curl = nullptr;
    }
    if (m_multi) {
        curl_multi_cleanup(m_multi);
        m_multi = nullptr;
    }
    // Freed after the easy handle, which may still refer to the list.
    if (m_commands) {
        curl_slist_free_all(m_commands);
        m_commands = nullptr;
    }
    // From here on only a new connectAndLogin(), which is given the password again, can open a
    // connection.
    wipe(m_password);
    m_cwd.clear();
}
