#pragma once

#include "CurlFtpClient.h"
#include "ServerAddress.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QString>

#include <curl/curl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QFile;
class TrustedServers;

// One connection on libcurl, of the protocol a subclass speaks (CurlFtpSession, CurlSftpSession):
// one easy handle per connection, kept between the calls of one operation and driven through a
// multi handle with a short poll, so that no reply waits on a timer and onWait runs while the
// server works. What the protocols share is here: the login and the goodbye around them, the
// options every request carries, the loop that runs a transfer and hears a cancel, the
// listing taken in up to its limit, the checks of names and paths, the upload and the download
// into a temporary file, and the failures both tell alike. The subclass adds its URLs, commands
// and options through the hooks below.
//
// The callbacks called are those of the CurlFtpClient that owns the connection (its own
// onProgress and onWait stay unset): what the program sets or clears there holds at once, also
// for the goodbye when the client is destroyed.
class CurlConnection : public FtpClient
{
public:
    using Timeouts = CurlFtpClient::Timeouts;

    CurlConnection(const CurlFtpClient& owner, Timeouts timeouts, std::shared_ptr<TrustedServers> trusted);
    // Gives up the connection without a goodbye: a subclass that says one quits before.
    ~CurlConnection() override;
    CurlConnection(const CurlConnection&) = delete;
    CurlConnection& operator=(const CurlConnection&) = delete;

    Status connectAndLogin(const QString& host, const QString& user, const QString& password) final;
    std::optional<ServerIdentity> unconfirmedIdentity() const final { return m_unconfirmed; }
    Status changeDirectory(const QString& path) final;
    Status useDirectory(const QString& path) final;
    Result<QStringList> detailedListing() final { return listingIfConnected(false); }
    Result<QStringList> namesListing() final { return listingIfConnected(true); }
    Status deleteFile(const QString& name) final { return changeIfSafe(Change::DeleteFile, name); }
    Status removeDirectory(const QString& name) final { return changeIfSafe(Change::RemoveDirectory, name); }
    Status makeDirectory(const QString& name) final { return changeIfSafe(Change::MakeDirectory, name); }
    Status rename(const QString& from, const QString& to) final;
    Result<qint64> fileSize(const QString& name) final;
    Status upload(const QString& localPath, const QString& name) final;
    Result<qint64> uploadAndMeasure(const QString& localPath, const QString& name) final;
    Status download(const QString& name, const QString& localPath, qint64 listedSize = -1) final;
    void quit() final { close(true); }
    // From any thread: the running transfer stops at its next poll or progress report.
    void cancel() final { m_cancelled = true; }

protected:
    // What a call does to one name in the current folder.
    enum class Change { DeleteFile, RemoveDirectory, MakeDirectory };

    // A listing as it arrived: at most CurlFtpClient::listingLimitBytes of it.
    struct Listing
    {
        CURLcode code = CURLE_OK;
        QByteArray data;
        bool tooLarge = false;
    };

    // --- What the protocol adds ---
    // "ftp://", "ftps://" or "sftp://" for the address just read.
    virtual QByteArray scheme() const = 0;
    // Sets up what the protocol knows about a new login (m_address is its server).
    virtual void startLogin() {}
    // Hands the check of the server's identity to libcurl on the new handle; a failure where its
    // library takes none: then no connection at all, rather than one that trusts any server.
    virtual Status installIdentityCheck() = 0;
    // The protocol's options of every request, after those all requests carry.
    virtual void addProtocolOptions() = 0;
    // What libcurl tells of the exchange (its verbose output): commands, replies, remarks.
    virtual void debug(curl_infotype type, QByteArrayView text) = 0;
    // The connection's socket, to be shut down when it is given up.
    virtual curl_socket_t connectionSocket() const;
    // Run around every transfer that was not cancelled beforehand; afterTransfer() while
    // libcurl still tells about the connection.
    virtual void beforeTransfer() {}
    virtual void afterTransfer() {}
    // Runs after every poll, after the window was served; a code other than CURLE_OK ends the
    // transfer with it.
    virtual CURLcode betweenPolls() { return CURLE_OK; }
    // Runs after every exchange a call of the program made (not after the protocol's own).
    virtual void afterExchange() {}
    // The goodbye to a connection that is still open and not cancelled.
    virtual void sayGoodbye() {}
    // The failure for what libcurl reported, where neither a cancel nor an identity that
    // nobody vouched for explains it.
    virtual Status protocolFailure(CURLcode code) const = 0;
    // Enters the folder at the absolute path `path`; m_cwd follows on success.
    virtual Status enter(const QString& path) = 0;
    // A listing of the current folder over the open connection.
    virtual Result<QStringList> listing(bool namesOnly) = 0;
    // The change on `name`, checked to be a name that can be sent.
    virtual Status change(Change change, const QString& name) = 0;
    // Gives the file `from` in the current folder the name `to`; both are names that can be sent.
    virtual Status renameChecked(const QString& from, const QString& to) = 0;
    // The server's size of the file `name` in the current folder, a name that can be sent.
    virtual Result<qint64> sizeOf(const QString& name) = 0;
    // The URL of the file `name` in the current folder.
    virtual QByteArray fileUrl(const QString& name) const = 0;
    // Asks for the size of the file at `path` right after the upload now set up, in its
    // exchange, where the protocol can.
    virtual void askSizeAfterUpload(const QByteArray& path) { static_cast<void>(path); }
    // The size the last exchange's question of askSizeAfterUpload() was answered with; -1 for
    // none.
    virtual qint64 sizeAskedAfterUpload() { return -1; }
    // Whether uploads and downloads name their file by its full path, so that a folder need not
    // be entered for them; namesByFullPath() sets the request now set up so.
    virtual bool transfersByFullPath() const { return false; }
    virtual void namesByFullPath() {}
    // Whether a download with a size from the listing asks the server for none and checks the
    // listed size instead.
    virtual bool fetchesByListing() const { return false; }
    // Runs an exchange that uses a data connection; FTP tries again where one failed.
    virtual CURLcode withDataConnection(const std::function<CURLcode()>& exchange) { return exchange(); }

    Status takeDirectory(const QString& path, bool enterIt);
    // Sends the local file to `name`; with `measure`, asks the size as askSizeAfterUpload() can.
    Status send(const QString& localPath, const QString& name, bool measure);

    // --- What the protocols use ---
    // Clears the options of the last request and sets those every request carries.
    void resetOptions();
    // Sets up a request that sends `line` as a command (in libcurl's quote form) on `url`.
    void setUpCommand(const QByteArray& url, const QByteArray& line);
    // Runs the transfer set up on the easy handle to its end, serving the window and hearing a
    // cancel between the polls.
    CURLcode drive();
    // drive() for a call of the program, followed by afterExchange().
    CURLcode exchange();
    // exchange() and its outcome.
    Status perform();
    // The failure for what libcurl reported: a cancel, an identity that nobody vouched for, or
    // what the protocol makes of it.
    Status failure(CURLcode code) const;
    // The failure of a login in a user's words, naming the server; what libcurl says in its
    // own words stays in the trace.
    Status loginFailure(CURLcode code) const;
    // What libcurl says about its error.
    QString libcurlText(CURLcode code) const;
    // The listing at `url`, names only or detailed; `alsoSet` adds options to the request.
    Listing fetchListing(const QByteArray& url, bool namesOnly, const std::function<void()>& alsoSet = {});
    // The failure of a listing that ran into the limit.
    static Status tooLargeListing();
    // The lines of a listing without "." and ".."; *sawSelfOrParent tells whether it held them.
    static QStringList listedLines(const QByteArray& data, bool namesOnly, bool* sawSelfOrParent = nullptr);
    // The server path of `name` in the current folder.
    QString pathOf(const QString& name) const;
    // Shuts the connection down under libcurl: whatever it would still send goes nowhere and
    // waits for nothing.
    void abandonConnection();
    // Gives up the connection, with the protocol's goodbye first when `goodbye`.
    void close(bool goodbye);

    const CurlFtpClient& m_owner; // whose trace, progress and wait callbacks are called
    const Timeouts m_timeouts;
    const std::shared_ptr<TrustedServers> m_trusted;
    ServerAddress m_address;
    QByteArray m_base; // scheme://host:port
    QString m_cwd;     // the current folder's absolute path; empty right after the login
    CURLM* m_multi = nullptr; // drives m_curl; holds the connection between the calls
    CURL* m_curl = nullptr;
    curl_slist* m_commands = nullptr; // of the present request
    // The server's certificate or host key the last exchange failed on: nobody vouched for it.
    std::optional<ServerIdentity> m_unconfirmed;
    // By the user, possibly from another thread: no call runs until the next login.
    std::atomic<bool> m_cancelled{false};
    bool m_reportsProgress = true; // transfers report progress, listings do not
    QElapsedTimer m_sinceProgress; // since bytes last moved
    char m_errorBuffer[CURL_ERROR_SIZE] = {};

private:
    struct Received;

    Result<QStringList> listingIfConnected(bool namesOnly);
    // One try at writing the file at `url` to `file`, by the listed size where `byListing`.
    Received receive(const QByteArray& url, QFile& file, qint64 listedSize, bool byListing);
    Status changeIfSafe(Change change, const QString& name);
    // Whether a call on `name` may go out: over a connection, with a name that is one.
    Status checkName(const QString& name) const;
    static int debugCallback(CURL*, curl_infotype type, char* data, size_t size, void* self);
    static int progressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                                curl_off_t ulNow);
    // Calls onWait: the window is served.
    void serveWindow();
    // Whether the user cancelled; the connection is then given up.
    bool heardCancel();

    QByteArray m_user, m_password; // the password wiped on quit
    qint64 m_listedSize = -1;      // of the file being downloaded without the server's size
    curl_off_t m_bytesMoved = -1;
};
