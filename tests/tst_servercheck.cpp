// "Server prüfen" and the re-sync built on it: what the listing of the whole server shows
// differs from the site, the repair of exactly that, and a re-sync that keeps every page online
// and deletes nothing the site never held unless the user agreed.
#include "Harness.h"
#include "ServerComparison.h"
#include "Trees.h"
#include "VsftpdTestServer.h"

#include <QtTest>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

const qint64 kTime = 1577880000;

QString at(const Harness& h, const QString& relative)
{
    return h.site() + QLatin1Char('/') + relative;
}

// Reads the served folder on the disk, again and again, until stopped, and notes every page of
// the site that was missing or held neither its old nor its new content at a look.
class Reader
{
public:
    Reader(QString folder, QMap<QString, QList<QByteArray>> pages) : m_folder(std::move(folder)), m_pages(std::move(pages))
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                for (auto page = m_pages.cbegin(); page != m_pages.cend(); ++page) {
                    QFile file(m_folder + page.key());
                    const bool readable = file.open(QIODevice::ReadOnly);
                    if (!readable || !page.value().contains(file.readAll())) {
                        std::lock_guard lock(m_mutex);
                        m_missed.append(page.key());
                    }
                }
                ++m_looks;
            }
        });
    }
    ~Reader() { stop(); }
    // The pages missed, once stopped.
    QStringList stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        std::lock_guard lock(m_mutex);
        return m_missed;
    }
    int looks() const { return m_looks; }

private:
    QString m_folder;
    QMap<QString, QList<QByteArray>> m_pages;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_looks{0};
    std::mutex m_mutex;
    QStringList m_missed;
    std::thread m_thread;
};

} // namespace

class TestServerCheck : public QObject
{
    Q_OBJECT

    // After a clean publish the server loses a page, another one changes its size, and a stray
    // file, a leftover of an interrupted upload and a file the user leaves out appear there.
    template <typename Server>
    static void checkAndRepairOn(const Server& server, const std::function<void()>& ready)
    {
        Harness h;
        MainController& c = h.startInStep(server, kTime);
        Harness::writeFile(at(h, ".webkisteignore"), "*.log\n", kTime);
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        const QString served = server.root() + "/name";
        QFile::remove(served + "/weg.htm");
        Harness::writeFile(served + "/ordner/a.htm", "auf dem Server verlängert");
        Harness::writeFile(served + "/fremd.htm", "fremd");
        Harness::writeFile(served + "/ordner/~webkiste neu~a.htm", "halb");
        Harness::writeFile(served + "/zugriff.log", "log");
        ready();
        c.checkServer();
        QCOMPARE(c.model().filesToUpload.items, (QStringList{at(h, "<>weg.htm"), at(h, "ordner/<>a.htm")}));
        QCOMPARE(c.model().filesToDelete.items, (QStringList{"/name/<>fremd.htm", "/name/ordner/<>~webkiste neu~a.htm"}));
        QVERIFY(c.model().foldersToCreate.items.isEmpty() && c.model().foldersToRemove.items.isEmpty());
        QVERIFY(h.memo().contains("Fehlt auf dem Server: 1 (weg.htm)"));
        QVERIFY(h.memo().contains("Größe anders: 1 (ordner/a.htm)"));
        QVERIFY(h.memo().contains("Zu viel auf dem Server: 2 (fremd.htm, ordner/~webkiste neu~a.htm)"));
        QCOMPARE(h.memo().last(), "Server geprüft: 1 fehlt, 1 geändert, 2 zu viel");
        QVERIFY(c.hasChangesToSend());

        c.runUpdate();
        QCOMPARE(h.memo().last(), "Übertragung Abgeschlossen");
        QMap<QString, QByteArray> expected = treeOf(h.site());
        expected.remove("/.webkisteignore");
        expected.insert("/zugriff.log", "log");
        QCOMPARE(treeOf(served), expected);
        c.checkServer();
        QCOMPARE(h.memo().last(), "Server geprüft: alles auf dem Stand");
        QVERIFY(!c.hasChangesToSend());
        // The registries the repair wrote are the site's: a search finds nothing.
        c.searchChanges();
        QVERIFY(c.lastChanges() && c.lastChanges()->isEmpty());
    }

    // A site whose pages all change, in step before: the re-sync sends each again while a
    // reader looks at the served folder. `stop` ends the re-sync half-way.
    template <typename Server>
    static void resyncKeepsEveryPageOn(const Server& server, const std::function<void()>& ready,
                                       const std::function<void(MainController&, Harness&)>& stop)
    {
        Harness h;
        MainController& c = h.start();
        h.useProject(&server, "/name/");
        QMap<QString, QList<QByteArray>> pages;
        for (int i = 0; i < 30; ++i) {
            const QString page = QString("/seiten%1/s%2.htm").arg(i % 3).arg(i);
            Harness::writeFile(h.site() + page, "alt " + QByteArray::number(i), kTime);
            Harness::writeFile(server.root() + "/name" + page, "alt " + QByteArray::number(i), kTime);
            pages.insert(page, {"alt " + QByteArray::number(i), binaryContent(20000 + i, i)});
        }
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        for (auto page = pages.cbegin(); page != pages.cend(); ++page)
            Harness::writeFile(h.site() + page.key(), page.value().last(), kTime + 3 * 7200);
        ready();
        stop(c, h);
        Reader reader(server.root() + "/name", pages);
        h.view.answers = {Message::No, Message::Cancel, Message::No};
        c.resyncHomepage();
        QTest::qWait(50);
        const QStringList missed = reader.stop();
        QVERIFY(reader.looks() > 0);
        QVERIFY2(missed.isEmpty(), qPrintable(missed.join('\n')));
        QVERIFY(!h.memo().contains("Übertragung Abgeschlossen"));
        QVERIFY(c.log().protocol().filter("upload file [OK]").size() > 0);
        // What arrived is recorded: the next search finds every page the server lacks, and not
        // all of them.
        c.searchChanges();
        const QStringList listed = c.model().filesToUpload.items;
        for (auto page = pages.cbegin(); page != pages.cend(); ++page) {
            const qsizetype slash = page.key().lastIndexOf('/');
            const QString item = h.site() + page.key().left(slash + 1) + "<>" + page.key().mid(slash + 1);
            if (Harness::readFile(server.root() + "/name" + page.key()) != page.value().last())
                QVERIFY2(listed.contains(item), qPrintable(item));
        }
        QVERIFY(listed.size() < pages.size());
    }

    // The site in step with the server, which holds a folder and a file the site never held
    // besides; the site lost a page it held (recorded) and changed another.
    template <typename Server>
    static void resyncAsksOn(const Server& server, const std::function<void()>& ready, const QList<Message::Button>& answers,
                             bool kept, bool sent)
    {
        Harness h;
        MainController& c = h.startInStep(server, kTime);
        const QString served = server.root() + "/name";
        Harness::writeFile(served + "/forum/beitrag.htm", "fremd");
        Harness::writeFile(served + "/ordner/bild.gif", "fremd");
        // Recorded once, gone from the site: the site held it, it goes without a question.
        QFile::setPermissions(at(h, "zzz.rgs"), QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(at(h, "weg.htm"));
        Harness::writeFile(at(h, "index.htm"), "neue Fassung", kTime);
        ready();
        const QMap<QString, QByteArray> before = treeOf(served);
        const QStringList registry = h.registry(h.site());
        h.view.answers = answers;
        c.resyncHomepage();
        const QList<Message::Box> asked = h.view.asked;
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[1].caption, "Fremde Daten auf dem Server");
        QCOMPARE(asked[1].defaultButton, Message::No);
        QVERIFY2(asked[1].text.startsWith("Im Serververzeichnis /name/ liegen 1 Datei und 1 Ordner, die nie zur "
                                          "Homepage gehörten:\nforum\nordner/bild.gif\n\n"),
                 qPrintable(asked[1].text));
        if (!sent) {
            QCOMPARE(treeOf(served), before);
            QCOMPARE(h.registry(h.site()), registry);
            QVERIFY(c.log().protocol().filter("try to upload").isEmpty());
            return;
        }
        QCOMPARE(h.memo().last(), "Übertragung Abgeschlossen");
        QMap<QString, QByteArray> expected = treeOf(h.site());
        if (kept) {
            expected.insert("/forum", "<dir>");
            expected.insert("/forum/beitrag.htm", "fremd");
            expected.insert("/ordner/bild.gif", "fremd");
        }
        QCOMPARE(treeOf(served), expected);
        QVERIFY(!QFile::exists(served + "/weg.htm"));
        c.searchChanges();
        QVERIFY(c.lastChanges() && c.lastChanges()->isEmpty());
    }

private slots:
    void compare_data()
    {
        QTest::addColumn<QList<ComparedEntry>>("site");
        QTest::addColumn<QList<ComparedEntry>>("server");
        QTest::addColumn<QStringList>("found"); // "kind path" for each finding
        const QList<ComparedEntry> page{{"a.htm", false, 3}};
        QTest::newRow("in step") << page << page << QStringList{};
        QTest::newRow("file missing") << page << QList<ComparedEntry>{} << QStringList{"missing a.htm"};
        QTest::newRow("size differs") << page << QList<ComparedEntry>{{"a.htm", false, 4}} << QStringList{"size a.htm"};
        QTest::newRow("size unknown on the server") << page << QList<ComparedEntry>{{"a.htm", false, -1}} << QStringList{};
        const QList<ComparedEntry> recorded{{"a.htm", false, 3, 1000000}};
        QTest::newRow("written on the server after it was recorded")
            << recorded << QList<ComparedEntry>{{"a.htm", false, 3, 1000000 + 3600}} << QStringList{"changed a.htm"};
        QTest::newRow("written there just before it was recorded")
            << recorded << QList<ComparedEntry>{{"a.htm", false, 3, 1000000 - 5}} << QStringList{};
        QTest::newRow("within what the clocks may differ")
            << recorded << QList<ComparedEntry>{{"a.htm", false, 3, 1000000 + 60}} << QStringList{};
        QTest::newRow("no time on the server") << recorded << QList<ComparedEntry>{{"a.htm", false, 3, -1}} << QStringList{};
        QTest::newRow("other letter case") << page << QList<ComparedEntry>{{"A.htm", false, 3}}
                                           << QStringList{"missing a.htm", "extra A.htm"};
        QTest::newRow("folder with what it holds too much")
            << page << (page + QList<ComparedEntry>{{"alt", true}, {"alt/x.htm", false, 1}, {"alt/tief", true}})
            << QStringList{"extraFolder alt"};
        QTest::newRow("folder missing with its files")
            << QList<ComparedEntry>{{"neu", true}, {"neu/b.htm", false, 1}} << QList<ComparedEntry>{}
            << QStringList{"missingFolder neu", "missing neu/b.htm"};
        QTest::newRow("file where the site has a folder")
            << QList<ComparedEntry>{{"x", true}, {"x/b.htm", false, 1}} << QList<ComparedEntry>{{"x", false, 5}}
            << QStringList{"missingFolder x", "missing x/b.htm", "extra x"};
        QTest::newRow("folder where the site has a file")
            << QList<ComparedEntry>{{"x.htm", false, 1}} << QList<ComparedEntry>{{"x.htm", true}, {"x.htm/y", false, 1}}
            << QStringList{"missing x.htm", "extraFolder x.htm"};
    }
    void compare()
    {
        QFETCH(QList<ComparedEntry>, site);
        QFETCH(QList<ComparedEntry>, server);
        QFETCH(QStringList, found);
        const ServerComparison compared = ServerComparison::compare(site, server);
        QStringList seen;
        for (const auto& [kind, paths] : {std::pair{"missingFolder ", &compared.missingFolders},
                                          std::pair{"missing ", &compared.missingFiles}, std::pair{"size ", &compared.sizeDiffers},
                                          std::pair{"changed ", &compared.changedOnServer},
                                          std::pair{"extraFolder ", &compared.extraFolders},
                                          std::pair{"extra ", &compared.extraFiles}}) {
            for (const QString& path : *paths)
                seen.append(kind + path);
        }
        QCOMPARE(seen, found);
        QCOMPARE(compared.findsNothing(), found.isEmpty());
    }

    void checkAndRepair_data()
    {
        QTest::addColumn<bool>("vsftpd");
        QTest::newRow("pyftpdlib") << false;
        QTest::newRow("vsftpd") << true;
    }
    void checkAndRepair()
    {
        QFETCH(bool, vsftpd);
        if (!vsftpd) {
            checkAndRepairOn(FtpTestServer(), [] {});
            return;
        }
        VsftpdTestServer server;
        if (!server.isRunning())
            QSKIP(qPrintable(QStringLiteral("not tried against vsftpd: ") + server.unavailableBecause()));
        checkAndRepairOn(server, [&server] { server.makeWritable(); });
    }

    // A page written on the server after the last upload, at the same size: the server's machine
    // listing (MLSD, times in UTC) tells it, and the repair sends the site's page again. A server
    // without such a listing (vsftpd) gives no times: nothing is taken for changed.
    void changedOnServerIsSentAgain_data()
    {
        QTest::addColumn<bool>("vsftpd");
        QTest::newRow("pyftpdlib") << false;
        QTest::newRow("vsftpd") << true;
    }
    void changedOnServerIsSentAgain()
    {
        QFETCH(bool, vsftpd);
        std::unique_ptr<FtpTestServer> pyftpdlib;
        std::unique_ptr<VsftpdTestServer> real;
        QString root;
        Harness h;
        if (vsftpd) {
            real = std::make_unique<VsftpdTestServer>();
            if (!real->isRunning())
                QSKIP(qPrintable(QStringLiteral("not tried against vsftpd: ") + real->unavailableBecause()));
            h.startInStep(*real, kTime);
            real->makeWritable();
            root = real->root();
        } else {
            pyftpdlib = std::make_unique<FtpTestServer>();
            h.startInStep(*pyftpdlib, kTime);
            root = pyftpdlib->root();
        }
        MainController& c = *h.controller;
        const QString page = root + "/name/ordner/a.htm";
        QByteArray edited = Harness::readFile(page);
        edited.fill('x');
        Harness::writeFile(page, edited, QDateTime::currentSecsSinceEpoch() + 3600);
        c.checkServer();
        if (vsftpd) {
            QCOMPARE(h.memo().last(), "Server geprüft: alles auf dem Stand");
            return;
        }
        QCOMPARE(c.model().filesToUpload.items, QStringList{at(h, "ordner/<>a.htm")});
        QVERIFY(h.memo().contains("Auf dem Server geändert: 1 (ordner/a.htm)"));
        QCOMPARE(h.memo().last(), "Server geprüft: 0 fehlen, 1 geändert, 0 zu viel");
        c.runUpdate();
        QCOMPARE(Harness::readFile(page), Harness::readFile(at(h, "ordner/a.htm")));
        c.checkServer();
        QCOMPARE(h.memo().last(), "Server geprüft: alles auf dem Stand");
    }

    // A file where the site has a folder, and the reverse: the server's entry goes, the site's
    // comes, and the registries follow.
    void checkRepairsKindsThatDiffer()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = h.startInStep(server, kTime);
        const QString served = server.root() + "/name";
        QDir(served + "/ordner").removeRecursively();
        Harness::writeFile(served + "/ordner", "eine Datei");
        QFile::remove(served + "/weg.htm");
        Harness::writeFile(served + "/weg.htm/drin.htm", "drin");
        c.checkServer();
        QCOMPARE(c.model().foldersToCreate.items, QStringList{at(h, "<>ordner")});
        QCOMPARE(c.model().filesToDelete.items, QStringList{"/name/<>ordner"});
        QCOMPARE(c.model().foldersToRemove.items, QStringList{"/name/<>weg.htm"});
        c.runUpdate();
        QCOMPARE(treeOf(served), treeOf(h.site()));
        c.checkServer();
        QCOMPARE(h.memo().last(), "Server geprüft: alles auf dem Stand");
    }

    // The program's own files beside the registries (the journal of an unfinished run, a staged
    // registry) are no pages: the check neither finds them missing nor sends them.
    void programFilesAreNoPages()
    {
        FtpTestServer server;
        Harness h;
        MainController& c = h.startInStep(server, kTime);
        Harness::writeFile(at(h, "zzz.rgs.webkiste-journal"), "T webkiste%40anderer%2Fname%2F %2Fname%2F\n", kTime);
        Harness::writeFile(at(h, "ordner/zzz.rgs.webkiste-neu"), ". <time> 01.01.2020\r\n", kTime);
        c.checkServer();
        QVERIFY2(c.model().filesToUpload.items.isEmpty(), qPrintable(c.model().filesToUpload.items.join(' ')));
        QCOMPARE(h.memo().last(), "Server geprüft: alles auf dem Stand");
    }

    // A server that cannot be read whole is not compared: a folder that could not be read would
    // look empty, and its pages would count as missing.
    void unreadableServerIsNotCompared()
    {
        FtpTestServer server({"--refuse", "NLST=550 Not allowed."});
        Harness h;
        MainController& c = h.startInStep(server, kTime);
        QFile::remove(server.root() + "/name/weg.htm");
        c.checkServer();
        QCOMPARE(h.memo().last(), "Das Serververzeichnis konnte nicht vollständig gelesen werden, es wurde nichts "
                                  "verglichen.");
        QVERIFY(!c.hasChangesToSend());
    }

    // What the site never held stays on the server unless the user agrees to delete it on seeing
    // it listed; "Abbrechen" ends the re-sync with nothing changed.
    void resyncAsksBeforeDeletingForeignFiles_data()
    {
        QTest::addColumn<bool>("vsftpd");
        QTest::addColumn<QList<Message::Button>>("answers");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("sent");
        QTest::newRow("Nein") << false << QList<Message::Button>{Message::No, Message::No} << true << true;
        QTest::newRow("the default") << false << QList<Message::Button>{Message::No} << true << true;
        QTest::newRow("Ja") << false << QList<Message::Button>{Message::No, Message::Yes} << false << true;
        QTest::newRow("Abbrechen") << false << QList<Message::Button>{Message::No, Message::Cancel} << true << false;
        QTest::newRow("Nein, vsftpd") << true << QList<Message::Button>{Message::No, Message::No} << true << true;
        QTest::newRow("Ja, vsftpd") << true << QList<Message::Button>{Message::No, Message::Yes} << false << true;
    }
    void resyncAsksBeforeDeletingForeignFiles()
    {
        QFETCH(bool, vsftpd);
        QFETCH(QList<Message::Button>, answers);
        QFETCH(bool, kept);
        QFETCH(bool, sent);
        if (!vsftpd) {
            resyncAsksOn(FtpTestServer(), [] {}, answers, kept, sent);
            return;
        }
        VsftpdTestServer server;
        if (!server.isRunning())
            QSKIP(qPrintable(QStringLiteral("not tried against vsftpd: ") + server.unavailableBecause()));
        resyncAsksOn(server, [&server] { server.makeWritable(); }, answers, kept, sent);
    }

    // A new project: the first search finds no registry and shows the hint window. Whatever the
    // user chooses there, nothing on the server is deleted that the user has not seen listed.
    void firstSearchDeletesNothingUnseen_data()
    {
        QTest::addColumn<RegistryHintChoice>("choice");
        QTest::addColumn<bool>("sent");
        QTest::newRow("HP neu Abgleichen") << RegistryHintChoice::Resync << true;
        QTest::newRow("Reg's neu Anlegen") << RegistryHintChoice::CreateRegistries << false;
        QTest::newRow("Abbruch") << RegistryHintChoice::Cancel << false;
    }
    void firstSearchDeletesNothingUnseen()
    {
        QFETCH(RegistryHintChoice, choice);
        QFETCH(bool, sent);
        FtpTestServer server;
        Harness h;
        MainController& c = h.start();
        h.useProject(&server, "/name/");
        Harness::writeFile(at(h, "index.htm"), "neu", kTime);
        Harness::writeFile(server.root() + "/name/index.htm", "alt", kTime);
        Harness::writeFile(server.root() + "/name/forum/beitrag.htm", "fremd", kTime);
        // No backup; every other question gets its default.
        h.view.answers = {Message::No};
        h.view.hintChoices = {choice};
        c.searchChanges();
        QCOMPARE(h.view.registryHintShown, 1);
        if (sent) {
            QCOMPARE(h.memo().last(), "Übertragung Abgeschlossen");
            QVERIFY(h.view.askedTexts().filter("nie zur Homepage gehörten:\nforum\n").size() == 1);
        }
        QCOMPARE(Harness::readFile(server.root() + "/name/index.htm"), QByteArray(sent ? "neu" : "alt"));
        QCOMPARE(Harness::readFile(server.root() + "/name/forum/beitrag.htm"), QByteArray("fremd"));
        // What the user chose leaves a search that deletes nothing.
        h.view.hintChoices = {RegistryHintChoice::Cancel};
        c.searchChanges();
        QVERIFY(c.model().filesToDelete.items.isEmpty() && c.model().foldersToRemove.items.isEmpty());
    }

    // Half-way through, the re-sync is cancelled or the connection is lost: every page stays
    // online, old or new, at every moment.
    void resyncNeverLeavesAPageMissing_data()
    {
        QTest::addColumn<bool>("vsftpd");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("cancelled, pyftpdlib") << false << true;
        QTest::newRow("connection lost, pyftpdlib") << false << false;
        QTest::newRow("cancelled, vsftpd") << true << true;
    }
    void resyncNeverLeavesAPageMissing()
    {
        QFETCH(bool, vsftpd);
        QFETCH(bool, cancelled);
        const auto stop = [cancelled](MainController& c, Harness& h) {
            if (!cancelled)
                return;
            h.view.onProcessEvents = [&c] {
                if (c.log().protocol().filter("upload file [OK]").size() >= 5)
                    c.cancelRun();
            };
        };
        if (!vsftpd) {
            // Lost: the server hangs up on every connection once the uploads are under way.
            const QStringList faults = cancelled ? QStringList{"--reply-delay", "0.01"}
                                                 : QStringList{"--reply-delay", "0.01", "--drop-after", "120"};
            resyncKeepsEveryPageOn(FtpTestServer(faults), [] {}, stop);
            return;
        }
        VsftpdTestServer server;
        if (!server.isRunning())
            QSKIP(qPrintable(QStringLiteral("not tried against vsftpd: ") + server.unavailableBecause()));
        resyncKeepsEveryPageOn(server, [&server] { server.makeWritable(); }, stop);
    }
};

QTEST_GUILESS_MAIN(TestServerCheck)
#include "tst_servercheck.moc"
