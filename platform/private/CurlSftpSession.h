#pragma once

#include "CurlConnection.h"

// An SFTP connection, on libcurl's SSH support: absolute paths throughout, the server's host key
// checked before the password is sent. It says no goodbye: everything sent was confirmed
// before, and libcurl's goodbye would wait on a silent server without end.
class CurlSftpSession final : public CurlConnection
{
public:
    using CurlConnection::CurlConnection;

    Status trustIdentity(const ServerIdentity& identity) override;
    bool namesListingShowedHidden() const override { return true; } // SFTP hides nothing

private:
    QByteArray scheme() const override { return "sftp://"; }
    Status installIdentityCheck() override;
    void addProtocolOptions() override;
    static int checkHostKey(void* self, int type, const char* key, size_t length);
    void debug(curl_infotype type, QByteArrayView text) override;
    CURLcode betweenPolls() override;
    Status protocolFailure(CURLcode code) const override;
    QByteArray urlOf(const QString& path) const;
    QByteArray fileUrl(const QString& name) const override { return urlOf(pathOf(name)); }
    Status enter(const QString& path) override;
    Result<QStringList> listing(bool namesOnly) override;
    Status change(Change change, const QString& name) override;
    Status renameChecked(const QString& from, const QString& to) override;
    Result<qint64> sizeOf(const QString& name) override;
};
