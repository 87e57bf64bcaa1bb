#pragma once

#include "CurlFtpClient.h"
#include "FtpTestServer.h"
#include "IniSettingsStore.h"
#include "MainController.h"
#include "PosixFileSystem.h"
#include "Registry.h"
#include "ScriptedView.h"
#include "SodiumDataProtection.h"
#include "TestClock.h"
#include "Trees.h"
#include "TrustedServers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>
#include <utime.h>

// The real file system, with faults a test can switch on: writes below a folder fail, and
// folders that cannot be opened and files that cannot be read (as for a user without the right
// to read them, also as root).
class FaultyFileSystem : public PosixFileSystem
{
public:
    QString failWritesUnder;
    // Renames into this folder fail (as on a full or failing disk).
    QString failRenamesInto;
    // Renames onto a file without write permission fail (as on a mounted Windows share).
    bool renameRefusesProtected = false;
    // Files below this folder cannot be removed.
    QString failRemovesUnder;
    QStringList unreadable;
    QStringList unreadableFiles;

    std::optional<std::vector<DirEntry>> enumerate(const QString& dir, EntryTimes times) const override
    {
        if (unreadable.contains(dir))
            return std::nullopt;
        return PosixFileSystem::enumerate(dir, times);
    }
    std::optional<QByteArray> readFile(const QString& path) const override
    {
        if (unreadableFiles.contains(path))
            return std::nullopt;
        return PosixFileSystem::readFile(path);
    }
    Status writeFile(const QString& path, const QByteArray& content) override
    {
        if (!failWritesUnder.isEmpty() && path.startsWith(failWritesUnder + QLatin1Char('/')))
            return Status::failure(Failure::Local, QStringLiteral("Keine Berechtigung"));
        return PosixFileSystem::writeFile(path, content);
    }
    Status createNewFile(const QString& path, const QByteArray& content, bool protect) override
    {
        if (!failWritesUnder.isEmpty() && path.startsWith(failWritesUnder + QLatin1Char('/')))
            return Status::failure(Failure::Local, QStringLiteral("Keine Berechtigung"));
        return PosixFileSystem::createNewFile(path, content, protect);
    }
    Status removeFile(const QString& path) override
    {
        if (!failRemovesUnder.isEmpty() && path.startsWith(failRemovesUnder + QLatin1Char('/')))
            return Status::failure(Failure::Local, QStringLiteral("Keine Berechtigung"));
        return PosixFileSystem::removeFile(path);
    }
    Status renameFile(const QString& from, const QString& to) override
    {
        if (!failRenamesInto.isEmpty() && to.startsWith(failRenamesInto + QLatin1Char('/')))
            return Status::failure(Failure::Local, QStringLiteral("Eingabe-/Ausgabefehler"));
        if (renameRefusesProtected && QFile::exists(to) && !(QFile::permissions(to) & QFile::WriteOwner))
            return Status::failure(Failure::Local, QStringLiteral("Zugriff verweigert"));
        return PosixFileSystem::renameFile(from, to);
    }
};

// One program instance over temporary folders: a start folder with server.ifo, a local site,
// per-user settings and key, German time formats unless told others, and a scripted view.
struct Harness
{
    QTemporaryDir temp;
    FaultyFileSystem fs;
    // The certificates and host keys the user trusts, in the configuration folder.
    std::shared_ptr<TrustedServers> trusted = std::make_shared<TrustedServers>(temp.path() + QStringLiteral("/config"));
    CurlFtpClient ftp{CurlFtpClient::Timeouts{2, 5}, trusted};
    SodiumDataProtection protection{temp.path() + QStringLiteral("/config/key")};
    IniSettingsStore settings{temp.path() + QStringLiteral("/config")};
    TestClock clock;
    ScriptedView view;
    std::unique_ptr<MainController> controller;
    // Further connections, with the same short time-outs as `ftp`.
    static std::unique_ptr<FtpClient> newFtpClient() { return std::make_unique<CurlFtpClient>(CurlFtpClient::Timeouts{2, 5}); }

    Harness() { QDir().mkpath(startDirectory()); }

    // A listing's lines into `into`; false, with `into` untouched, when the listing failed.
    template <typename T>
    static bool take(Result<T> result, T& into)
    {
        if (result)
            into = std::move(result).value();
        return bool(result);
    }

    QString startDirectory() const { return temp.path() + QStringLiteral("/start"); }
    QString site() const { return temp.path() + QStringLiteral("/site"); }

    // The project file's folder, and where earlier versions kept it; the start folder when empty.
    QString projectFolder, oldProjectFolder;

    // Creates the windows' logic and shows the main window as the program does at start.
    MainController& start(const TimeFormats& formats = TimeFormats::german())
    {
        controller = std::make_unique<MainController>(
            Services{fs, ftp, protection, settings, clock, formats, startDirectory(),
                     [trusted = trusted] { return std::make_unique<CurlFtpClient>(CurlFtpClient::Timeouts{2, 5}, trusted); },
                     projectFolder, oldProjectFolder},
            view);
        controller->createWindows();
        controller->loadSelectedProject();
        controller->activate();
        return *controller;
    }

    // Points the selected project at the local site and, when given, at the test server.
    void useProject(std::nullptr_t = nullptr, const QString& serverDirectory = QStringLiteral("/"))
    {
        QDir().mkpath(site());
        MainController& c = *controller;
        c.setLocalDirectory(site());
        c.state().serverDirectory = serverDirectory;
        // As after loading a project that is set up: the hint for a new one is gone.
        c.model().memo.clear();
    }
    template <typename Server>
    void useProject(const Server* server, const QString& serverDirectory = QStringLiteral("/"))
    {
        useProject(nullptr, serverDirectory);
        MainController& c = *controller;
        c.state().serverAddress = server->address();
        c.state().userName = QString::fromLatin1(Server::user);
        c.state().password = QString::fromLatin1(Server::password);
    }

    // The fixture site in-step-site (index.htm, weg.htm, ordner/a.htm), registered, and the same
    // on the server in /name/, all with the time `mtimeUtc`.
    template <typename Server>
    MainController& startInStep(const Server& server, qint64 mtimeUtc)
    {
        MainController& c = start();
        useProject(&server, QStringLiteral("/name/"));
        copyTree(QStringLiteral("in-step-site"), site(), mtimeUtc);
        copyTree(QStringLiteral("in-step-site"), server.root() + QStringLiteral("/name"), mtimeUtc);
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
        view.asked.clear();
        return c;
    }

    static void writeFile(const QString& path, const QByteArray& content, qint64 mtimeUtc = 0)
    {
        QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
        file.close();
        if (mtimeUtc)
            setTime(path, mtimeUtc);
    }
    static void setTime(const QString& path, qint64 mtimeUtc)
    {
        struct utimbuf times{static_cast<time_t>(mtimeUtc), static_cast<time_t>(mtimeUtc)};
        ::utime(QFile::encodeName(path).constData(), &times);
    }
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    // Items from the texts a list shows ("<directory><><name>"); a text without the marker is a
    // name alone.
    static QList<ChangeItem> items(const QStringList& texts)
    {
        QList<ChangeItem> parsed;
        for (const QString& text : texts)
            parsed.append(ChangeItem::parse(text).value_or(ChangeItem{QString(), text}));
        return parsed;
    }
    // As if a search had just found these uploads.
    void foundUploads(const QStringList& texts)
    {
        ChangeSet changes;
        changes.filesToUpload = items(texts);
        controller->handChanges(changes);
    }
    // Registry lines of a directory, or an empty list.
    QStringList registry(const QString& dir) const { return Registry::read(fs, dir).value_or(QStringList()); }
    QStringList memo() const { return controller->model().memo; }
};
