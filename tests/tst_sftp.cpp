// SFTP: the host key checked before the password goes out, the user's question for a key not
// met before, a changed key refused, every operation of the client, and whole runs over SFTP
// against OpenSSH's server.
#include "Harness.h"
#include "SshdTestServer.h"
#include "Trees.h"
#include "TrustedServers.h"

#include <QCryptographicHash>
#include <QtTest>

namespace {

// OpenSSH's SHA-256 fingerprint of a public key file's key.
QString fingerprintOf(const QString& publicKeyFile)
{
    const QByteArray blob = QByteArray::fromBase64(Harness::readFile(publicKeyFile).split(' ').value(1));
    return "SHA256:" + QString::fromLatin1(QCryptographicHash::hash(blob, QCryptographicHash::Sha256)
                                               .toBase64(QByteArray::OmitTrailingEquals));
}

} // namespace

class TestSftp : public QObject
{
    Q_OBJECT

private:
    SshdTestServer* m_server = nullptr;

    // A client that trusts the server's key already.
    std::unique_ptr<CurlFtpClient> trustingClient(const std::shared_ptr<TrustedServers>& trusted) const
    {
        auto ftp = std::make_unique<CurlFtpClient>(CurlFtpClient::Timeouts{2, 10}, trusted);
        if (!ftp->connectAndLogin(m_server->address(), SshdTestServer::user, m_server->password())
            && ftp->unconfirmedIdentity())
            ftp->trustIdentity(*ftp->unconfirmedIdentity());
        return ftp;
    }

private slots:
    void initTestCase()
    {
        m_server = new SshdTestServer;
        if (!m_server->isRunning())
            QSKIP(qPrintable("not tried against OpenSSH's sftp server: " + m_server->unavailableBecause()));
    }
    void cleanupTestCase() { delete m_server; }

    // The key is shown before any password is sent; "Ja" keeps it in known_hosts (0600) and
    // every later connection, of any client, goes in without a question. A wrong password is
    // refused as such.
    void hostKeyTrustedOnce()
    {
        QTemporaryDir config;
        auto trusted = std::make_shared<TrustedServers>(config.path());
        CurlFtpClient ftp(CurlFtpClient::Timeouts{2, 10}, trusted);
        const Status refused = ftp.connectAndLogin(m_server->address(), SshdTestServer::user, m_server->password());
        QVERIFY(!refused);
        QCOMPARE(refused.error, "Dem Schlüssel des Servers wird nicht vertraut");
        const std::optional<ServerIdentity> identity = ftp.unconfirmedIdentity();
        QVERIFY(identity);
        QCOMPARE(identity->kind, ServerIdentity::Kind::HostKey);
        QCOMPARE(identity->server, "127.0.0.1:" + QString::number(m_server->port()));
        QCOMPARE(identity->subject, "ssh-ed25519");
        QCOMPARE(identity->fingerprint, fingerprintOf(m_server->hostKey() + ".pub"));
        QVERIFY(!identity->changed);

        QVERIFY(ftp.trustIdentity(*identity));
        const QString knownHosts = config.path() + "/known_hosts";
        QCOMPARE(QFile::permissions(knownHosts) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        const QByteArray publicKey = Harness::readFile(m_server->hostKey() + ".pub");
        QVERIFY(Harness::readFile(knownHosts)
                    .contains("[127.0.0.1]:" + QByteArray::number(m_server->port()) + ' '
                              + publicKey.split(' ').value(0) + ' ' + publicKey.split(' ').value(1)));
        QVERIFY(ftp.connectAndLogin(m_server->address(), SshdTestServer::user, m_server->password()));
        CurlFtpClient other(CurlFtpClient::Timeouts{2, 10}, trusted);
        QVERIFY(other.connectAndLogin(m_server->address(), SshdTestServer::user, m_server->password()));

        const Status wrong = other.connectAndLogin(m_server->address(), SshdTestServer::user, "falsch");
        QVERIFY(!wrong);
        QVERIFY(!other.unconfirmedIdentity());
    }

    // Every operation, on names with umlauts and blanks; the detailed listing reads as an FTP
    // server's, folders marked "d".
    void operations()
    {
        QTemporaryDir local;
        auto ftp = trustingClient(std::make_shared<TrustedServers>(local.path()));
        QVERIFY(ftp->connectAndLogin(m_server->address(), SshdTestServer::user, m_server->password()));
        QVERIFY(ftp->changeDirectory(m_server->root()));
        QVERIFY(!ftp->changeDirectory(m_server->root() + "/fehlt"));
        QVERIFY(ftp->changeDirectory(m_server->root()));
        QVERIFY(ftp->makeDirectory("Ordner mit Lücke"));
        QVERIFY(ftp->changeDirectory(m_server->root() + "/Ordner mit Lücke"));
        Harness::writeFile(local.path() + "/quelle", binaryContent(300000, 4));
        QVERIFY(ftp->upload(local.path() + "/quelle", "Grüße an \"alle\".htm"));
        QVERIFY(ftp->upload(local.path() + "/quelle", "zweite.htm"));
        QCOMPARE(Harness::readFile(m_server->root() + "/Ordner mit Lücke/Grüße an \"alle\".htm"), binaryContent(300000, 4));
        QVERIFY(ftp->download("Grüße an \"alle\".htm", local.path() + "/zurück"));
        QCOMPARE(Harness::readFile(local.path() + "/zurück"), binaryContent(300000, 4));
        QVERIFY(!ftp->download("fehlt.htm", local.path() + "/fehlt"));
        QVERIFY(!QFile::exists(local.path() + "/fehlt") && !QFile::exists(local.path() + "/fehlt.webkiste-teil"));

        QStringList names;
        QVERIFY(ftp->namesListing(names));
        names.sort();
        QCOMPARE(names, (QStringList{"Grüße an \"alle\".htm", "zweite.htm"}));
        QVERIFY(ftp->changeDirectory(m_server->root()));
        QStringList lines;
        QVERIFY(ftp->detailedListing(lines));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(QRegularExpression(R"(^d\S{9}\s+\d+\s.*\s\d+\s+[A-Z][a-z]{2}\s+\d{1,2}\s+\d{1,2}:\d{2} Ordner mit Lücke$)")
                     .match(lines.first()).hasMatch(), qPrintable(lines.first()));

        QVERIFY(!ftp->removeDirectory("Ordner mit Lücke")); // not empty
        QVERIFY(ftp->changeDirectory(m_server->root() + "/Ordner mit Lücke"));
        QVERIFY(ftp->deleteFile("Grüße an \"alle\".htm"));
        QVERIFY(!ftp->deleteFile("Grüße an \"alle\".htm"));
        QVERIFY(ftp->deleteFile("zweite.htm"));
        QVERIFY(ftp->changeDirectory(m_server->root()));
        QVERIFY(ftp->removeDirectory("Ordner mit Lücke"));
        QVERIFY(!QFileInfo::exists(m_server->root() + "/Ordner mit Lücke"));
    }

    // A new host key is refused as changed, by every connection, until the user trusts it.
    void changedHostKeyRefused()
    {
        QTemporaryDir config;
        auto trusted = std::make_shared<TrustedServers>(config.path());
        QVERIFY(trustingClient(trusted)->connectAndLogin(m_server->address(), SshdTestServer::user, m_server->password()));
        QVERIFY(m_server->replaceHostKey());
        CurlFtpClient ftp(CurlFtpClient::Timeouts{2, 10}, trusted);
        for (int connection = 0; connection < 2; ++connection) {
            const Status refused = ftp.connectAndLogin(m_server->address(), SshdTestServer::user, m_server->password());
            QVERIFY(!refused);
            QCOMPARE(refused.error, "Der Schlüssel des Servers hat sich geändert");
            QVERIFY(ftp.unconfirmedIdentity()->changed);
            QCOMPARE(ftp.unconfirmedIdentity()->fingerprint, fingerprintOf(m_server->hostKey() + ".pub"));
        }
        QVERIFY(ftp.trustIdentity(*ftp.unconfirmedIdentity()));
        QVERIFY(ftp.connectAndLogin(m_server->address(), SshdTestServer::user, m_server->password()));
    }

    // The question through the window, then the re-sync, an update run with deletions, folder
    // removals and uploads, and a backup, over SFTP on several connections, byte for byte.
    void wholeRunsOverSftp()
    {
        const QString home = m_server->root() + "/seite";
        Harness::writeFile(home + "/alter ordner/tief/ä ö.htm", "alt");
        m_server->handOver();
        Harness h;
        MainController& c = h.start();
        h.useProject(nullptr, home + "/");
        c.state().serverAddress = m_server->address();
        c.state().userName = SshdTestServer::user;
        c.state().password = m_server->password();
        c.model().projectNames = {"Sicher"};
        c.model().projectIndex = 0;
        for (int i = 0; i < 30; ++i)
            Harness::writeFile(h.site() + QStringLiteral("/d%1/seite%2.htm").arg(i % 3).arg(i), binaryContent(500 + 1013 * i, i));

        h.view.answers = {Message::No, Message::No, Message::Cancel};
        c.trigger(Command::ResyncHomepage);
        QVERIFY2(h.view.asked.size() == 3, qPrintable(h.view.askedTexts().join("\n---\n")));
        QCOMPARE(h.view.asked[1].caption, "Schlüssel des Servers prüfen");
        QVERIFY(h.view.asked[1].text.contains(fingerprintOf(m_server->hostKey() + ".pub")));
        QVERIFY(QFile::exists(home + "/alter ordner/tief/ä ö.htm"));

        h.view.asked.clear();
        h.view.answers = {Message::No, Message::Yes};
        c.trigger(Command::ResyncHomepage);
        QVERIFY2(h.view.asked.size() == 2, qPrintable(h.view.askedTexts().join("\n---\n")));
        QCOMPARE(treeOf(home), treeOf(h.site()));

        h.view.asked.clear();
        Harness::writeFile(h.site() + "/d1/seite4.htm", "neu", QDateTime::currentSecsSinceEpoch() + 10);
        Harness::writeFile(h.site() + "/neu/datei.htm", binaryContent(70000, 5));
        QFile::remove(h.site() + "/d0/seite3.htm");
        QDir(h.site() + "/d2").removeRecursively();
        c.searchChanges();
        c.runUpdate();
        QVERIFY2(h.view.asked.isEmpty(), qPrintable(h.view.askedTexts().join('\n') + c.log().errors().join('\n')));
        QCOMPARE(treeOf(home), treeOf(h.site()));

        Harness::writeFile(home + "/Grüße und mehr.htm", "vom Server");
        m_server->handOver();
        const QString chosen = h.temp.path() + "/sich";
        QDir().mkpath(chosen);
        h.view.folders = {chosen};
        QVERIFY2(c.downloadBackup(), qPrintable(c.log().errors().join('\n')));
        QCOMPARE(treeOf(chosen + "/[Sicher]FTPBackupI" + home), treeOf(home));
    }
};

QTEST_GUILESS_MAIN(TestSftp)
#include "tst_sftp.moc"
