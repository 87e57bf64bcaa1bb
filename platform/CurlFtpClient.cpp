/*
 * Forwards each FTP-client call to one of two connections, FTP or SFTP, both of which exist for
 * the client's whole life. connectAndLogin picks one by the address's protocol and stores it in
 * m_current, which the later calls use until another login picks again. Only cancel addresses
 * both.
 */
#include "CurlFtpClient.h"

#include "ServerAddress.h"
#include "private/CurlFtpSession.h"
#include "private/CurlSftpSession.h"

CurlFtpClient::CurlFtpClient() : CurlFtpClient(Timeouts{10, 60}) {}

// The FTP connection gets a copy of `trusted` and the SFTP one the moved original, so both share
// one store. m_current starts at FTP and is therefore never null, even before a login.
CurlFtpClient::CurlFtpClient(Timeouts timeouts, std::shared_ptr<TrustedServers> trusted)
    : m_ftp(std::make_unique<CurlFtpSession>(*this, timeouts, trusted)),
      m_sftp(std::make_unique<CurlSftpSession>(*this, timeouts, std::move(trusted))),
      m_current(m_ftp.get())
{
}

// The connections' destructors quit, which sends QUIT and closes the connection: nobody is
// waited on for the goodbye any more.
CurlFtpClient::~CurlFtpClient()
{
    onWait = nullptr;
    onProgress = nullptr;
}

// A host that cannot be parsed goes to the FTP connection, whose status then answers for it.
Status CurlFtpClient::connectAndLogin(const QString& host, const QString& user, const QString& password)
{
    const std::optional<ServerAddress> address = ServerAddress::parse(host);
    const bool overSftp = address && address->protocol == ServerAddress::Protocol::Sftp;
    CurlConnection* chosen = overSftp ? m_sftp.get() : m_ftp.get();
    // Changing protocol ends the session left behind; with the same protocol, the connection
    // itself deals with its earlier session.
    if (chosen != m_current)
        m_current->quit();
    m_current = chosen;
    return m_current->connectAndLogin(host, user, password);
}

// Asks the connection of the last login, so after a refused server it has to be read before a
// login with another protocol moves m_current.
std::optional<ServerIdentity> CurlFtpClient::unconfirmedIdentity() const
{
    return m_current->unconfirmedIdentity();
}

Status CurlFtpClient::trustIdentity(const ServerIdentity& identity)
{
    return m_current->trustIdentity(identity);
}

Status CurlFtpClient::changeDirectory(const QString& path)
{
    return m_current->changeDirectory(path);
}

Status CurlFtpClient::useDirectory(const QString& path)
{
    return m_current->useDirectory(path);
}

Result<QStringList> CurlFtpClient::detailedListing()
{
    return m_current->detailedListing();
}

Result<QStringList> CurlFtpClient::namesListing()
{
    return m_current->namesListing();
}

Result<QStringList> CurlFtpClient::factsListing()
{
    return m_current->factsListing();
}

bool CurlFtpClient::namesListingShowedHidden() const
{
    return m_current->namesListingShowedHidden();
}

Status CurlFtpClient::deleteFile(const QString& name)
{
    return m_current->deleteFile(name);
}

Status CurlFtpClient::removeDirectory(const QString& name)
{
    return m_current->removeDirectory(name);
}

Status CurlFtpClient::makeDirectory(const QString& name)
{
    return m_current->makeDirectory(name);
}

Status CurlFtpClient::rename(const QString& from, const QString& to)
{
    return m_current->rename(from, to);
}

Result<qint64> CurlFtpClient::fileSize(const QString& name)
{
    return m_current->fileSize(name);
}

Status CurlFtpClient::upload(const QString& localPath, const QString& name)
{
    return m_current->upload(localPath, name);
}

Result<qint64> CurlFtpClient::uploadAndMeasure(const QString& localPath, const QString& name)
{
    return m_current->uploadAndMeasure(localPath, name);
}

Status CurlFtpClient::download(const QString& name, const QString& localPath, qint64 listedSize)
{
    return m_current->download(name, localPath, listedSize);
}

void CurlFtpClient::quit()
{
    m_current->quit();
}

// From any thread; whichever connection runs, it stops.
void CurlFtpClient::cancel()
{
    // m_current is a plain pointer that a login on another thread may be changing, so it is not
    // read here.
    m_ftp->cancel();
    m_sftp->cancel();
}
