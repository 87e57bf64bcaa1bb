#pragma once

// What the bench programs share: the services in a temporary folder, the processor time, the
// set-up steps they cannot do without, and the marks that make a search find the whole site new.

#include "CurlFtpClient.h"
#include "FileSystem.h"
#include "IniSettingsStore.h"
#include "MainController.h"
#include "Registry.h"
#include "Services.h"
#include "SodiumDataProtection.h"
#include "Status.h"
#include "StructureListing.h"
#include "SystemClock.h"
#include "TrustedServers.h"

#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>

#include <sys/resource.h>

// The program's services with its settings, key and trusted servers in a temporary folder,
// gone with it: a run touches nothing of the user's.
struct TemporaryServices
{
    explicit TemporaryServices(FileSystem& files) : fs(files) {}

    Services services()
    {
        return Services{fs, ftp, protection, settings, clock, TimeFormats::german(), temp.path(), [t = trusted] {
                            return std::make_unique<CurlFtpClient>(CurlFtpClient::Timeouts{}, t);
                        }};
    }

    FileSystem& fs;
    QTemporaryDir temp;
    // The certificate or host key to trust, where the server has one no authority vouches for.
    std::shared_ptr<TrustedServers> trusted = std::make_shared<TrustedServers>(temp.path());
    CurlFtpClient ftp{CurlFtpClient::Timeouts{}, trusted};
    SodiumDataProtection protection{temp.path() + QStringLiteral("/key")};
    IniSettingsStore settings{temp.path()};
    SystemClock clock;
};

// Processor time the whole process has used so far, all its threads, user and system, in seconds.
inline double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A set-up step the measurement cannot do without.
inline void must(const Status& done)
{
    if (!done)
        qFatal("%s", qPrintable(done.error));
}

// Every local folder gets an empty registry: the next search finds the whole site new.
inline void markEverythingNew(MainController& c, FileSystem& fs)
{
    for (const QString& d : c.operation<StructureListing>().run(StructureListing::RegistryCheck::Off).structure.folders)
        must(Registry::write(fs, d, {}));
}

// The marks go again after the search, so that the run sends to a server folder without any.
inline void removeMarks(MainController& c, FileSystem& fs)
{
    for (const QString& d : c.model().structure.items)
        must(fs.removeFile(d + QStringLiteral("/zzz.rgs")));
}
