#pragma once

#include "CurlFtpClient.h"

#include <memory>

class TrustedServers;

// The same operations over SFTP, on libcurl's SSH support: one SSH connection per client,
// absolute paths throughout, the server's host key checked before the password is sent.
// CurlFtpClient hands every call on to it for an "sftp://" address; libcurl's types appear only
// in CurlSftpClient.cpp.
class CurlSftpClient : public FtpClient
{
public:
    CurlSftpClient(CurlFtpClient::Timeouts timeouts, std::shared_ptr<TrustedServers> trusted);
    ~CurlSftpClient() override;
    CurlSftpClient(const CurlSftpClient&) = delete;
    CurlSftpClient& operator=(const CurlSftpClient&) = delete;

    Status connectAndLogin(const QString& host, const QString& user, const QString& password) override;
    std::optional<ServerIdentity> unconfirmedIdentity() const override;
    Status trustIdentity(const ServerIdentity& identity) override;
    Status changeDirectory(const QString& path) override;
    Result<QStringList> detailedListing() override;
    Result<QStringList> namesListing() override;
    bool namesListingShowedHidden() const override { return true; } // SFTP hides nothing
    Status deleteFile(const QString& name) override;
    Status removeDirectory(const QString& name) override;
    Status makeDirectory(const QString& name) override;
    Status rename(const QString& from, const QString& to) override;
    Result<qint64> fileSize(const QString& name) override;
    Status upload(const QString& localPath, const QString& name) override;
    Status download(const QString& name, const QString& localPath, qint64 listedSize = -1) override;
    void quit() override;
    void cancel() override;

    std::function<void(const QString&)> trace;

private:
    class Session;
    std::unique_ptr<Session> m_session;
};
