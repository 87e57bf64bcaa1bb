#pragma once

#include <QList>
#include <QString>

// The places of the project an operation works for, and the arithmetic of its paths: the local
// directory, the server with its login, and the server directory. The controller makes it from
// the selected project when an operation starts; it does not change while the operation runs.
struct ProjectPlaces
{
    // Another project whose local directory is this one's: the two share the registries.
    struct OtherProject
    {
        int slot = -1;
        QString name;

        friend bool operator==(const OtherProject&, const OtherProject&) = default;
    };

    QString projectName;     // as the project choice shows it; "" when none is selected
    QString localRoot;       // without a trailing separator
    QChar separator = QLatin1Char('/'); // the local one
    QString serverAddress;
    QString serverDirectory; // "/name/", or "/" for the server's root
    QString userName, password;
    int projectSlot = -1;    // the project's slot in the project file; -1 when none
    QList<OtherProject> sharingProjects;

    // The local directory as the project names it, without a trailing separator.
    static QString rootOf(QString localDirectory, QChar separator)
    {
        while (localDirectory.size() > 1 && localDirectory.endsWith(separator))
            localDirectory.chop(1);
        return localDirectory;
    }
    // The server directory without its closing "/" ("" for the server's root).
    QString serverBase() const { return serverDirectory.chopped(serverDirectory.isEmpty() ? 0 : 1); }
    // The server folder of a local directory below the local root (a trailing separator stays).
    QString serverPathOf(const QString& localDirectory) const
    {
        QString relative = localDirectory.mid(localRoot.size());
        relative.replace(separator, QLatin1Char('/'));
        return serverBase() + relative;
    }
    // The local path of a server path below the server directory: the other way round.
    QString localPathOf(const QString& serverPath) const
    {
        QString relative = serverPath.mid(serverBase().size());
        relative.replace(QLatin1Char('/'), separator);
        return localRoot + relative;
    }
};
