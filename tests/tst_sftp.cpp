// SFTP: the host key checked before the password goes out, the user's question for a key not
// met before, a changed key refused, every operation of the client, and whole runs over SFTP
// against OpenSSH's server.
#include "CommandProcess.h"
#include "Harness.h"
#include "SshdTestServer.h"
#include "Trees.h"
#include "TrustedServers.h"

#include <QCryptographicHash>
#include <QtTest>

#include <csignal>

namespace {

// OpenSSH's SHA-256 fingerprint of a public key file's key.
QString fingerprintOf(const QString& publicKeyFile)
{
    // A public key file holds the key's type, the key in base64 and a comment, parted by blanks,
    // so field 1 is the key. The hash must go over the decoded bytes, as OpenSSH's does; hashing
    // the base64 text would give another value.
    const QByteArray blob = QByteArray::fromBase64(Harness::readFile(publicKeyFile).split(' ').value(1));
    // A SHA-256 hash has 32 bytes, which base64 turns into 44 characters, the last a "=". OpenSSH
    // prints the 43 before it, so the padding has to go or no comparison would match.
    return "SHA256:" + QString::fromLatin1(QCryptographicHash::hash(blob, QCryptographicHash::Sha256)
                                               .toBase64(QByteArray::OmitTrailingEquals));
}

} // namespace

// One server serves all the tests, which Qt Test runs in the order of their declaration. Its host
// key, its log and the files under its root therefore carry over from test to test, while trust
// does not: each test keeps its known_hosts in a temporary directory of its own. As some tests
// replace the host key, each reads the expected fingerprint from the key file anew instead of
// remembering it.
class TestSftp : public QObject
{
    Q_OBJECT

private:
    // Made once before the first test and deleted after the last. The object exists even when the
    // server could not be started, so that init() can ask it for the reason.
    SshdTestServer* m_server = nullptr;

    // A client that trusts the server's key already.
    std::unique_ptr<CurlFtpClient> trustingClient(const std::shared_ptr<TrustedServers>& trusted) const
    {
        // The second figure is the reply time-out in seconds: silentServerGivenUp sets it to 3 and
        // finds that number in the message.
        auto ftp = std::make_unique<CurlFtpClient>(CurlFtpClient::Timeouts{2, 10}, trusted);
        // With a key not yet known the login fails and leaves the identity to be trusted; with a
        // known key it succeeds and nothing is left to do. Either way callers log in again
        // themselves, which also brings any other failure to light. QTest::qVerify is called
        // directly because QVERIFY leaves by a bare return, which a function with a result does
        // not allow.
        if (!ftp->connectAndLogin(m_server->address(), SshdTestServer::user, m_server->password())
            && ftp->unconfirmedIdentity())
            QTest::qVerify(bool(ftp->trustIdentity(*ftp->unconfirmedIdentity())), "trustIdentity", "", __FILE__, __LINE__);
        return ftp;
    }

private slots:
    void initTestCase() { m_server = new SshdTestServer; }
    void init()
    {
        // Qt Test calls init() before each test function, and a skip here skips that function.
        // Tests whose name starts with "knownHosts" work on files alone and run without a server,
        // so the start of the name matters when one is added or renamed.
        if (!m_server->isRunning() && !QByteArray(QTest::currentTestFunction()).startsWith("knownHosts"))
            QSKIP(qPrintable("not tried against OpenSSH's sftp server: " + m_server->unavailableBecause()));
    }
    void cleanupTestCase() { delete m_server; }

    // known_hosts in OpenSSH's form: the plain name for port 22, "[host]:port" for others, one
    // line per server, and a line for one server never answers for another.
    void knownHostsForm()
    {
        QTemporaryDir config;
        TrustedServers trusted(config.path());
        QVERIFY(trusted.trustHostKey("ssh.example.org:22", "ssh-ed25519 AAAAeins"));
        QVERIFY(trusted.trustHostKey("ssh.example.org:2222", "ssh-ed25519 AAAAzwei"));
        // The second key for port 22 replaces the first one's line and leaves that of port 2222
        // alone.
        QVERIFY(trusted.trustHostKey("ssh.example.org:22", "ssh-ed25519 AAAAdrei"));
        QCOMPARE(trusted.hostKeyFor("ssh.example.org:22"), "ssh-ed25519 AAAAdrei");
        // Host names are compared without regard to case: the entry was made in lower case.
        QCOMPARE(trusted.hostKeyFor("SSH.example.org:2222"), "ssh-ed25519 AAAAzwei");
        // Port 222 is the beginning of 2222, and example.org the end of ssh.example.org. A search
        // for mere pieces of text would wrongly find a key for both.
        QCOMPARE(trusted.hostKeyFor("ssh.example.org:222"), QString());
        QCOMPARE(trusted.hostKeyFor("example.org:22"), QString());
        // Split into lines, the file is compared by whole lines, so anything before the host or
        // after the key would fail the check.
        const QList<QByteArray> lines = Harness::readFile(config.path() + "/known_hosts").split('\n');
        QVERIFY(lines.contains("ssh.example.org ssh-ed25519 AAAAdrei"));
        QVERIFY(lines.contains("[ssh.example.org]:2222 ssh-ed25519 AAAAzwei"));
        QVERIFY(!lines.contains("ssh.example.org ssh-ed25519 AAAAeins"));
    }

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
        // Host and port, the form in which trustHostKey() and hostKeyFor() take a server too.
        QCOMPARE(identity->server, "127.0.0.1:" + QString::number(m_server->port()));
        QCOMPARE(identity->subject, "ssh-ed25519");
        QCOMPARE(identity->fingerprint, fingerprintOf(m_server->hostKey() + ".pub"));
        QVERIFY(!identity->changed);
        // sshd logs "Accepted password for" and "Failed password for" alike, so the absence of the
        // common part shows that no password was tried at all. The check depends on the order of
        // the tests: the only one before, knownHostsForm, never connects, and the log would
        // otherwise hold its logins.
        QVERIFY2(!m_server->log().contains("password for"), m_server->log().constData());

        QVERIFY(ftp.trustIdentity(*identity));
        const QString knownHosts = config.path() + "/known_hosts";
        // Only the read and write bits of group and others are kept by the mask, so the result
        // must be empty whatever the owner's bits are.
        QCOMPARE(QFile::permissions(knownHosts) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        const QByteArray publicKey = Harness::readFile(m_server->hostKey() + ".pub");
        // Fields 0 and 1 are the type and the key; the comment that ends the public key file is
        // left out of the comparison.
        QVERIFY(Harness::readFile(knownHosts)
                    .contains("[127.0.0.1]:" + QByteArray::number(m_server->port()) + ' '
                              + publicKey.split(' ').value(0) + ' ' + publicKey.split(' ').value(1)));
        QVERIFY(ftp.connectAndLogin(m_server->address(), SshdTestServer::user, m_server->password()));
        QVERIFY(m_server->log().contains("Accepted password for webkistesftp"));
        // A second client that shares only the TrustedServers object, so its login shows that the
        // trust lies there and not in the client that asked.
        CurlFtpClient other(CurlFtpClient::Timeouts{2, 10}, trusted);
        QVERIFY(other.connectAndLogin(m_server->address(), SshdTestServer::user, m_server->password()));

        const Status wrong = other.connectAndLogin(m_server->address(), SshdTestServer::user, "falsch");
        QVERIFY(!wrong);
        // The key is known, so the failure leaves no identity. This is how a caller tells a wrong
        // password from a key it has to ask about.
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
        // Back to a known folder after the failed change, so that the relative names below do not
        // depend on where a failure leaves the client.
        QVERIFY(ftp->changeDirectory(m_server->root()));
        QVERIFY(ftp->makeDirectory("Ordner mit Lücke"));
        // An ordinary folder whose name ends in " ..". Code that drops the entry for the parent
        // folder by looking at the end of a line would lose this one as well.
        QVERIFY(ftp->makeDirectory("weiter .."));
        QVERIFY(ftp->changeDirectory(m_server->root() + "/Ordner mit Lücke"));
        Harness::writeFile(local.path() + "/quelle", binaryContent(300000, 4));
        QVERIFY(ftp->upload(local.path() + "/quelle", "Grüße an \"alle\".htm"));
        QVERIFY(ftp->upload(local.path() + "/quelle", "zweite.htm"));
        QCOMPARE(Harness::readFile(m_server->root() + "/Ordner mit Lücke/Grüße an \"alle\".htm"), binaryContent(300000, 4));
        QVERIFY(ftp->download("Grüße an \"alle\".htm", local.path() + "/zurück"));
        QCOMPARE(Harness::readFile(local.path() + "/zurück"), binaryContent(300000, 4));
        QVERIFY(!ftp->download("fehlt.htm", local.path() + "/fehlt"));
        // A failed download leaves neither the target nor the partial file, which has the target's
        // name with ".webkiste-teil" added.
        QVERIFY(!QFile::exists(local.path() + "/fehlt") && !QFile::exists(local.path() + "/fehlt.webkiste-teil"));

        QStringList names;
        QVERIFY(Harness::take(ftp->namesListing(), names));
        names.sort();
        QCOMPARE(names, (QStringList{"Grüße an \"alle\".htm", "zweite.htm"}));
        QVERIFY(ftp->changeDirectory(m_server->root()));
        QStringList lines;
        QVERIFY(Harness::take(ftp->detailedListing(), lines));
        lines.sort();
        // Just the two folders made above: "." and ".." are not listed, and earlier tests must
        // have left nothing in the root.
        QCOMPARE(lines.size(), 2);
        // The pattern asks for the columns of "ls -l": type and nine permission characters, link
        // count, owner and group, size, month, day, time, then the name after a single blank, as
        // in "drwxr-xr-x 2 u g 4096 Jan 5 12:34 Ordner mit Lücke". A time and not a year is
        // expected because the folder is new.
        QVERIFY2(QRegularExpression(R"(^d\S{9}\s+\d+\s.*\s\d+\s+[A-Z][a-z]{2}\s+\d{1,2}\s+\d{1,2}:\d{2} Ordner mit Lücke$)")
                     .match(lines.first()).hasMatch(), qPrintable(lines.first()));
        QVERIFY2(lines.last().startsWith('d') && lines.last().endsWith(" weiter .."), qPrintable(lines.last()));
        QVERIFY(ftp->removeDirectory("weiter .."));

        QVERIFY(!ftp->removeDirectory("Ordner mit Lücke")); // not empty
        QVERIFY(ftp->changeDirectory(m_server->root() + "/Ordner mit Lücke"));
        QVERIFY(ftp->deleteFile("Grüße an \"alle\".htm"));
        // The second attempt must fail, which shows both that the first one removed the file and
        // that the server's refusal is passed on.
        QVERIFY(!ftp->deleteFile("Grüße an \"alle\".htm"));
        QVERIFY(ftp->deleteFile("zweite.htm"));
        // Names are relative to the current folder, so the client has to step out before it can
        // remove the folder by name.
        QVERIFY(ftp->changeDirectory(m_server->root()));
        QVERIFY(ftp->removeDirectory("Ordner mit Lücke"));
        QVERIFY(!QFileInfo::exists(m_server->root() + "/Ordner mit Lücke"));
    }

    // The key's type as OpenSSH names it, in the question and in known_hosts.
    void keyTypesNamed_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("bits");
        // Ed25519 keys have one size, hence 0. With ECDSA the size is part of the type's name,
        // such as ecdsa-sha2-nistp384 for 384 bits, so each size needs a row.
        QTest::newRow("ed25519") << "ed25519" << 0;
        QTest::newRow("ecdsa 256") << "ecdsa" << 256;
        QTest::newRow("ecdsa 384") << "ecdsa" << 384;
        QTest::newRow("ecdsa 521") << "ecdsa" << 521;
    }
    void keyTypesNamed()
    {
        QFETCH(QString, type);
        QFETCH(int, bits);
        // The replaced key stays with the server for the tests that follow.
        QVERIFY(m_server->replaceHostKey(type, bits));
        QTemporaryDir config;
        CurlFtpClient ftp(CurlFtpClient::Timeouts{2, 10}, std::make_shared<TrustedServers>(config.path()));
        QVERIFY(!ftp.connectAndLogin(m_server->address(), SshdTestServer::user, m_server->password()));
        const QList<QByteArray> publicKey = Harness::readFile(m_server->hostKey() + ".pub").split(' ');
        QCOMPARE(ftp.unconfirmedIdentity()->subject, QString::fromLatin1(publicKey.value(0)));
        QCOMPARE(ftp.unconfirmedIdentity()->fingerprint, fingerprintOf(m_server->hostKey() + ".pub"));
        QVERIFY(ftp.trustIdentity(*ftp.unconfirmedIdentity()));
        QVERIFY(Harness::readFile(config.path() + "/known_hosts").contains(publicKey.value(0) + ' ' + publicKey.value(1)));
        QVERIFY(ftp.connectAndLogin(m_server->address(), SshdTestServer::user, m_server->password()));
    }

    // A server that falls silent is given up after the reply time-out, also outside of
    // transfers, where libcurl would wait for ever.
    void silentServerGivenUp()
    {
        QTemporaryDir config;
        auto trusted = std::make_shared<TrustedServers>(config.path());
        // Called only for its effect: it puts the key into "trusted", and the client it returns is
        // destroyed at once. The client under test, with its shorter time-out, can then log in
        // without a question.
        trustingClient(trusted);
        CurlFtpClient ftp(CurlFtpClient::Timeouts{2, 3}, trusted);
        QVERIFY(ftp.connectAndLogin(m_server->address(), SshdTestServer::user, m_server->password()));
        QVERIFY(ftp.changeDirectory(m_server->root()));
        QProcess find;
        // Lists the processes that run as the test user, which serve the open session. Once
        // stopped they keep the connection open but answer nothing, so the client sees silence and
        // not a disconnect.
        find.start("pgrep", {"-u", SshdTestServer::user});
        QVERIFY(find.waitForFinished());
        const QList<QByteArray> pids = find.readAllStandardOutput().split('\n');
        // The output ends with a line break, so the last part is empty. It must be skipped:
        // toInt() would make 0 of it, and kill(0, ...) signals the caller's own process group,
        // here the test itself.
        for (const QByteArray& pid : pids)
            if (!pid.isEmpty())
                ::kill(pid.toInt(), SIGSTOP);
        QElapsedTimer timer;
        timer.start();
        const Status made = ftp.makeDirectory("still");
        const qint64 waited = timer.elapsed();
        // Wakes the processes before anything is checked. A failing QVERIFY returns from the
        // function at once and would leave them stopped.
        for (const QByteArray& pid : pids)
            if (!pid.isEmpty())
                ::kill(pid.toInt(), SIGCONT);
        QVERIFY(!made);
        QCOMPARE(made.error, "Zeitüberschreitung: Der Server antwortet seit 3 s nicht");
        // Above the 3 s asked for, to leave room for a slow machine, but below the 10 s the other
        // tests use, so a client that ignored its own setting would fail.
        QVERIFY2(waited < 8000, qPrintable(QString::number(waited)));
        ftp.quit();
    }

    // A cancel stops a download at once, leaves no file behind, and the next login works.
    void cancelStopsDownload()
    {
        QTemporaryDir local;
        // 30 << 20 is 31457280 bytes, enough for progress to be reported while much of the file is
        // still to come.
        Harness::writeFile(m_server->root() + "/gross.bin", binaryContent(30 << 20, 8));
        // Called each time the test itself has written below the server's root, before a client
        // works on those files.
        m_server->handOver();
        auto ftp = trustingClient(std::make_shared<TrustedServers>(local.path()));
        QVERIFY(ftp->connectAndLogin(m_server->address(), SshdTestServer::user, m_server->password()));
        QVERIFY(ftp->changeDirectory(m_server->root()));
        qint64 seen = 0;
        // Runs within download(), which is still on the stack when cancel() is called. The first
        // report with any bytes done triggers it, so "seen" ends well short of the full size.
        ftp->onProgress = [&](qint64 done, qint64) {
            seen = done;
            if (done > 0)
                ftp->cancel();
        };
        const Status stopped = ftp->download("gross.bin", local.path() + "/gross.bin");
        QVERIFY(!stopped);
        QCOMPARE(stopped.error, "vom Benutzer abgebrochen");
        QVERIFY(seen < (30 << 20));
        QVERIFY(!QFile::exists(local.path() + "/gross.bin") && !QFile::exists(local.path() + "/gross.bin.webkiste-teil"));
        // Without this the callback would cancel again as soon as progress is reported. The login
        // after it shows that a cancel does not stick to the client.
        ftp->onProgress = nullptr;
        QVERIFY(ftp->connectAndLogin(m_server->address(), SshdTestServer::user, m_server->password()));
        QFile::remove(m_server->root() + "/gross.bin");
    }

    // A new host key is refused as changed, by every connection, until the user trusts it.
    void changedHostKeyRefused()
    {
        QTemporaryDir config;
        auto trusted = std::make_shared<TrustedServers>(config.path());
        QVERIFY(trustingClient(trusted)->connectAndLogin(m_server->address(), SshdTestServer::user, m_server->password()));
        QVERIFY(m_server->replaceHostKey());
        CurlFtpClient ftp(CurlFtpClient::Timeouts{2, 10}, trusted);
        // Two rounds, because the first refusal must neither store the new key nor forget the old
        // one; otherwise the second would succeed or call the key unknown instead of changed.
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

    // The command over SFTP: an unknown host key ends it with exit 6 and the key's fingerprint;
    // the right --trust publishes and keeps the key; then a search, a publish without --trust
    // and a backup run as over FTP.
    void commandOverSftp()
    {
        const QString home = m_server->root() + "/befehl";
        Harness h;
        h.start();
        copyTree("in-step-site", h.site(), 1600000000);
        copyTree("in-step-site", home, 1600000000);
        h.controller->setLocalDirectory(h.site());
        // The registries are made while site and server hold the same tree, and before index.htm
        // is edited below. Made later, they would record the edit as known and there would be
        // nothing to publish.
        h.controller->createRegistries(RegistryCreation::Trigger::RegistryHint);
        m_server->handOver();
        // The command gets a configuration directory of its own, so the server's key is unknown to
        // it.
        CommandProcess command{h.temp.path() + "/konfig"};
        QVERIFY(command.writeProjects({{"Sicher", m_server->address(), home + "/", h.site(), SshdTestServer::user,
                                        m_server->password()}}));
        Harness::writeFile(h.site() + "/index.htm", "neu");
        const QString fingerprint = fingerprintOf(m_server->hostKey() + ".pub");
        const QStringList publish{"--project", "Sicher", "--publish"};

        CommandProcess::Ran ran = command.run(publish);
        QVERIFY2(ran.exit == 6, describe(ran));
        QVERIFY2(ran.err.contains("SHA-256-Fingerabdruck: " + fingerprint), describe(ran));
        QVERIFY2(ran.err.contains("--trust " + fingerprint), describe(ran));
        QVERIFY(Harness::readFile(home + "/index.htm") != "neu");

        // The fingerprint printed by the refused run is what --trust expects. The search and the
        // publish after this one do without it, which shows that the key was kept.
        ran = command.run(publish + QStringList{"--trust", fingerprint});
        QVERIFY2(ran.exit == 0, describe(ran));
        QCOMPARE(Harness::readFile(home + "/index.htm"), QByteArray("neu"));
        QCOMPARE(command.run({"--project", "Sicher", "--search"}).exit, 0);

        QFile::remove(h.site() + "/weg.htm");
        Harness::writeFile(h.site() + "/ordner/b.htm", "b");
        ran = command.run(publish);
        QVERIFY2(ran.exit == 0, describe(ran));
        QCOMPARE(treeOf(home), treeOf(h.site()));

        const QString backup = h.temp.path() + "/sicherung";
        QDir().mkpath(backup);
        ran = command.run({"--project", "Sicher", "--backup", backup});
        QVERIFY2(ran.exit == 0, describe(ran));
        // The backup repeats the server's full path below a folder named after the project: a home
        // of /x/befehl ends up in [Sicher]FTPBackupI/x/befehl.
        QCOMPARE(treeOf(backup + "/[Sicher]FTPBackupI" + home), treeOf(home));

        // A new host key: refused, as changed.
        QVERIFY(m_server->replaceHostKey());
        // Something new to publish, so that its absence on the server shows the run stopped before
        // any upload. Exit 6 also stands for an unknown key; only the message tells the two apart.
        Harness::writeFile(h.site() + "/drei.htm", "drei");
        ran = command.run(publish);
        QVERIFY2(ran.exit == 6 && ran.err.contains("anderen Schlüssel"), describe(ran));
        QVERIFY(!QFile::exists(home + "/drei.htm"));
    }

    // The question through the window, then the re-sync, an update run with deletions, folder
    // removals and uploads, and a backup, over SFTP on several connections, byte for byte.
    void wholeRunsOverSftp()
    {
        const QString home = m_server->root() + "/seite";
        // Lies only on the server, two folders deep, with blanks and umlauts in the path, so
        // removing it takes folder removals as well as a file deletion.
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
        // Thirty files spread over d0, d1 and d2 by i % 3, from 500 to 29877 bytes. File 4 thus
        // lies in d1 and file 3 in d0, which the changes further down rely on.
        for (int i = 0; i < 30; ++i)
            Harness::writeFile(h.site() + QStringLiteral("/d%1/seite%2.htm").arg(i % 3).arg(i), binaryContent(500 + 1013 * i, i));

        // Answers are used in the order of the questions: no backup, the key not trusted, then
        // cancel. The foreign file must survive such a run.
        h.view.answers = {Message::No, Message::No, Message::Cancel};
        c.trigger(Command::ResyncHomepage);
        QVERIFY2(h.view.asked.size() == 3, qPrintable(h.view.askedTexts().join("\n---\n")));
        QCOMPARE(h.view.asked[1].caption, "Schlüssel des Servers prüfen");
        QVERIFY(h.view.asked[1].text.contains(fingerprintOf(m_server->hostKey() + ".pub")));
        QVERIFY(QFile::exists(home + "/alter ordner/tief/ä ö.htm"));

        // The list of questions grows from run to run; emptied, it can be counted and indexed from
        // 0 again.
        h.view.asked.clear();
        // No backup, the key trusted, and what the site never held deleted.
        h.view.answers = {Message::No, Message::Yes, Message::Yes};
        c.trigger(Command::ResyncHomepage);
        QVERIFY2(h.view.asked.size() == 3, qPrintable(h.view.askedTexts().join("\n---\n")));
        QCOMPARE(h.view.asked[2].caption, "Fremde Daten auf dem Server");
        QCOMPARE(treeOf(home), treeOf(h.site()));

        h.view.asked.clear();
        // The file was written only moments ago. A time 10 s ahead makes the change visible even
        // where times are compared in whole seconds.
        Harness::writeFile(h.site() + "/d1/seite4.htm", "neu", QDateTime::currentSecsSinceEpoch() + 10);
        Harness::writeFile(h.site() + "/neu/datei.htm", binaryContent(70000, 5));
        QFile::remove(h.site() + "/d0/seite3.htm");
        QDir(h.site() + "/d2").removeRecursively();
        // The search fills the lists the update works through, so it has to come first.
        c.searchChanges();
        c.runUpdate();
        QVERIFY2(h.view.asked.isEmpty(), qPrintable(h.view.askedTexts().join('\n') + c.log().errors().join('\n')));
        QCOMPARE(treeOf(home), treeOf(h.site()));

        // Exists only on the server, so the backup must have come from there and is compared with
        // the server's tree, not with the site.
        Harness::writeFile(home + "/Grüße und mehr.htm", "vom Server");
        m_server->handOver();
        const QString chosen = h.temp.path() + "/sich";
        QDir().mkpath(chosen);
        h.view.folders = {chosen};
        QVERIFY2(c.downloadBackup(), qPrintable(c.log().errors().join('\n')));
        QCOMPARE(treeOf(chosen + "/[Sicher]FTPBackupI" + home), treeOf(home));
    }
};

// Provides a main() with a QCoreApplication, so no display is needed. The .moc file is included
// below because a Q_OBJECT class declared in a .cpp file needs its generated code in the same
// unit.
QTEST_GUILESS_MAIN(TestSftp)
#include "tst_sftp.moc"
