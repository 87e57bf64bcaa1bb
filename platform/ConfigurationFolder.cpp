/*
 * Decides which folder holds the configuration and which key file goes with it. A folder named on
 * the command line wins, then the program's own folder if it holds server.ifo and can be written,
 * then the user's folder. The chosen source is kept with the path, because keyFile depends on it.
 */
#include "ConfigurationFolder.h"

#include "SodiumDataProtection.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace {

const QString& option()
{
    static const QString text = QStringLiteral("--config-dir");
    return text;
}

bool isWritableFolder(const QString& folder)
{
    return QFileInfo(folder).isDir() && ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

} // namespace

std::optional<ConfigurationFolder> ConfigurationFolder::choose(const QStringList& arguments,
                                                               const QString& programFolder, QString* error)
{
    // Starts after the program name; the first match decides, and later ones are not read.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString folder;
        if (arguments[i] == option())
            folder = i + 1 < arguments.size() ? arguments[i + 1] : QString();
        else if (arguments[i].startsWith(option() + QLatin1Char('=')))
            folder = arguments[i].mid(option().size() + 1);
        else
            continue;
        // Reached by a trailing "--config-dir" as well as by "--config-dir=".
        if (folder.isEmpty()) {
            if (error)
                *error = QStringLiteral("Nach %1 fehlt der Ordner.").arg(option());
            return std::nullopt;
        }
        // Made absolute now, so a later change of working folder cannot move it.
        return ConfigurationFolder{QDir(folder).absolutePath(), Source::Option};
    }
    if (!programFolder.isEmpty() && QFileInfo(programFolder + QStringLiteral("/server.ifo")).isFile()
        && isWritableFolder(programFolder))
        return ConfigurationFolder{programFolder, Source::Portable};
    return ConfigurationFolder{userFolder(), Source::User};
}

QString ConfigurationFolder::keyFile() const
{
    const QString own = SodiumDataProtection::keyFileIn(path);
    // Only a portable folder without a key borrows the user's, and only if that exists.
    if (source == Source::Portable && !QFileInfo::exists(own)) {
        const QString users = SodiumDataProtection::keyFileIn(userFolder());
        if (QFileInfo::exists(users))
            return users;
    }
    return own;
}

QString ConfigurationFolder::userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Webkiste");
}
