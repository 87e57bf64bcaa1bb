// FTP over TLS: explicit and implicit, the server's certificate checked before the login, the
// user's question for a certificate no authority vouches for, a changed one refused, and whole
// runs over TLS.
#include "CommandProcess.h"
#include "Harness.h"
#include "ServerAddress.h"
#include "Trees.h"
#include "TrustedServers.h"
#include "VsftpdTestServer.h"

#include <QCryptographicHash>
#include <QtTest>

namespace {

// Makes a certificate with its key (one PEM file) by the test server's script: self-signed
// unless signed by the authority in `signedBy`.
void makeCertificate(const QString& path, const QStringList& options = {})
{
    QProcess maker;
    // The script's output goes straight to the test's own output, so a Python error shows up
    // beside the failing test instead of being lost with the process.
    maker.setProcessChannelMode(QProcess::ForwardedChannels);
    maker.start(QStringLiteral("/usr/bin/python3"),
                QStringList{QStringLiteral(WEBKISTE_FTPSERVER_SCRIPT), QStringLiteral("--make-cert"), path} + options);
    // Gives false if the script does not end within 30 seconds and also if it could not be
    // started. The exit code is meaningful only after this wait, so the order of the two checks
    // matters.
    QVERIFY(maker.waitForFinished(30000));
    QCOMPARE(maker.exitCode(), 0);
}

// The SHA-256 fingerprint of the certificate in a PEM file, as the program shows it.
QString fingerprintOf(const QString& pem)
{
    const QByteArray text = Harness::readFile(pem);
    const qsizetype begin = text.indexOf("-----BEGIN CERTIFICATE-----");
    const qsizetype end = text.indexOf("-----END CERTIFICATE-----");
    // The BEGIN marker is 27 characters long, so with begin = 0 and end = 1000 this takes 973
    // characters from position 27. simplified() turns the line breaks into single blanks and
    // replace() drops them, which leaves the bare Base64 text. The markers cut out the certificate
    // alone, as the same file also holds the private key.
    const QByteArray der = QByteArray::fromBase64(text.mid(begin + 27, end - begin - 27).simplified().replace(' ', ""));
    // The hash is taken over the decoded bytes, not over the PEM text, since a certificate's
    // fingerprint is defined that way. Its 32 bytes become 32 pairs of hex digits with colons
    // between them, 95 characters in capitals: the bytes 0a ff would read "0A:FF". The comparisons
    // in the tests are exact, so the colons and the capitals count.
    return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex(':').toUpper());
}

// A pyftpdlib server with TLS and the certificate in `pem`, read anew for every connection.
QStringList tls(const QString& mode, const QString& pem, const QStringList& more = {})
{
    // What is in `more` follows at the end of the server's command line. So tls("explicit", p,
    // {"--log-commands", c}) gives --tls explicit --cert p --log-commands c.
    return QStringList{QStringLiteral("--tls"), mode, QStringLiteral("--cert"), pem} + more;
}

QString encrypted(const QString& mode, const FtpTestServer& server)
{
    return (mode == QLatin1String("implicit") ? QStringLiteral("ftps://") : QStringLiteral("ftpes://")) + server.address();
}

} // namespace

// Runs the real client, the main window's logic and the command against local servers. The tests
// share just the scratch folder and the certificate made in initTestCase(); each trust store lies
// in a folder that its test makes for itself, so what one test trusts does not reach another. The
// usual course is a refused login, a look at unconfirmedIdentity(), trustIdentity() and a second
// login that has to succeed.
class TestFtps : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests and removed with the object. Files that a test makes here for each of
    // its data rows carry the mode in their name, so that the explicit and the implicit row do not
    // meet in one file.
    QTemporaryDir m_scratch;
    // Made once and compared by fingerprint in several tests, so it must stay as it is. A test
    // that exchanges its server's certificate works on a copy.
    QString m_cert;   // self-signed, for 127.0.0.1
    // Only puts a path together and creates nothing. It also serves for files that are no
    // certificates, such as the command logs.
    QString pem(const QString& name) const { return m_scratch.path() + QLatin1Char('/') + name; }

private slots:
    void initTestCase()
    {
        // QtTest calls this once before the first test. The path is kept in the member because the
        // servers and the fingerprint comparisons of the later tests read the file from there.
        m_cert = pem(QStringLiteral("server.pem"));
        makeCertificate(m_cert);
    }

    void addressForms_data()
    {
        QTest::addColumn<QString>("text");
        // The protocol as a number, with -1 for a text that must be refused. In those rows the
        // server column is not looked at.
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("server");
        using P = ServerAddress::Protocol;
        // Without a scheme the address means plain FTP and port 21. Blanks around the text and a
        // slash after the host are dropped, as the next two rows show.
        QTest::newRow("host") << "ftp.example.com" << int(P::Ftp) << "ftp.example.com:21";
        QTest::newRow("host:port") << " ftp.example.com:2121 " << int(P::Ftp) << "ftp.example.com:2121";
        QTest::newRow("ftp://") << "ftp://ftp.example.com/" << int(P::Ftp) << "ftp.example.com:21";
        QTest::newRow("explicit") << "ftpes://ftp.example.com" << int(P::FtpExplicitTls) << "ftp.example.com:21";
        QTest::newRow("explicit, port") << "FTPES://127.0.0.1:2121" << int(P::FtpExplicitTls) << "127.0.0.1:2121";
        QTest::newRow("implicit") << "ftps://ftp.example.com" << int(P::FtpImplicitTls) << "ftp.example.com:990";
        QTest::newRow("implicit, port") << "ftps://ftp.example.com:21/" << int(P::FtpImplicitTls) << "ftp.example.com:21";
        QTest::newRow("sftp") << "sftp://ftp.example.com" << int(P::Sftp) << "ftp.example.com:22";
        // An unknown scheme is refused rather than read as a host name or taken for plain FTP.
        // Text of nothing but blanks is refused too, and so is an IPv6 address without brackets,
        // whose colons cannot be told from the one before a port.
        QTest::newRow("unknown scheme") << "http://ftp.example.com" << -1 << "";
        QTest::newRow("empty") << "  " << -1 << "";
        QTest::newRow("IPv6 without brackets") << "::1" << -1 << "";
    }
    void addressForms()
    {
        QFETCH(QString, text);
        QFETCH(int, protocol);
        QFETCH(QString, server);
        QString problem;
        const std::optional<ServerAddress> address = ServerAddress::parse(text, &problem);
        QCOMPARE(address.has_value(), protocol >= 0);
        // A refused text must come with a reason for the user. The return is needed, since the
        // lines below read the address and there is none here.
        if (!address) {
            QVERIFY(!problem.isEmpty());
            return;
        }
        QCOMPARE(int(address->protocol), protocol);
        QCOMPARE(address->hostAndPort(), server);
    }

    // A self-signed certificate stops the login before USER is sent; trusted, it lets every later
    // connection in without a question, and files go both ways unchanged.
    void selfSignedTrustedOnce_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("explicit") << "explicit";
        QTest::newRow("implicit") << "implicit";
    }
    void selfSignedTrustedOnce()
    {
        QFETCH(QString, mode);
        // The scratch folder outlives a data row, so the log's name contains the mode. With one
        // name for both, the second row would find the first row's USER in it and fail the check
        // that no login was sent.
        const QString commands = pem(mode + QStringLiteral(".commands"));
        FtpTestServer server(tls(mode, m_cert, {QStringLiteral("--log-commands"), commands}));
        QVERIFY(server.isRunning());
        // The same call builds the expected bytes again after the download. This works because the
        // content depends on nothing but the two arguments.
        Harness::writeFile(server.root() + "/da.bin", binaryContent(200000, 7));
        QTemporaryDir config;
        const QString store = config.path() + "/zertifikate.txt";
        // Both clients below get this one store, which is how a certificate trusted through the
        // first one counts for the second.
        auto trusted = std::make_shared<TrustedServers>(config.path());
        CurlFtpClient ftp(CurlFtpClient::Timeouts{2, 5}, trusted);

        const Status refused = ftp.connectAndLogin(encrypted(mode, server), "webkiste", "geheim");
        QVERIFY(!refused);
        QCOMPARE(refused.error, "Dem Zertifikat des Servers wird nicht vertraut");
        // Taken as a value of its own, so it can be checked and handed to trustIdentity() whatever
        // the client holds later. After the successful login below, the client's own answer is
        // empty.
        const std::optional<ServerIdentity> identity = ftp.unconfirmedIdentity();
        QVERIFY(identity);
        QCOMPARE(identity->server, "127.0.0.1:" + QString::number(server.port()));
        // The expected value is worked out here from the certificate file, independently of the
        // client, so a client that showed some other certificate's fingerprint would be caught.
        QCOMPARE(identity->fingerprint, fingerprintOf(m_cert));
        QCOMPARE(identity->subject, "CN=127.0.0.1");
        QCOMPARE(identity->issuer, "CN=127.0.0.1");
        // The test certificate is valid from an hour ago for thirty days.
        const QDateTime now = QDateTime::currentDateTime();
        // Compared by the day, with the hour taken into account: in a run at 00:30 on 2 March the
        // certificate starts on 01.03. and ends thirty days after the run, on 01.04.
        QCOMPARE(identity->validFrom, now.addSecs(-3600).date().toString("dd.MM.yyyy"));
        QCOMPARE(identity->validUntil, now.addDays(30).date().toString("dd.MM.yyyy"));
        QVERIFY(identity->problem.contains("selbst ausgestellt"));
        // Nothing was trusted for this server before, so its certificate is unknown but not
        // changed. The two cases have different error texts.
        QVERIFY(!identity->changed);
        // A log that does not exist counts as well, because with implicit TLS the client can give
        // up before it has sent any FTP command.
        QVERIFY(!QFile::exists(commands) || !Harness::readFile(commands).contains("USER"));

        QVERIFY(ftp.trustIdentity(*identity));
        // The file with the trusted certificates must be readable and writable for its owner and
        // closed to group and others. Qt also reports what the current user may do in bits of
        // their own; the mask leaves those out, so that they do not spoil the comparison.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFile::permissions(store) & (others | QFile::ReadOwner | QFile::WriteOwner),
                 QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(ftp.connectAndLogin(encrypted(mode, server), "webkiste", "geheim"));
        QVERIFY(!ftp.unconfirmedIdentity());
        QVERIFY(ftp.changeDirectory("/"));
        QVERIFY(ftp.upload(m_cert, "hoch.pem"));
        QVERIFY(ftp.download("da.bin", config.path() + "/da.bin"));
        QStringList names;
        QVERIFY(Harness::take(ftp.namesListing(), names));
        // FTP promises no order for a listing, so the names are sorted before they are compared.
        names.sort();
        QCOMPARE(names, (QStringList{"da.bin", "hoch.pem"}));
        ftp.quit();
        QCOMPARE(Harness::readFile(server.root() + "/hoch.pem"), Harness::readFile(m_cert));
        QCOMPARE(Harness::readFile(config.path() + "/da.bin"), binaryContent(200000, 7));

        // Another connection, as the update run's further ones, needs no question.
        CurlFtpClient other(CurlFtpClient::Timeouts{2, 5}, trusted);
        // A new client that never saw the question gets in by the shared store alone.
        QVERIFY(other.connectAndLogin(encrypted(mode, server), "webkiste", "geheim"));

        // The login went only over TLS, and every data connection was protected.
        const QStringList sent = QString::fromUtf8(Harness::readFile(commands)).split('\n', Qt::SkipEmptyParts);
        // indexOf() with a regular expression wants the whole entry to match, hence the ".*" for
        // the user name. filter() further down is content with a part, hence the "^" before CCC.
        const qsizetype firstUser = sent.indexOf(QRegularExpression("USER .*"));
        QVERIFY2(firstUser >= 0, qPrintable(sent.join(" / ")));
        // Only explicit TLS has an AUTH command to look for: it must be the first thing sent and
        // come before USER. An implicit connection speaks TLS from its first byte.
        if (mode == "explicit")
            QVERIFY(sent.indexOf("AUTH TLS") < firstUser && sent.first().startsWith("AUTH"));
        // PROT P asks for encrypted data connections. PROT C would ask for plain ones, and CCC
        // would take the control connection back to plain text after the login, so neither may
        // occur in the log.
        QVERIFY(sent.contains("PROT P"));
        QVERIFY(!sent.contains("PROT C") && sent.filter(QRegularExpression("^CCC")).isEmpty());
    }

    // Which certificates pass without a question: only one an authority vouches for under the
    // server's name, still valid.
    void certificateJudged_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("problem"); // empty: taken without a question
        const QString otherName = "Es ist für einen anderen Namen ausgestellt als ";
        // CA and OTHER are replaced in the test by the paths of two authorities, since the folder
        // that holds them does not exist yet when the rows are built. A row without --name gets a
        // certificate for 127.0.0.1.
        QTest::newRow("vouched for") << "127.0.0.1" << QStringList{"--signed-by", "CA"} << QString();
        QTest::newRow("vouched for, by name") << "localhost" << QStringList{"--signed-by", "CA", "--name", "localhost"}
                                              << QString();
        QTest::newRow("another name") << "127.0.0.1" << QStringList{"--signed-by", "CA", "--name", "ftp.example.com"}
                                      << otherName + "127.0.0.1.";
        QTest::newRow("another name, by name") << "localhost"
                                               << QStringList{"--signed-by", "CA", "--name", "ftp.example.com"}
                                               << otherName + "localhost.";
        QTest::newRow("expired") << "127.0.0.1" << QStringList{"--signed-by", "CA", "--expired"} << "abgelaufen";
        QTest::newRow("unknown authority") << "127.0.0.1" << QStringList{"--signed-by", "OTHER"}
                                           << "die das System nicht kennt";
        QTest::newRow("self-signed") << "127.0.0.1" << QStringList{} << "selbst ausgestellt";
        // Two problems at once are both named, the missing authority first and the wrong name
        // after it. Were only the first reported, the user could trust the certificate without
        // learning of the second.
        QTest::newRow("self-signed, another name") << "localhost" << QStringList{}
                                                   << "selbst ausgestellt: keine bekannte Stelle bürgt dafür. " + otherName
                                                          + "localhost.";
        QTest::newRow("self-signed, address only in its common name") << "127.0.0.1" << QStringList{"--name-only-in-cn"}
                                                   << "selbst ausgestellt: keine bekannte Stelle bürgt dafür. Es nennt "
                                                      "127.0.0.1 nur in seinem Namen (CN), nicht unter den Namen und "
                                                      "Adressen, für die es gilt.";
    }
    void certificateJudged()
    {
        QFETCH(QString, host);
        QFETCH(QStringList, options);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString authority = dir.path() + "/ca.pem", other = dir.path() + "/other.pem";
        makeCertificate(authority, {"--ca", "--name", "Test-CA"});
        makeCertificate(other, {"--ca", "--name", "Fremde CA"});
        // The anchors make sure that whole entries alone are replaced. The second replacement
        // therefore cannot change the path that the first one has just put in, whatever letters
        // the temporary folder's name contains.
        options.replaceInStrings(QRegularExpression("^CA$"), authority).replaceInStrings(QRegularExpression("^OTHER$"), other);
        const QString cert = dir.path() + "/server.pem";
        makeCertificate(cert, options);
        FtpTestServer server(tls("explicit", cert));
        const QString store = dir.path() + "/zertifikate.txt";
        // The second argument names the authority this store accepts, so the certificate in
        // other.pem remains unknown. The folder is new for every row, which means nothing is
        // trusted from an earlier one.
        CurlFtpClient ftp(CurlFtpClient::Timeouts{2, 5}, std::make_shared<TrustedServers>(dir.path(), authority));
        const Status connected = ftp.connectAndLogin(QStringLiteral("ftpes://%1:%2").arg(host).arg(server.port()),
                                                     "webkiste", "geheim");
        if (problem.isEmpty()) {
            QVERIFY2(connected, qPrintable(connected.error));
            QVERIFY(!ftp.unconfirmedIdentity());
        } else {
            QVERIFY(!connected);
            QVERIFY(ftp.unconfirmedIdentity());
            QVERIFY2(ftp.unconfirmedIdentity()->problem.contains(problem), qPrintable(ftp.unconfirmedIdentity()->problem));
        }
        // Holds for both outcomes: a certificate that an authority vouches for is not recorded,
        // and a refused one is not recorded without trustIdentity().
        QVERIFY(!QFile::exists(store));
    }

    // Each server keeps its own trusted certificate: one trusted for the first is no reason to
    // take the second's, and trusting the second keeps the first.
    void serversTrustedApart()
    {
        QTemporaryDir dir;
        const QString first = dir.path() + "/first.pem", second = dir.path() + "/second.pem";
        makeCertificate(first);
        makeCertificate(second);
        FtpTestServer one(tls("explicit", first)), two(tls("explicit", second));
        auto trusted = std::make_shared<TrustedServers>(dir.path());
        CurlFtpClient ftp(CurlFtpClient::Timeouts{2, 5}, trusted);
        QVERIFY(!ftp.connectAndLogin("ftpes://" + one.address(), "webkiste", "geheim"));
        QVERIFY(ftp.trustIdentity(*ftp.unconfirmedIdentity()));
        QVERIFY(ftp.connectAndLogin("ftpes://" + one.address(), "webkiste", "geheim"));

        QVERIFY(!ftp.connectAndLogin("ftpes://" + two.address(), "webkiste", "geheim"));
        QCOMPARE(ftp.unconfirmedIdentity()->fingerprint, fingerprintOf(second));
        // If the store went by the host alone, the second server's certificate would look like a
        // changed one of the first.
        QVERIFY(!ftp.unconfirmedIdentity()->changed);
        QVERIFY(ftp.trustIdentity(*ftp.unconfirmedIdentity()));
        QVERIFY(ftp.connectAndLogin("ftpes://" + two.address(), "webkiste", "geheim"));
        QVERIFY(ftp.connectAndLogin("ftpes://" + one.address(), "webkiste", "geheim"));
    }

    // A certificate other than the trusted one is refused as changed, by every connection, until
    // the user trusts the new one.
    void changedCertificateRefused()
    {
        QTemporaryDir dir;
        const QString cert = dir.path() + "/server.pem";
        // A copy, because the file is overwritten further down and other tests still compare with
        // the shared certificate.
        QFile::copy(m_cert, cert);
        FtpTestServer server(tls("explicit", cert));
        auto trusted = std::make_shared<TrustedServers>(dir.path());
        CurlFtpClient ftp(CurlFtpClient::Timeouts{2, 5}, trusted);
        const QString address = "ftpes://" + server.address();
        QVERIFY(!ftp.connectAndLogin(address, "webkiste", "geheim"));
        QVERIFY(ftp.trustIdentity(*ftp.unconfirmedIdentity()));
        QVERIFY(ftp.connectAndLogin(address, "webkiste", "geheim"));
        ftp.quit();

        // Writes a new certificate to the same path. The running server reads the file for every
        // connection, so it presents the new one from here on without a restart.
        makeCertificate(cert);
        // Twice with a fresh client: if the first refusal recorded the new certificate on its own,
        // the second round would no longer be refused as changed.
        for (int connection = 0; connection < 2; ++connection) {
            CurlFtpClient again(CurlFtpClient::Timeouts{2, 5}, trusted);
            const Status refused = again.connectAndLogin(address, "webkiste", "geheim");
            QVERIFY(!refused);
            QCOMPARE(refused.error, "Das Zertifikat des Servers hat sich geändert");
            QVERIFY(again.unconfirmedIdentity()->changed);
            QCOMPARE(again.unconfirmedIdentity()->fingerprint, fingerprintOf(cert));
        }
        // The client that was let in with the old certificate must check again too. Trusting the
        // new one then takes the old one's place for this server.
        QVERIFY(!ftp.connectAndLogin(address, "webkiste", "geheim"));
        QVERIFY(ftp.trustIdentity(*ftp.unconfirmedIdentity()));
        QVERIFY(ftp.connectAndLogin(address, "webkiste", "geheim"));
    }

    // No fallback to plain FTP: a server without TLS gets no login, and the reason is clear.
    void noTlsNoLogin_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("reason");
        // Only the beginning of each message is fixed here; what follows it depends on the
        // server's answer or the TLS library. This is why the test compares with startsWith().
        QTest::newRow("explicit: AUTH TLS refused") << "ftpes://" << "Der Server lehnt die Verschlüsselung ab (";
        QTest::newRow("implicit: no TLS spoken") << "ftps://" << "Verschlüsselte Verbindung gescheitert: ";
    }
    void noTlsNoLogin()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        FtpTestServer server({"--log-commands", dir.path() + "/commands"});
        CurlFtpClient ftp(CurlFtpClient::Timeouts{2, 5});
        const Status refused = ftp.connectAndLogin(scheme + server.address(), "webkiste", "geheim");
        QVERIFY(!refused);
        QVERIFY2(refused.error.startsWith(reason), qPrintable(refused.error));
        // There was no certificate to judge, so there must be nothing for the user to confirm.
        QVERIFY(!ftp.unconfirmedIdentity());
        const QString log = dir.path() + "/commands";
        QVERIFY(!QFile::exists(log) || !Harness::readFile(log).contains("USER"));

        // The window says why, beside its usual text.
        Harness h;
        MainController& c = h.start();
        h.useProject(&server);
        // Set after useProject(), so that the address with the TLS scheme is the one in force when
        // the run starts.
        c.state().serverAddress = scheme + server.address();
        h.view.answers = {Message::Cancel};
        h.foundUploads({"etwas"});
        c.runUpdate();
        QCOMPARE(h.view.asked.size(), 1);
        QCOMPARE(h.view.asked[0].caption, "Verbindung zum Server konnte nicht hergestellt werden!");
        QVERIFY(h.view.asked[0].text.startsWith(reason));
        // The reason comes first and the usual text last. Both ends are checked separately because
        // the middle varies.
        QVERIFY(h.view.asked[0].text.endsWith(
            "\n\nEntweder besteht keine Internetverbindung oder die Zugangsdaten sind fehlerhaft, jetzt prüfen?"));
        QVERIFY(c.log().errors().join('\n').contains(reason));
        QVERIFY(!QFile::exists(log) || !Harness::readFile(log).contains("USER"));
    }

    // The user's answer to the question: "Nein" ends it like a failed login and trusts nothing;
    // "Ja" trusts the certificate, and the re-sync, an update run and a backup go over TLS with
    // their several connections, byte for byte.
    void wholeRunsOverTls()
    {
        FtpTestServer server(tls("explicit", m_cert));
        QDir().mkpath(server.root() + "/name");
        Harness::writeFile(server.root() + "/name/alt/weg.htm", "weg");
        Harness h;
        MainController& c = h.start();
        h.useProject(&server, "/name/");
        c.state().serverAddress = "ftpes://" + server.address();
        // The name returns in the backup's folder, "[Sicher]FTPBackupI", which is compared at the
        // end.
        c.model().projectNames = {"Sicher"};
        c.model().projectIndex = 0;
        for (int i = 0; i < 40; ++i)
            Harness::writeFile(h.site() + QStringLiteral("/seite%1.htm").arg(i), binaryContent(1000 + 997 * i, i));
        Harness::writeFile(h.site() + "/img/bild_1.png", binaryContent(300000, 99));

        // In the order of the questions: no backup, no trust for the certificate, and no look at
        // the settings after the failed connection.
        h.view.answers = {Message::No, Message::No, Message::Cancel};
        c.trigger(Command::ResyncHomepage);
        QVERIFY2(h.view.asked.size() == 3, qPrintable(h.view.askedTexts().join("\n---\n")));
        const Message::Box question = h.view.asked[1];
        QCOMPARE(question.caption, "Zertifikat des Servers prüfen");
        QCOMPARE(question.icon, Message::Icon::Question);
        QCOMPARE(question.defaultButton, Message::No);
        QVERIFY(question.text.startsWith("Der Server 127.0.0.1:" + QString::number(server.port())
                                         + " weist sich mit einem Zertifikat aus, dem das System nicht vertraut."));
        QVERIFY(question.text.contains("Ausgestellt für: CN=127.0.0.1\n"));
        QVERIFY(question.text.contains("SHA-256-Fingerabdruck:\n" + fingerprintOf(m_cert) + "\n"));
        QCOMPARE(h.view.asked[2].caption, "Verbindung zum Server konnte nicht hergestellt werden!");
        QVERIFY(h.view.asked[2].text.startsWith("Dem Zertifikat des Servers wird nicht vertraut.\n\n"));
        // After "Nein" the server is as it was: the foreign file is still there, no page has
        // arrived and no trust file has been written.
        QVERIFY(QFile::exists(server.root() + "/name/alt/weg.htm"));
        QVERIFY(!QFile::exists(server.root() + "/name/seite0.htm"));
        QVERIFY(!QFile::exists(h.temp.path() + "/config/zertifikate.txt"));

        h.view.asked.clear();
        // No backup, the certificate trusted, and what the site never held deleted.
        h.view.answers = {Message::No, Message::Yes, Message::Yes};
        c.trigger(Command::ResyncHomepage);
        QCOMPARE(h.view.asked.size(), 3);
        QCOMPARE(h.view.asked[1].caption, "Zertifikat des Servers prüfen");
        QCOMPARE(h.view.asked[2].caption, "Fremde Daten auf dem Server");
        QCOMPARE(treeOf(server.root() + "/name"), treeOf(h.site()));
        QCOMPARE(h.memo().last(), "Übertragung Abgeschlossen");
        QVERIFY(c.log().protocol().join('\n').contains("identity trusted by the user ---> " + fingerprintOf(m_cert)));

        // An update run: changed, new and removed files and a removed folder.
        h.view.asked.clear();
        // The time lies ten seconds ahead, so the page counts as newer than the upload that was
        // just recorded, even when the test runs within the same second. Its size changes as well,
        // from 3991 bytes to 3.
        Harness::writeFile(h.site() + "/seite3.htm", "neu", QDateTime::currentSecsSinceEpoch() + 10);
        Harness::writeFile(h.site() + "/neu/datei.htm", binaryContent(70000, 5));
        QFile::remove(h.site() + "/seite7.htm");
        QDir(h.site() + "/img").removeRecursively();
        c.searchChanges();
        c.runUpdate();
        QVERIFY2(h.view.asked.isEmpty(), qPrintable(h.view.askedTexts().join('\n')));
        QCOMPARE(treeOf(server.root() + "/name"), treeOf(h.site()));

        const QString chosen = h.temp.path() + "/sich";
        QDir().mkpath(chosen);
        h.view.folders = {chosen};
        QVERIFY2(c.downloadBackup(), qPrintable(c.log().errors().join('\n')));
        QVERIFY(h.view.asked.isEmpty());
        QCOMPARE(treeOf(chosen + "/[Sicher]FTPBackupI/name"), treeOf(server.root() + "/name"));
    }

    // The command asks nothing: an unknown certificate ends it with exit 6 and its fingerprint;
    // a wrong --trust changes nothing; the right one publishes and is kept, so that the next run
    // and the window trust it too; another certificate later is refused again.
    void commandTrustsByFingerprint_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("explicit") << "explicit";
        QTest::newRow("implicit") << "implicit";
    }
    void commandTrustsByFingerprint()
    {
        QFETCH(QString, mode);
        const QString served = pem(mode + ".served.pem");
        // QFile::copy() does not overwrite, so the mode in the name is needed for the second row
        // to get its copy. A copy is used because the certificate is exchanged at the end of the
        // test.
        QVERIFY(QFile::copy(m_cert, served));
        FtpTestServer server(tls(mode, served));
        QVERIFY(server.isRunning());
        Harness h;
        h.startInStep(server, 1600000000);
        CommandProcess command{h.temp.path() + "/konfig"};
        QVERIFY(command.writeProjects({{"Sicher", encrypted(mode, server), "/name/", h.site(), FtpTestServer::user,
                                        FtpTestServer::password}}));
        Harness::writeFile(h.site() + "/index.htm", "neu");
        const QString fingerprint = fingerprintOf(m_cert);
        const QStringList publish{"--project", "Sicher", "--publish"};

        CommandProcess::Ran ran = command.run(publish);
        QVERIFY2(ran.exit == 6, describe(ran));
        QVERIFY2(ran.err.contains("SHA-256-Fingerabdruck: " + fingerprint), describe(ran));
        QVERIFY2(ran.err.contains("--trust SHA256:" + fingerprint), describe(ran));
        QVERIFY2(ran.err.contains("selbst ausgestellt"), describe(ran));

        // Another fingerprint: the first byte changed (a test certificate's may be 00 itself).
        const QString another = QString(fingerprint).replace(0, 2, fingerprint.startsWith("00") ? "11" : "00");
        ran = command.run(publish + QStringList{"--trust", "SHA256:" + another});
        QVERIFY2(ran.exit == 6, describe(ran));
        QVERIFY(!QFile::exists(command.config + "/zertifikate.txt")
                || !Harness::readFile(command.config + "/zertifikate.txt").contains(fingerprint.toLatin1()));
        // The site's page already says "neu" while the server still has the page it started with,
        // so the refused runs have sent nothing.
        QCOMPARE(Harness::readFile(server.root() + "/name/index.htm"), Harness::readFile(WEBKISTE_TEST_DATA "/in-step-site/index.htm"));

        ran = command.run(publish + QStringList{"--trust", "SHA256:" + fingerprint});
        QVERIFY2(ran.exit == 0, describe(ran));
        QVERIFY2(ran.out.contains("Der Server ist auf dem Stand."), describe(ran));
        QCOMPARE(Harness::readFile(server.root() + "/name/index.htm"), QByteArray("neu"));
        QVERIFY(Harness::readFile(command.config + "/zertifikate.txt").contains(fingerprint.toLatin1()));

        // Kept: the next run needs no --trust.
        Harness::writeFile(h.site() + "/neu.htm", "noch neuer");
        ran = command.run(publish);
        QVERIFY2(ran.exit == 0, describe(ran));
        QCOMPARE(Harness::readFile(server.root() + "/name/neu.htm"), QByteArray("noch neuer"));

        // Another certificate: refused, as changed.
        makeCertificate(served);
        // `fingerprint` still holds the old certificate's value, while fingerprintOf(served) below
        // reads the new file. The message must show the new one.
        Harness::writeFile(h.site() + "/drei.htm", "drei");
        ran = command.run(publish);
        QVERIFY2(ran.exit == 6, describe(ran));
        QVERIFY2(ran.err.contains("anderen Zertifikat") && ran.err.contains(fingerprintOf(served)), describe(ran));
        QVERIFY(!QFile::exists(server.root() + "/name/drei.htm"));
    }

    // vsftpd, as most providers run it, wants every data connection to resume the control
    // connection's TLS session: 200 files go up on several connections, and come back.
    void vsftpdWithSessionReuse()
    {
        VsftpdTestServer server(VsftpdTestServer::Tls{m_cert});
        // vsftpd may be missing on a machine, in which case the test is skipped with the reason
        // instead of failing.
        if (!server.isRunning())
            QSKIP(qPrintable("vsftpd with TLS is not available here: " + server.unavailableBecause()));
        QDir().mkpath(server.root() + "/name");
        server.makeWritable();
        Harness h;
        MainController& c = h.start();
        h.useProject(&server, "/name/");
        c.state().serverAddress = "ftpes://" + server.address();
        // Twenty files in each of the ten folders d0 to d9, from 100 to 10647 bytes, all different
        // in size.
        for (int i = 0; i < 200; ++i)
            Harness::writeFile(h.site() + QStringLiteral("/d%1/f%2.htm").arg(i % 10).arg(i), binaryContent(100 + 53 * i, i));
        h.view.answers = {Message::No, Message::Yes};
        c.trigger(Command::ResyncHomepage);
        QCOMPARE(h.view.asked.size(), 2);
        QCOMPARE(h.view.asked[1].caption, "Zertifikat des Servers prüfen");
        // The certificate was refused once before the question, so the error log need not be
        // empty. More than two lines fail the test and are printed.
        QVERIFY2(c.log().errors().size() <= 2, qPrintable(c.log().errors().join('\n')));
        QCOMPARE(treeOf(server.root() + "/name"), treeOf(h.site()));
        h.view.asked.clear();
        const QString chosen = h.temp.path() + "/sich";
        QDir().mkpath(chosen);
        h.view.folders = {chosen};
        QVERIFY2(c.downloadBackup(), qPrintable(c.log().errors().join('\n')));
        QCOMPARE(treeOf(chosen + "/[Neu1]FTPBackupI/name"), treeOf(server.root() + "/name"));
    }
};

// Makes a main() with a QCoreApplication. That is enough here, as the logic runs with the
// Harness's scripted view and no widget is created.
QTEST_GUILESS_MAIN(TestFtps)
#include "tst_ftps.moc"
