#pragma once

#include "CertificateCheck.h"
#include "CurlConnection.h"

#include <QList>

// An FTP connection: binary transfers, passive data connections first and active ones as
// fallback. On an encrypted address (FTPS) every connection is TLS from before the login on,
// and the server's certificate must pass CertificateCheck.
class CurlFtpSession final : public CurlConnection
{
public:
    using CurlConnection::CurlConnection;
    // Says goodbye to the server where it listens.
    ~CurlFtpSession() override;

    Status trustIdentity(const ServerIdentity& identity) override;
    bool namesListingShowedHidden() const override { return m_namesShowedHidden; }
    // Where FEAT announced MLST.
    Result<QStringList> factsListing() override;

private:
    // Whether a listing command takes "-a" for "with hidden entries": unknown until a listing
    // with entries shows it.
    enum class HiddenOption { Unknown, Works, Refused };

    QByteArray scheme() const override;
    void startLogin() override;
    Status installIdentityCheck() override;
    void addProtocolOptions() override;
    void debug(curl_infotype type, QByteArrayView data) override;

    // The control connection: its socket, whether the server is silent on it, its features.
    curl_socket_t connectionSocket() const override;
    void beforeTransfer() override;
    void afterTransfer() override;
    bool controlConnectionIsQuiet() const;
    void afterExchange() override;
    void learnFeatures();
    void sayGoodbye() override;

    Status protocolFailure(CURLcode code) const override;
    // The last reply (4xx or 5xx) as a failure of its kind.
    Status replyFailure() const;
    // Whether the error is the connection's, not a reply of the server's.
    static bool isTransportFailure(CURLcode code);
    static bool isDataConnectionFailure(CURLcode code);
    CURLcode withDataConnection(const std::function<CURLcode()>& exchange) override;

    // Sets up `lines` as commands of one exchange on `url`, each sent so that a refusal leaves
    // the control connection open (libcurl closes it after a quote command it sees fail); the
    // replies are judged by performCommands() instead.
    void setUpCommands(const QByteArray& url, const QList<QByteArray>& lines);
    // Runs the exchange set up by setUpCommands(): a failure of the connection, or the first
    // command the server refused, with its reply.
    Status performCommands();

    QByteArray directoryUrl(const QString& path) const;
    QByteArray currentDirectoryUrl() const;
    QByteArray fileUrl(const QString& name) const override;
    Status enter(const QString& path) override;
    Status change(Change change, const QString& name) override;
    Status renameChecked(const QString& from, const QString& to) override;
    Result<qint64> sizeOf(const QString& name) override;
    void askSizeAfterUpload(const QByteArray& path) override;
    qint64 sizeAskedAfterUpload() override;
    // The number in a reply "213 1234"; -1 for any other reply.
    static qint64 sizeInReply(const QByteArray& reply);
    void rememberIfSizeUnknown();
    bool fetchesByListing() const override { return true; }
    bool transfersByFullPath() const override { return true; }
    void namesByFullPath() override;

    Result<QStringList> listing(bool namesOnly) override;
    Status listOnce(bool namesOnly, bool withHidden, QStringList& lines, bool& sawSelfOrParent);
    bool lastReplyRefusedListing() const;
    bool lastReplyRefusedOption() const;

    CertificateCheck m_certificates{m_unconfirmed};
    // The control connection between the calls, where libcurl tells it no more.
    curl_socket_t m_idleControlSocket = CURL_SOCKET_BAD;
    bool m_active = false; // active data connections: passive ones failed on this connection
    HiddenOption m_hiddenInDetailed = HiddenOption::Unknown;
    HiddenOption m_hiddenInNames = HiddenOption::Unknown;
    bool m_namesShowedHidden = false; // the last names listing verifiably held the hidden entries
    // A greeting arrived during the last transfer: libcurl opened a new control connection.
    bool m_newControlConnection = false;
    bool m_collectingFeatures = false;
    QList<QByteArray> m_features; // the lines of the reply to FEAT
    QByteArray m_lastCommand, m_lastReply;
    QByteArray m_sizeQuestion; // SIZE sent after the present upload, if any
    // The server's reply that it does not know SIZE (500, 502): not asked again.
    QByteArray m_sizeUnknown;
    // The commands of the present exchange set up by setUpCommands(), and their replies as far
    // as they came; where one is sent, m_answering is its index.
    QList<QByteArray> m_commandsSent, m_commandReplies;
    qsizetype m_answering = -1;
};
