#pragma once

#include "ConfigurationFolder.h"
#include "PosixFileSystem.h"
#include "ProjectFile.h"
#include "SodiumDataProtection.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

// The program `webkiste` started with a command, as a script starts it: without a display
// (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM), with a configuration folder of its own.
struct CommandProcess
{
    struct Ran
    {
        int exit = -1;
        QString out, err;
    };

    // The configuration folder: its projects, key, trusted servers and lock.
    QString config;

    // A project for the folder's server.ifo: name, address, server directory, local
    // directory, user, password.
    struct Project
    {
        QString name, address, serverDirectory, localDirectory, user, password;
    };
    // Writes server.ifo with these projects, the passwords protected with the folder's key.
    bool writeProjects(const QList<Project>& projects) const
    {
        PosixFileSystem fs;
        SodiumDataProtection protection(ConfigurationFolder{config, ConfigurationFolder::Source::Option}.keyFile());
        QDir().mkpath(config);
        ProjectFile file(fs, protection, config);
        static_cast<void>(file.load());
        file.setLine(1, QString::number(projects.size()));
        for (int slot = 0; slot < projects.size(); ++slot) {
            const Project& p = projects[slot];
            const QString values[] = {p.name, p.address, p.serverDirectory, p.localDirectory, p.user, p.password};
            for (int field = 0; field < ProjectFile::kFieldCount; ++field)
                file.setLine(ProjectFile::lineOf(slot, field), values[field]);
        }
        return bool(file.save());
    }

    static QProcessEnvironment environment(const QString& xdgConfig)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), xdgConfig);
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        return env;
    }

    // Runs `webkiste --config-dir <config> <arguments>` in `workingFolder` and waits for its end.
    Ran run(const QStringList& arguments, const QString& workingFolder = QString()) const
    {
        QProcess process;
        process.setProcessEnvironment(environment(config + QStringLiteral("/xdg")));
        process.setWorkingDirectory(workingFolder.isEmpty() ? config : workingFolder);
        process.start(QStringLiteral(WEBKISTE_PROGRAM), QStringList{QStringLiteral("--config-dir"), config} + arguments);
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
        }
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }
};

// For QCOMPARE/QVERIFY2 messages.
inline QByteArray describe(const CommandProcess::Ran& ran)
{
    return QStringLiteral("exit %1\n--- stdout:\n%2--- stderr:\n%3").arg(ran.exit).arg(ran.out, ran.err).toUtf8();
}
