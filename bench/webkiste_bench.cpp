// Measures the program's own operations on a generated site; scripts/bench compares them with
// reference tools run in the same invocation.
//   webkiste_bench registry ROOT        all registries created (with the structure listing)
//   webkiste_bench search-nochange ROOT a search that finds nothing (registries in place)
//   webkiste_bench search-allnew ROOT   a search after a re-sync marker (dummy registries)
//   webkiste_bench update ROOT HOST USER PASSWORD   the update run sending the whole site
//   webkiste_bench publish ROOT HOST USER PASSWORD  search and update run, registries in place
//   webkiste_bench project ROOT HOST USER PASSWORD  writes a configuration folder (named by
//       WEBKISTE_BENCH_CONFIG_DIR) whose one project "Bench" is that site on that server, for
//       the command `webkiste --config-dir DIR --project Bench --publish`
// Prints "seconds <s>", "cpu_seconds <s>" (the processor time of the process over the same span),
// "peak_rss_mb <n>" and what was found.
#include "BenchSupport.h"
#include "ConfigurationFolder.h"
#include "MainController.h"
#include "PosixFileSystem.h"
#include "ProjectFile.h"
#include "Registry.h"
#include "ScriptedView.h"
#include "ServerAddress.h"
#include "SodiumDataProtection.h"
#include "StructureListing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

long peakRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: webkiste_bench registry|search-nochange|search-allnew|mark-resync|update|publish|backup|project ROOT [HOST USER PASSWORD]\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString root = QString::fromLocal8Bit(argv[2]);
    const QByteArray serverDirectory = qgetenv("WEBKISTE_BENCH_SERVER_DIRECTORY");
    PosixFileSystem fs;
    if (mode == QLatin1String("project")) {
        // The project file as the windows write it: the password protected with the folder's key.
        const QString config = QString::fromLocal8Bit(qgetenv("WEBKISTE_BENCH_CONFIG_DIR"));
        if (argc < 6 || config.isEmpty()) {
            std::fprintf(stderr, "project needs HOST USER PASSWORD and WEBKISTE_BENCH_CONFIG_DIR\n");
            return 2;
        }
        must(fs.makePath(config));
        SodiumDataProtection protection(ConfigurationFolder{config, ConfigurationFolder::Source::Option}.keyFile());
        ProjectFile file(fs, protection, config);
        static_cast<void>(file.load());
        file.setLine(1, QStringLiteral("1"));
        const QString values[] = {QStringLiteral("Bench"), QString::fromLocal8Bit(argv[3]),
                                  serverDirectory.isEmpty() ? QStringLiteral("/site/") : QString::fromUtf8(serverDirectory),
                                  root, QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5])};
        for (int field = 0; field < ProjectFile::kFieldCount; ++field)
            file.setLine(ProjectFile::lineOf(0, field), values[field]);
        must(file.save());
        std::printf("project written\n");
        return 0;
    }
    TemporaryServices services(fs);
    // The view answers every question with its default button and records the longest time
    // between two passes of event processing.
    ScriptedView view;
    QElapsedTimer sinceLast;
    qint64 longestGapMs = 0;
    view.onProcessEvents = [&] {
        if (sinceLast.isValid())
            longestGapMs = std::max(longestGapMs, sinceLast.elapsed());
        sinceLast.restart();
    };
    MainController c(services.services(), view);
    c.createWindows();
    c.loadSelectedProject();
    c.setLocalDirectory(root);
    c.state().serverDirectory = serverDirectory.isEmpty() ? QStringLiteral("/site/") : QString::fromUtf8(serverDirectory);
    if (argc >= 6) {
        c.state().serverAddress = QString::fromLocal8Bit(argv[3]);
        c.state().userName = QString::fromLocal8Bit(argv[4]);
        c.state().password = QString::fromLocal8Bit(argv[5]);
        // The certificate's fingerprint or the SFTP server's host key, trusted from the start.
        const QString trust = QString::fromLatin1(qgetenv("WEBKISTE_BENCH_TRUST"));
        const std::optional<ServerAddress> address = ServerAddress::parse(c.state().serverAddress);
        if (!trust.isEmpty() && address && address->protocol == ServerAddress::Protocol::Sftp)
            must(services.trusted->trustHostKey(address->hostAndPort(), trust));
        else if (!trust.isEmpty() && address)
            must(services.trusted->trustCertificate(address->hostAndPort(), trust));
    }

    if (mode == QLatin1String("search-allnew") || mode == QLatin1String("mark-resync")) {
        // The re-sync's dummy pass, not measured.
        for (const QString& d : c.operation<StructureListing>().run(StructureListing::RegistryCheck::Off).structure.folders) {
            Registry::setProtected(fs, d, false);
            must(Registry::write(fs, d, Registry::dummyRegistry()));
            Registry::setProtected(fs, d, true);
        }
    }

    QElapsedTimer timer;
    double searchSeconds = -1; // of the publish: the search alone
    timer.start();
    double cpuStart = processorSeconds();
    if (mode == QLatin1String("mark-resync")) {
        // Done above: every registry a dummy, so that the next search finds everything new.
    } else if (mode == QLatin1String("registry")) {
        c.createRegistries(RegistryCreation::Trigger::RegistryHint);
    } else if (mode.startsWith(QLatin1String("search"))) {
        c.searchChanges();
    } else if (mode == QLatin1String("update")) {
        // Registries absent: everything is new. The hint window is not answered, so the
        // search ends after the listing; the lists are made by a re-sync marker instead.
        markEverythingNew(c, fs);
        c.searchChanges();
        removeMarks(c, fs);
        timer.restart();
        cpuStart = processorSeconds();
        c.runUpdate();
    } else if (mode == QLatin1String("publish")) {
        // A day's change on a site already online: the search with the registries in place,
        // then the update run, as the two clicks do.
        c.searchChanges();
        searchSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        c.runUpdate();
    } else if (mode == QLatin1String("backup")) {
        // The whole server directory into a new folder below the given one.
        view.folders = {root};
        timer.restart();
        cpuStart = processorSeconds();
        if (!c.downloadBackup())
            std::fprintf(stderr, "backup incomplete\n");
    } else {
        std::fprintf(stderr, "unknown mode\n");
        return 2;
    }
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const double cpuSeconds = processorSeconds() - cpuStart;
    std::printf("seconds %.3f\n", seconds);
    if (searchSeconds >= 0)
        std::printf("search_seconds %.3f\n", searchSeconds);
    std::printf("cpu_seconds %.3f\n", cpuSeconds);
    std::printf("peak_rss_mb %ld\n", peakRssMb());
    std::printf("longest_gap_ms %lld\n", static_cast<long long>(longestGapMs));
    std::printf("structure %lld new_files %lld new_folders %lld errors %lld status %s\n",
                static_cast<long long>(c.model().structure.items.size()),
                static_cast<long long>(c.model().filesToUpload.items.size()),
                static_cast<long long>(c.model().foldersToCreate.items.size()),
                static_cast<long long>(c.log().errors().size()), qPrintable(c.model().statusText));
    return 0;
}
