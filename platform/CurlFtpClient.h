#pragma once

#include "FtpClient.h"

#include <functional>
#include <memory>

class CurlConnection;
class TrustedServers;

// The client for every kind of server address, on libcurl: at each login it takes the
// connection for the address's protocol, FTP (plain, or FTPS with the server's certificate
// checked) or SFTP (with the server's host key checked), and hands every call on to it. libcurl
// and OpenSSL stay inside the platform library: their types appear only in its private folder.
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
    // Without `trusted`, only certificates the authorities vouch for are accepted, and no host
    // key at all.
    explicit CurlFtpClient(Timeouts timeouts, std::shared_ptr<TrustedServers> trusted = {});
    ~CurlFtpClient() override;
    CurlFtpClient(const CurlFtpClient&) = delete;
    CurlFtpClient& operator=(const CurlFtpClient&) = delete;

    Status connectAndLogin(const QString& host, const QString& user, const QString& password) override;
    std::optional<ServerIdentity> unconfirmedIdentity() const override;
    Status trustIdentity(const ServerIdentity& identity) override;
    Status changeDirectory(const QString& path) override;
    Status useDirectory(const QString& path) override;
    Result<QStringList> detailedListing() override;
    Result<QStringList> namesListing() override;
    bool namesListingShowedHidden() const override;
    Result<QStringList> factsListing() override;
    Status deleteFile(const QString& name) override;
    Status removeDirectory(const QString& name) override;
    Status makeDirectory(const QString& name) override;
    Status rename(const QString& from, const QString& to) override;
    Result<qint64> fileSize(const QString& name) override;
    Status upload(const QString& localPath, const QString& name) override;
    Result<qint64> uploadAndMeasure(const QString& localPath, const QString& name) override;
    Status download(const QString& name, const QString& localPath, qint64 listedSize = -1) override;
    void quit() override;
    void cancel() override;

    // Every command and reply, the password masked; for diagnosis.
    std::function<void(const QString&)> trace;

private:
    // Both made at once, so that a cancel from another thread never meets one half made. They
    // call this client's onProgress, onWait and trace.
    std::unique_ptr<CurlConnection> m_ftp, m_sftp;
    CurlConnection* m_current; // the one of the last login's protocol
};
