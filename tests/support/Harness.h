#pragma once

#include "CurlFtpClient.h"
#include "FtpTestServer.h"
#include "IniSettingsStore.h"
#include "MainController.h"
#include "PosixFileSystem.h"
#include "Registry.h"
#include "ScriptedView.h"
#include "SodiumDataProtection.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>
#include <utime.h>

// One program instance over temporary folders: a start folder with server.ifo, a local site,
// per-user settings and key, German time formats, and a scripted view.
struct Harness
{
    QTemporaryDir temp;
    PosixFileSystem fs;
    CurlFtpClient ftp{CurlFtpClient::Timeouts{2, 5}};
    SodiumDataProtection protection{temp.path() + QStringLiteral("/config/key")};
    IniSettingsStore settings{temp.path() + QStringLiteral("/config")};
    ScriptedView view;
    std::unique_ptr<MainController> controller;

    Harness() { QDir().mkpath(startDirectory()); }

    QString startDirectory() const { return temp.path() + QStringLiteral("/start"); }
    QString site() const { return temp.path() + QStringLiteral("/site"); }

    // Creates the windows' logic and shows the main window as the program does at start.
    MainController& start()
    {
        controller = std::make_unique<MainController>(
            Services{fs, ftp, protection, settings, TimeFormats::german(), startDirectory()}, view);
        controller->createWindows();
        controller->FormShow();
        controller->FormActivate();
        return *controller;
    }

    // Points the selected project at the local site and, when given, at the test server.
    void useProject(const FtpTestServer* server = nullptr, const QString& serverDirectory = QStringLiteral("/"))
    {
        QDir().mkpath(site());
        MainController& c = *controller;
        c.setEdit1Text(site());
        c.state().serverDirectory = serverDirectory;
        if (server) {
            c.state().serverAddress = server->address();
            c.state().userName = QString::fromLatin1(FtpTestServer::user);
            c.state().password = QString::fromLatin1(FtpTestServer::password);
        }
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
    // Registry lines of a directory, or an empty list.
    QStringList registry(const QString& dir) const { return Registry::read(fs, dir).value_or(QStringList()); }
    QStringList memo() const { return controller->model().memo; }
};
