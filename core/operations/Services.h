#pragma once

#include "TimeText.h"

#include <QString>

#include <functional>
#include <memory>

class Clock;
class DataProtection;
class FileSystem;
class FtpClient;
class SettingsStore;

// The services the logic uses, implemented by the platform or by tests.
struct Services
{
    FileSystem& fs;
    FtpClient& ftp;
    DataProtection& protection;
    SettingsStore& settings;
    Clock& clock;
    TimeFormats formats;
    QString startDirectory;
    // Makes a further FTP client for transfers on several connections at once; without it,
    // every transfer goes through `ftp`.
    std::function<std::unique_ptr<FtpClient>()> newFtpClient = {};
    // The folder that holds the project file; the start folder when empty. Given a folder
    // here, a project file that earlier versions left in `oldProjectFolder` is taken over.
    QString projectFolder = {};
    QString oldProjectFolder = {};

    // How many connections transfers may use at once (1 to 8; 4 unless the user set it), kept
    // with the user's settings; 1 without further clients.
    int transferConnections() const;
    void setTransferConnections(int connections) const;
    // The offset from UTC that registry times are written with now.
    int utcOffset() const;
    // The one in force at a moment (seconds since 1970-01-01 UTC): a registry's times were
    // written with the one in force when the registry was written.
    int utcOffsetAt(qint64 utcSeconds) const;
};
