#pragma once

#include <QString>

#include <optional>

// A server address as the user types it into the project: "host" or "host:port" for plain FTP,
// "ftpes://host[:port]" for FTP with TLS asked for on the normal port (AUTH TLS), and
// "ftps://host[:port]" for FTP inside TLS from the first byte (port 990), "sftp://host[:port]"
// for SFTP over SSH (port 22). "ftp://" in front and "/" behind are allowed, as they always
// were.
struct ServerAddress
{
    enum class Protocol { Ftp, FtpExplicitTls, FtpImplicitTls, Sftp };

    Protocol protocol = Protocol::Ftp;
    QString host;
    int port = 21;

    bool isEncrypted() const { return protocol != Protocol::Ftp; }
    // "host:port": the server a trusted certificate or host key belongs to.
    QString hostAndPort() const { return host + QLatin1Char(':') + QString::number(port); }

    // The address in `text`, or nothing, with the reason in German in *problem.
    static std::optional<ServerAddress> parse(const QString& text, QString* problem = nullptr);
};
