#pragma once

#include "TimeText.h"

#include <QString>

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
};
