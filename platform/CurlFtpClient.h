#pragma once

#include "FtpClient.h"

#include <QByteArray>

#include <curl/curl.h>

#include <functional>
#include <vector>

// The FTP client on libcurl: one easy handle per connection, kept between the calls of one
// operation. Binary transfers, passive data connections first and active ones as fallback.
class CurlFtpClient : public FtpClient
{
public:
    struct Timeouts
    {
        int dataConnectSeconds = 10; // to open a data connection
        int replySeconds = 60;       // without a reply or data
    };

    CurlFtpClient();
    explicit CurlFtpClient(Timeouts timeouts);
    ~CurlFtpClient() override;
    CurlFtpClient(const CurlFtpClient&) = delete;
    CurlFtpClient& operator=(const CurlFtpClient&) = delete;

    Status connectAndLogin(const QString& host, const QString& user, const QString& password) override;
    Status changeDirectory(const QString& path) override;
    Status detailedListing(QStringList& lines) override;
    Status namesListing(QStringList& names) override;
    Status deleteFile(const QString& name) override;
    Status removeDirectory(const QString& name) override;
    Status makeDirectory(const QString& name) override;
    Status upload(const QString& localPath, const QString& name) override;
    Status download(const QString& name, const QString& localPath) override;
    void quit() override;

    // Every command and reply, the password masked; for diagnosis.
    std::function<void(const QString&)> trace;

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
