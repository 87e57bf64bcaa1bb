#pragma once

#include "FtpClient.h"

#include <atomic>
#include <functional>
#include <memory>

class CurlSftpClient;
class TrustedServers;

// The FTP client on libcurl: one easy handle per connection, kept between the calls of one
// operation and driven through a multi handle with a short poll, so that no reply waits on a
// timer and onWait runs while the server works. Binary transfers, passive data connections
// first and active ones as fallback. On an encrypted address (FTPS) every connection is TLS
// from before the login on, and the server's certificate must be one the system's authorities
// vouch for under the server's name, or the one the user trusted for that server. An "sftp://"
// address is handed on to CurlSftpClient, so that one client serves every kind of address.
// libcurl and OpenSSL stay inside the platform library: their types appear only in the .cpp
// files.
class CurlFtpClient : public FtpClient
{
public:
    struct Timeouts
    {
        int dataConnectSeconds = 10; // to open a data connection
        int replySeconds = 60;       // without a reply or data
        int goodbyeSeconds = 3;      // for the reply to QUIT: all work is confirmed by then
        // A listing slower than this for replySeconds is given up: no server on a working
        // line drips its listings.
        int listingFloorBytesPerSecond = 512;
    };
    // The largest listing of one folder taken in; 100,000 entries need about 7 MB.
    static constexpr qint64 listingLimitBytes = 64 * 1024 * 1024;

    CurlFtpClient();
    // Without `trusted`, only certificates the authorities vouch for are accepted.
    explicit CurlFtpClient(Timeouts timeouts, std::shared_ptr<TrustedServers> trusted = {});
    ~CurlFtpClient() override;
    CurlFtpClient(const CurlFtpClient&) = delete;
    CurlFtpClient& operator=(const CurlFtpClient&) = delete;

    Status connectAndLogin(const QString& host, const QString& user, const QString& password) override;
    std::optional<ServerIdentity> unconfirmedIdentity() const override;
    Status trustIdentity(const ServerIdentity& identity) override;
    Status changeDirectory(const QString& path) override;
    Result<QStringList> detailedListing() override;
    Result<QStringList> namesListing() override;
    bool namesListingShowedHidden() const override;
    Status deleteFile(const QString& name) override;
    Status removeDirectory(const QString& name) override;
    Status makeDirectory(const QString& name) override;
    Status rename(const QString& from, const QString& to) override;
    Result<qint64> fileSize(const QString& name) override;
    Status upload(const QString& localPath, const QString& name) override;
    Status download(const QString& name, const QString& localPath, qint64 listedSize = -1) override;
    void quit() override;
    void cancel() override;

    // Every command and reply, the password masked; for diagnosis.
    std::function<void(const QString&)> trace;

private:
    class Session; // the connection on libcurl, defined in the .cpp
    // The SFTP client, its callbacks set to this client's.
    CurlSftpClient& sftp();

    std::unique_ptr<Session> m_session;
    Timeouts m_timeouts;
    std::shared_ptr<TrustedServers> m_trusted;
    std::unique_ptr<CurlSftpClient> m_sftp;
    std::atomic<bool> m_overSftp{false};    // the last login was to an "sftp://" address
};
